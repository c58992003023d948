// The suite's shared settings: ini-file entries kept in the SHAREDINI table for every workstation.
#include "config/MastCfgModule.h"

#include "db/Error.h"
#include "db/Prompter.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QScopeGuard>

namespace ek {

namespace {

// The read, update and insert statements all name these two parameters alike; the update uses each
// name in both SET and WHERE.
void bindPair(WdMSQuery& statement, const QString& variableGroup, const QString& variableId)
{
    statement.paramByName(QStringLiteral("VariableGroup")).value = variableGroup;
    statement.paramByName(QStringLiteral("VariableId")).value = variableId;
}

// The suite's text form of a Boolean: any integer (0 is false) or the words True and False.
bool toBoolean(const QString& text)
{
    // Examples: " -1 " parses to -1 and gives true, "0" gives false, "false" gives false, and
    // "yes" raises Error.
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    if (isNumber)
        return number != 0;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

} // namespace

std::optional<QString> MastCfgModule::findSharedIni(const QString& variableGroup, const QString& variableId)
{
    WdMSQuery& query = *m_qrySharedIni;
    // The read statement is shared, so it is closed before rebinding; the guard below closes it
    // again even when reading raises.
    query.close();
    bindPair(query, variableGroup, variableId);
    query.open();
    const auto closeQuery = qScopeGuard([&query] { query.close(); });
    query.first();
    if (query.isEmpty())
        return std::nullopt;
    const QVariant value = query.value(QStringLiteral("VariableValue"));
    // A stored null comes back as an empty string, which still counts as present, unlike a missing
    // row.
    return value.isNull() ? QStringLiteral("") : value.toString();
}

QString MastCfgModule::sharedIniReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    // The default applies only when no row exists, not when the stored value is null or empty.
    return findSharedIni(section, ident).value_or(defaultValue);
}

int MastCfgModule::sharedIniReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    bool isNumber = false;
    // The default is turned into text and parsed back. A stored " 42 " gives 42, while a stored
    // "abc" or an empty value gives the default.
    const int value = sharedIniReadString(section, ident, QString::number(defaultValue)).trimmed().toInt(&isNumber);
    return isNumber ? value : defaultValue;
}

bool MastCfgModule::sharedIniReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    // The default is passed as "-1" or "0" so that toBoolean can parse it. A stored value that is
    // not a Boolean raises Error instead of falling back to the default.
    return toBoolean(sharedIniReadString(section, ident, defaultValue ? QStringLiteral("-1") : QStringLiteral("0")));
}

bool MastCfgModule::sharedIniCheckIfExist(const QString& variableGroup, const QString& variableId)
{
    return findSharedIni(variableGroup, variableId).has_value();
}

void MastCfgModule::sharedIniWriteString(const QString& variableGroup, const QString& variableId,
                                         const QString& variableValue)
{
    // Only Error and std::exception are turned into an error box; any other exception still
    // propagates.
    try {
        writeSharedIni(variableGroup, variableId, variableValue);
    } catch (const Error& e) {
        prompter().error(e.message() + QStringLiteral(" / Procedure : TdtmMastCfg.SharedIniWriteString"));
    } catch (const std::exception& e) {
        prompter().error(QString::fromUtf8(e.what()) + QStringLiteral(" / Procedure : TdtmMastCfg.SharedIniWriteString"));
    }
}

void MastCfgModule::writeSharedIni(const QString& variableGroup, const QString& variableId, const QString& variableValue)
{
    // The test and the write share one transaction, so that a failure leaves the table as it was.
    m_dbCFG->ensureOpen();
    Transaction transaction(*m_dbCFG);
    // The existence check reads through qrySharedIni on the same connection, so it runs inside the
    // transaction just opened.
    WdMSQuery& write = sharedIniCheckIfExist(variableGroup, variableId) ? *m_qryUpdateSharedIni : *m_qryInsertSharedIni;
    bindPair(write, variableGroup, variableId);
    write.paramByName(QStringLiteral("VariableValue")).value = variableValue;
    // Only the insert statement has a UniqueKey parameter; for the update, find returns null and
    // nothing is set.
    if (Param* key = write.params().find(QStringLiteral("UniqueKey")))
        key->value = newUniqueKey();
    write.execSql();
    // Reached only after execSql returns, so a write that raises is never committed.
    transaction.commit();
}

} // namespace ek
