#pragma once

#include "db/DataSet.h"

#include <functional>

namespace ek {

class WdSqlDatabase;

// The suite's server routines are functions of our own over portable SQL. A routine reads its
// input parameters and writes its output parameters (RETURN_VALUE included); it raises DbError.
using ServerRoutine = std::function<void(WdSqlDatabase&, Params&)>;

void registerServerRoutine(const QString& name, ServerRoutine routine);
// Null when no routine of that name (letter case ignored) is registered.
const ServerRoutine* findServerRoutine(const QString& name);

// A call of a server routine by name, with its parameters.
class WdMSStoredProc : public DataSet
{
    Q_OBJECT
public:
    explicit WdMSStoredProc(QObject* parent = nullptr) : DataSet(parent) {}
    WdMSStoredProc(WdSqlDatabase* connection, const QString& name, QObject* parent = nullptr);
    ~WdMSStoredProc() override { close(); }

    QString storedProcName() const { return m_name; }
    void setStoredProcName(const QString& name) { m_name = name; }
    void execProc();
    QString updatingTable() const override { return {}; }

protected:
    QString selectStatement() const override;

private:
    QString m_name;
};

} // namespace ek
