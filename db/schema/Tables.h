#pragma once

#include "db/Schema.h"

// The table descriptions, one function per group; db/Schema.cpp puts them together.
namespace ek::schema {

QVector<TableDef> evidenceTables();   // Evidence: items, custody, locations, events, persons, images, analysis, inventory
QVector<TableDef> configTables();     // Cfg: ConnectLib, agencies, logo, shared settings, reference tables
QVector<TableDef> peopleTables();     // EmpMast and UserAccess: users, employees, saved searches, access levels, modules
QVector<TableDef> otherSuiteTables(); // Offense, CAD, MNI, Arrest, MBI as the program reads them
QVector<TableDef> routineTables();    // tables kept by the suite's server routines (numbers, login history, sessions)
QVector<TableDef> versionTables();    // the schema's version, in every suite database
QVector<TableDef> auditTables();      // the audit trail, in every suite database with audited tables

} // namespace ek::schema
