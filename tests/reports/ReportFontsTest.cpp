/*
 * Checks that ReportFonts maps platform font names onto the Liberation families. Names match in
 * any case, and empty or unknown names fall back to Liberation Sans. Each Mapping is one
 * parameterised case, shown by its name field, and the cases are skipped when the folder from
 * fontDirectory does not exist. A separate test checks that font() carries the point size, bold
 * and italic it is given.
 */
#include "reports/ReportFonts.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <gtest/gtest.h>

using ek::reports::ReportFonts;

namespace {

struct Mapping
{
    const char* name;
    QString platformName;
    QString family;
};

// Lets gtest show the case by its short name.
void PrintTo(const Mapping& m, std::ostream* os)
{
    *os << m.name;
}

class ReportFontMapping : public testing::TestWithParam<Mapping>
{
};

TEST_P(ReportFontMapping, UsesTheMetricCompatibleFamily)
{
    // The mapping checks depend on the folder ReportFonts reports; without it the case is skipped.
    if (!QDir(ReportFonts::fontDirectory()).exists())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    EXPECT_EQ(ReportFonts::family(GetParam().platformName), GetParam().family);
    // The family of the built QFont must match family() too, so the font really resolves to the
    // mapped family.
    EXPECT_EQ(ReportFonts::font(GetParam().platformName, 8).family(), GetParam().family);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReportFontMapping,
    testing::Values(Mapping{"Arial", QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                    Mapping{"ScreenFont", QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
                    Mapping{"CourierNew", QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
                    Mapping{"TimesNewRoman", QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
                    Mapping{"AnyCase", QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
                    Mapping{"Default", QString(), QStringLiteral("Liberation Sans")},
                    Mapping{"Unknown", QStringLiteral("Wingdings"), QStringLiteral("Liberation Sans")}),
    [](const testing::TestParamInfo<Mapping>& info) { return std::string(info.param.name); });

TEST(ReportFonts, FontCarriesSizeAndStyle)
{
    const QFont font = ReportFonts::font(QStringLiteral("Arial"), 14, true, true);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
}

} // namespace
