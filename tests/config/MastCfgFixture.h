#pragma once

#include "config/MastCfgModule.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

// One CFGAGNCY row as the tests write it; empty texts are stored as NULL.
struct AgencyRow
{
    QString abbrev;
    bool primary = false;
    QString name;
    QString serverKey;
    QVariant population;
    QString ori;
};

// A suite for the shared configuration module: configuration, employee, dispatch and offense
// databases reached through ConnectLib from an ini file, on one engine.
class MastCfgFixture : public ::testing::TestWithParam<Engine>
{
protected:
    static constexpr const char* serverKeyOfIni = "SrvKey0123456789abcdef";

    void SetUp() override;
    void TearDown() override;

    // The module over the suite; `iniExtra` is appended to the ini file (sections of its own).
    MastCfgModule& createModule(const QString& iniExtra = {});
    void addAgency(const AgencyRow& row);
    // Every address column of an agency, filled from its abbreviation ("<column>-<abbrev>").
    void fillAgencyAddress(const QString& abbrev);
    void addEmployee(const QString& perNo, const QString& name, const QString& callNo, const QString& division = {});

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> cfg;
    std::unique_ptr<WdSqlDatabase> empMast;
    std::unique_ptr<MastCfgModule> module;
    QTemporaryDir dir;
};

} // namespace ek::test
