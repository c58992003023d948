// The crash reports' user and agency fields.
#include "access/CustomErrorInfo.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace ek;

// Values are trimmed on the way in. setState writes the existing "WDState" entry instead of adding
// a name, so the list keeps two names in insertion order, and a name never set reads as empty.
TEST(CustomErrorInfoTest, ValuesAreTrimmedCutAndReplacedByName)
{
    CustomErrorInfo info;
    info.setFieldValue(QStringLiteral("WDState"), QStringLiteral("  NYC "), 2);
    info.setFieldValue(QStringLiteral("Other"), QStringLiteral(" kept whole "), 0);
    info.setState(QStringLiteral("PA"));
    EXPECT_EQ(info.names(), (QStringList{QStringLiteral("WDState"), QStringLiteral("Other")}));
    EXPECT_EQ(info.state(), QStringLiteral("PA"));
    EXPECT_EQ(info.fieldValue(QStringLiteral("Other")), QStringLiteral("kept whole"));
    EXPECT_TRUE(info.fieldValue(QStringLiteral("WDPerNo")).isEmpty());
}

TEST(CustomErrorInfoTest, AReportListsTheSixFieldsInOrderCutToTheirLengths)
{
    CustomErrorInfo info;
    info.setFieldValue(QStringLiteral("WDFullName"), QString(60, QLatin1Char('N')), 0);
    info.setFieldValue(QStringLiteral("WDUserName"), QStringLiteral("ADMIN"), 0);
    info.setAgencyAbbrev(QString());
    info.setFieldValue(QStringLiteral("Other"), QStringLiteral("never reported"), 0);
    // The report uses its own fixed order, not the order of setting: WDUserName comes before
    // WDFullName. The 60-character name is cut to 50. The empty agency and the "Other" field are
    // left out.
    EXPECT_EQ(info.reportLines(),
              (QStringList{QStringLiteral("WDUserName=ADMIN"),
                           QStringLiteral("WDFullName=") + QString(50, QLatin1Char('N'))}));
}

TEST(CustomErrorInfoTest, BeforeAnyLoginAReportNamesAnUnknownUserAndAgency)
{
    // With no login yet, both the user and the agency read UNKNOWN.
    EXPECT_EQ(CustomErrorInfo::beforeAnyLogin().reportLines(),
              (QStringList{QStringLiteral("WDUserName=UNKNOWN"), QStringLiteral("WDAgencyName=UNKNOWN")}));
}
