/*
 * Keeps the facts about the logged-in user that go into error reports as two parallel lists, where
 * a name's index in m_names is its value's index in m_values. Setters trim a value and may cut it;
 * reportLines walks the six known names in fixed order and writes "name=value" for each one that
 * is set and non-empty. One shared instance starts from beforeAnyLogin and is refilled after each
 * login.
 */
#include "access/CustomErrorInfo.h"

namespace ek {

namespace {

// Answers 0 for a name not in the table; reportLines asks only for the six known names, e.g.
// "WDState" gives stateLength.
int keptLength(const QString& name)
{
    static const QList<std::pair<QString, int>> lengths{
        {QStringLiteral("WDPerNo"), CustomErrorInfo::perNoLength},
        {QStringLiteral("WDUserName"), CustomErrorInfo::userNameLength},
        {QStringLiteral("WDFullName"), CustomErrorInfo::fullNameLength},
        {QStringLiteral("WDAgencyName"), CustomErrorInfo::agencyNameLength},
        {QStringLiteral("WDAgencyAbbrev"), CustomErrorInfo::agencyAbbrevLength},
        {QStringLiteral("WDState"), CustomErrorInfo::stateLength}};
    for (const auto& [field, length] : lengths)
        if (field == name)
            return length;
    return 0;
}

} // namespace

const QStringList& CustomErrorInfo::fieldNames()
{
    static const QStringList names{QStringLiteral("WDPerNo"),        QStringLiteral("WDUserName"),
                                   QStringLiteral("WDFullName"),     QStringLiteral("WDAgencyName"),
                                   QStringLiteral("WDAgencyAbbrev"), QStringLiteral("WDState")};
    return names;
}

QString CustomErrorInfo::fieldValue(const QString& name) const
{
    // A name never set answers an empty string, as does a name whose value was set empty.
    const qsizetype at = m_names.indexOf(name);
    return at < 0 ? QString() : m_values.value(at);
}

void CustomErrorInfo::setFieldValue(const QString& name, const QString& value, int maxLength)
{
    // Trimmed first and cut only when maxLength is positive, e.g. "  Smith  " with 3 becomes
    // "Smi"; a name already present is overwritten in place and keeps its position.
    QString kept = value.trimmed();
    if (maxLength > 0)
        kept.truncate(maxLength);
    const qsizetype at = m_names.indexOf(name);
    if (at >= 0) {
        m_values[at] = kept;
        return;
    }
    m_names << name;
    m_values << kept;
}

void CustomErrorInfo::clear()
{
    m_names.clear();
    m_values.clear();
}

QStringList CustomErrorInfo::reportLines() const
{
    QStringList lines;
    for (const QString& name : fieldNames()) {
        const QString value = fieldValue(name);
        // Names outside fieldNames are never reported; the value is cut to its field's length and
        // trimmed again, since the cut may leave a trailing space.
        if (!m_names.contains(name) || value.isEmpty())
            continue;
        lines << QStringLiteral("%1=%2").arg(name, value.left(keptLength(name)).trimmed());
    }
    return lines;
}

CustomErrorInfo CustomErrorInfo::beforeAnyLogin()
{
    CustomErrorInfo fresh;
    fresh.setUserName(QStringLiteral("UNKNOWN"));
    fresh.setAgencyName(QStringLiteral("UNKNOWN"));
    return fresh;
}

CustomErrorInfo& customErrorInfo()
{
    // Created on the first call and shared by every caller afterwards; a login's clear() also
    // drops the UNKNOWN defaults.
    static CustomErrorInfo info = CustomErrorInfo::beforeAnyLogin();
    return info;
}

} // namespace ek
