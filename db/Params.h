#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

namespace ek {

enum class ParamDirection
{
    Input,
    Output,
    InputOutput,
    Result
};

// A statement parameter. A value that was never assigned (an invalid QVariant) is an error when the
// statement runs, unless the parameter has a data type: then it is a NULL of that type. To pass NULL
// to an untyped parameter, assign a null of some type (setNull()).
struct Param
{
    QString name;
    QVariant value;
    QMetaType::Type dataType = QMetaType::UnknownType;
    ParamDirection direction = ParamDirection::Input;
    int size = 0;

    QString asString() const { return value.toString(); }
    int asInt() const { return value.toInt(); }
    bool asBool() const;
    bool isNull() const { return value.isNull(); }
    bool hasValue() const { return value.isValid() || dataType != QMetaType::UnknownType; }
    void setNull();
    // The value as the statement receives it: converted to the data type when one is set.
    // Raises DbError when there is no value or it does not convert.
    QVariant boundValue() const;
};

// Named parameters of a statement, found by name without regard to letter case, in order of use.
class Params
{
  public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    Param& operator[](int index) { return m_items[index]; }
    const Param& operator[](int index) const { return m_items[index]; }

    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    // Raises DbError when there is no parameter of that name.
    Param& byName(const QString& name);
    const Param& byName(const QString& name) const;

    Param& add(const QString& name, QMetaType::Type type = QMetaType::UnknownType,
               ParamDirection direction = ParamDirection::Input, int size = 0);
    void setValue(const QString& name, const QVariant& value) { byName(name).value = value; }
    QVariant value(const QString& name) const { return byName(name).value; }
    void clear() { m_items.clear(); }

    // Keeps the parameters named in `names` (with their values and types when they existed), in that order.
    void syncNames(const QStringList& names);

    // The bound values for the parameter references of a statement, in order (a name used twice
    // gives its value twice). `owner` names the statement in the error for a missing value.
    QVariantList positionalValues(const QStringList& names, const QString& owner) const;

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

  private:
    QVector<Param> m_items;
};

} // namespace ek
