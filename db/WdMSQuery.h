#pragma once

#include "db/DataSet.h"

#include <QHash>
#include <QStringList>

namespace ek {

// A statement given as SQL text lines, with ":Name" parameters and "&Name" macros.
class WdMSQuery : public DataSet
{
    Q_OBJECT
  public:
    explicit WdMSQuery(QObject* parent = nullptr);
    WdMSQuery(WdSqlDatabase* connection, const QStringList& sqlLines, QObject* parent = nullptr);
    // Closes while the statement is still whole, so that a held lock is given back.
    ~WdMSQuery() override { close(); }

    // The statement's lines; setting them closes the dataset and keeps the values of parameters
    // whose names remain. The parameters are those of the final SQL, macros expanded.
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    void setSqlText(const QString& text) { setSql(text.split(QLatin1Char('\n'))); }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    // A "&Name" macro's text (names ignore letter case); setting one closes the dataset.
    void setMacro(const QString& name, const QString& value);
    QString macro(const QString& name) const { return m_macros.value(name.toUpper()); }
    // The statement as it is sent: the lines joined, macros expanded.
    QString finalSql() const;

    // The ORDER BY list of the statement (its own, not one inside a subquery or a literal), and its
    // replacement, which leaves the rest of the text as it is; setting it closes the dataset. An
    // empty list removes the clause.
    QString orderBy() const;
    void setOrderBy(const QString& orderBy);

    // The table that edits write to: set explicitly, or the first table after the statement's own
    // FROM, as written ("EVP_PRP", "Cfg..CfgType").
    QString updatingTable() const override;
    void setUpdatingTable(const QString& table) { m_updatingTable = table; }

    // Runs the statement as a command that returns no rows; the number of rows changed.
    int execSql();

    // Settings kept so that older stored statements load; a statement that still uses them must be
    // converted, which loaded() reports.
    QString indexName;
    QStringList indexDefs;
    QString tableName;
    bool autoLoadIndexDefs = true;
    void loaded() const;

  protected:
    QString selectStatement() const override { return finalSql(); }

  private:
    void syncParams();

    QStringList m_sql;
    QHash<QString, QString> m_macros;
    QString m_updatingTable;
};

// A whole table, optionally ordered by some of its fields.
class WdMSTable : public DataSet
{
    Q_OBJECT
  public:
    explicit WdMSTable(QObject* parent = nullptr) : DataSet(parent) {}
    ~WdMSTable() override { close(); }
    QString tableName() const { return m_tableName; }
    void setTableName(const QString& name);
    // ";" or ","-separated field names.
    QString orderFields() const { return m_orderFields; }
    void setOrderFields(const QString& fields);
    QString updatingTable() const override { return m_tableName; }

  protected:
    QString selectStatement() const override;
    void beforeOpenCheck() override;

  private:
    QString m_tableName;
    QString m_orderFields;
};

} // namespace ek
