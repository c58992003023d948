#pragma once

#include <QString>
#include <QStringList>

namespace ek {

// The fields every crash report carries to say who was logged in and for which agency: a list of
// names and a parallel list of values. The access module fills them after each login.
class CustomErrorInfo
{
  public:
    static constexpr int perNoLength = 15;
    static constexpr int userNameLength = 20;
    static constexpr int fullNameLength = 50;
    static constexpr int agencyNameLength = 50;
    static constexpr int agencyAbbrevLength = 4;
    static constexpr int stateLength = 2;

    // The six field names, in the order a report lists them.
    static const QStringList& fieldNames();
    // The fields before the first login: "UNKNOWN" for the user and agency names.
    static CustomErrorInfo beforeAnyLogin();

    // The value of a field, empty when it is not listed.
    QString fieldValue(const QString& name) const;
    // Trims the value and, for a positive `maxLength`, cuts it to that many characters; replaces the
    // value of a listed name, else appends the name.
    void setFieldValue(const QString& name, const QString& value, int maxLength);
    void clear();

    const QStringList& names() const { return m_names; }
    const QStringList& values() const { return m_values; }

    QString perNo() const { return fieldValue(QStringLiteral("WDPerNo")); }
    void setPerNo(const QString& v) { setFieldValue(QStringLiteral("WDPerNo"), v, perNoLength); }
    QString userName() const { return fieldValue(QStringLiteral("WDUserName")); }
    void setUserName(const QString& v) { setFieldValue(QStringLiteral("WDUserName"), v, userNameLength); }
    QString fullName() const { return fieldValue(QStringLiteral("WDFullName")); }
    void setFullName(const QString& v) { setFieldValue(QStringLiteral("WDFullName"), v, fullNameLength); }
    QString agencyName() const { return fieldValue(QStringLiteral("WDAgencyName")); }
    void setAgencyName(const QString& v)
    {
        setFieldValue(QStringLiteral("WDAgencyName"), v, agencyNameLength);
    }
    QString agencyAbbrev() const { return fieldValue(QStringLiteral("WDAgencyAbbrev")); }
    void setAgencyAbbrev(const QString& v)
    {
        setFieldValue(QStringLiteral("WDAgencyAbbrev"), v, agencyAbbrevLength);
    }
    QString state() const { return fieldValue(QStringLiteral("WDState")); }
    void setState(const QString& v) { setFieldValue(QStringLiteral("WDState"), v, stateLength); }

    // The report's custom-data lines: "name=value" for each of the six fields that is listed with a
    // value, in the order of fieldNames(), the value cut to the field's kept length and trimmed.
    QStringList reportLines() const;

  private:
    QStringList m_names;
    QStringList m_values;
};

// The program's fields, beforeAnyLogin() until the first login.
CustomErrorInfo& customErrorInfo();

} // namespace ek
