#pragma once

#include "db/Error.h"
#include "db/SchemaVersion.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ek {

class WdSqlDatabase;

// Numbered steps that bring the suite's databases from one schema version to the next. A step makes
// changes named after the one description of db/Schema.h (an index built, made to ignore letter case,
// dropped; a table added): what it builds is what the description says now, so that a later change to
// the same thing is a later step. Each step runs in a transaction of its own and may run again on
// what it made. db/schema/README.md says how to add one.
namespace schema {

// One suite database as a step changes it, through a connection that reaches every suite database.
struct UpgradeTarget
{
    WdSqlDatabase& db;
    QString database; // e.g. "Evidence"
};

// One change of a step, made in one suite database or in each one the step brings forward.
struct SchemaChange
{
    QString database; // empty: each one
    // What keeps the change from being made, one line each (e.g. the rows that a new unique index
    // would refuse to hold); none when it can be made. Every change of a step is asked before any
    // is made.
    std::function<QStringList(UpgradeTarget&)> obstacles;
    std::function<void(UpgradeTarget&)> make;
};

struct UpgradeStep
{
    int version; // the version a database is at once the step has run on it
    QString description;
    QVector<SchemaChange> changes;
};

// The steps in their order (db/schema/UpgradeSteps.cpp); the last one's version is the program's.
const QVector<UpgradeStep>& upgradeSteps();

// The changes that steps are made of.
//
// An index of the description built where it is missing.
SchemaChange indexAdded(const QString& database, const QString& table, const QString& index);
// An index of the description that now ignores letter case, built again where the engine's text
// columns do not ignore it by themselves (elsewhere the index did so already).
SchemaChange indexMadeCaseless(const QString& database, const QString& table, const QString& index);
// A column of the description added to its table where missing (one the engine computes, or one
// that may be empty in the rows there are).
SchemaChange columnAdded(const QString& database, const QString& table, const QString& column);
// The room the description keeps on a table's pages for updated rows, set where the engine keeps it.
SchemaChange updateRoomSet(const QString& database, const QString& table);
// An index that the description no longer has.
SchemaChange indexDropped(const QString& database, const QString& index);
// The table of the holders of record locks, where the engine keeps them in tables.
SchemaChange lockHolderTableAdded();
// The audit trail (db/AuditTrail.h): its table and the triggers of every audited table, in each
// database that has audited tables.
SchemaChange auditTrailAdded();
// An audited table's audit triggers made anew. They name each column the table has when they are
// made, so a step that adds a column to an audited table has this change after its columnAdded().
SchemaChange auditTriggersMade(const QString& database, const QString& table);
// Custody entries and items without seals sealed in their chains (db/CustodySeals.h), in batches.
SchemaChange unsealedCustodySealed();

// A step that the suite's data keeps from being made; nothing of that step was changed.
class UpgradeRefused : public Error
{
public:
    using Error::Error;
};

struct UpgradeReport
{
    QVector<DatabaseVersion> found; // before the upgrade
    QVector<int> applied;           // the versions of the steps that ran
};

// Told of each step once it is committed, with the databases it brought forward.
using UpgradeListener = std::function<void(const UpgradeStep& step, const QStringList& databases)>;

// Brings every suite database the connection reaches to currentVersion(): each step that one of them
// still needs, in a transaction of its own, made in every database that needs it. Raises Error for a
// suite newer than this program (nothing changed), UpgradeRefused, DbError; the steps committed before
// stay.
UpgradeReport upgradeSuite(WdSqlDatabase& db, const UpgradeListener& stepDone = {});

} // namespace schema
} // namespace ek
