#pragma once

#include <QStringList>
#include <vector>

// Word pools of the sample data: names, places, property, offenses. All fictitious.
namespace ek::tools::words {

const QStringList& lastNames();
const QStringList& maleFirstNames();
const QStringList& femaleFirstNames();
const QStringList& streets();
const QStringList& cities();

struct PropertyKind
{
    QString description;      // the property type, as CfgPropertyType holds it
    QStringList items;        // item descriptions
    QStringList brands;       // empty: items of this kind carry no brand, model or serial number
    int minValue = 0;
    int maxValue = 0;
    bool firearm = false;
    bool vehicle = false;
    bool drug = false;
    int weight = 10;          // how often items are of this kind
};
const std::vector<PropertyKind>& propertyKinds();

struct CodeText
{
    QString code;
    QString text;
};
const std::vector<CodeText>& offenseCodes();   // offense code table
const std::vector<CodeText>& personTypes();    // offense-report person types
const QStringList& drugTypes();
const QStringList& drugMeasurements();
const QStringList& analysisTypes();
const QStringList& analysisStatuses();          // the first is the default
const QStringList& units();
const QStringList& divisions();
const QStringList& notes();

struct CustodyEventKind
{
    QString name;
    bool custody;
    bool archive;
};
const std::vector<CustodyEventKind>& custodyEvents();

} // namespace ek::tools::words
