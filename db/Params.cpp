/*
 * Defines parameter values and the list that holds them, looked up by name without regard to case.
 * A Param's boundValue turns an unset, null or differently typed value into what the statement
 * receives. Params::positionalValues gathers these values in the order the statement names them,
 * and adds the statement's name to any error. syncNames rebuilds the list to match a statement's
 * names, keeping values that were already set.
 */
#include "db/Params.h"

#include "db/Error.h"

namespace ek {

bool Param::asBool() const
{
    // Strings "true" in any case and "1" are true; any other string, such as "yes" or "0", is
    // false.
    if (value.typeId() == QMetaType::QString)
        return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               value.toString() == QLatin1String("1");
    return value.toBool();
}

void Param::setNull()
{
    // An untyped parameter gets a null QString, so it counts as assigned and binds as NULL.
    value = QVariant(QMetaType(dataType == QMetaType::UnknownType ? QMetaType::QString : dataType));
}

QVariant Param::boundValue() const
{
    if (!value.isValid()) {
        if (dataType == QMetaType::UnknownType)
            throw DbError(QStringLiteral("No value for parameter '%1'").arg(name));
        return QVariant(QMetaType(dataType));
    }
    // Example: an Int parameter holding the string "42" converts to 42; holding "abc", it raises
    // DbError with the type name.
    if (dataType == QMetaType::UnknownType || value.typeId() == dataType)
        return value;
    // A null of some other type becomes a null of the data type instead of going through
    // conversion.
    if (value.isNull())
        return QVariant(QMetaType(dataType));
    QVariant converted = value;
    if (!converted.convert(QMetaType(dataType)))
        throw DbError(QStringLiteral("Parameter '%1': the value '%2' is not a %3")
                          .arg(name, value.toString(), QLatin1String(QMetaType(dataType).name())));
    return converted;
}

Param* Params::find(const QString& name)
{
    // Linear scan; the first parameter whose name matches without regard to case is returned.
    for (Param& p : m_items)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const
{
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name)
{
    if (Param* p = find(name))
        return *p;
    throw DbError(QStringLiteral("Parameter '%1' not found").arg(name));
}

const Param& Params::byName(const QString& name) const
{
    return const_cast<Params*>(this)->byName(name);
}

Param& Params::add(const QString& name, QMetaType::Type type, ParamDirection direction, int size)
{
    // A name already present keeps its value; only its type, direction and size are replaced.
    if (Param* existing = find(name)) {
        existing->dataType = type;
        existing->direction = direction;
        existing->size = size;
        return *existing;
    }
    m_items.push_back(Param{name, QVariant(), type, direction, size});
    return m_items.back();
}

QVariantList Params::positionalValues(const QStringList& names, const QString& owner) const
{
    QVariantList values;
    values.reserve(names.size());
    for (const QString& name : names) {
        const Param* p = find(name);
        if (!p)
            throw DbError(QStringLiteral("%1: Parameter '%2' not found").arg(owner, name));
        try {
            values << p->boundValue();
        } catch (DbError& e) {
            // The error keeps the parameter's own message and gains " in <owner>" before it is
            // rethrown.
            e.appendToMessage(QStringLiteral(" in %1").arg(owner));
            throw;
        }
    }
    return values;
}

void Params::syncNames(const QStringList& names)
{
    QVector<Param> kept;
    kept.reserve(names.size());
    for (const QString& name : names) {
        // Lookup ignores case, so a kept parameter keeps its old spelling of the name.
        if (const Param* old = find(name))
            kept.push_back(*old);
        else
            kept.push_back(Param{name, QVariant(), QMetaType::UnknownType, ParamDirection::Input, 0});
    }
    m_items = std::move(kept);
}

} // namespace ek
