/*
 * Checks the report number routines and the text helpers against fixed inputs and expected
 * outputs. A report number is a letter prefix, a two-digit year, a type of letters and an optional
 * sequence. The table-driven test checks four things for each input together: the prefix, the
 * sequence position, the validity test and the normalized form. The plain tests cover splitting,
 * zero padding, text splitting and joining, padding and counting whole years.
 */
#include "db/ReportNumbers.h"
#include "db/TextRoutines.h"
#include "db/Error.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace ek;

namespace {

struct ReportNumberCase
{
    const char* text;
    const char* prefix;
    int sequenceStart;
    const char* normalized;
};

void PrintTo(const ReportNumberCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ReportNumberRoutines : public ::testing::TestWithParam<ReportNumberCase>
{
};

} // namespace

TEST_P(ReportNumberRoutines, ParseAndNormalize)
{
    const ReportNumberCase c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(reportnumber::prefix(text), QString::fromUtf8(c.prefix));
    EXPECT_EQ(reportnumber::sequenceStart(text), c.sequenceStart);
    // A number with no sequence (start 0) still counts as a report number.
    EXPECT_EQ(reportnumber::isReportNumber(text), c.sequenceStart >= 0);
    EXPECT_EQ(reportnumber::normalize(text), QString::fromUtf8(c.normalized));
}

// sequenceStart is one-based, and 0 means a valid number with no sequence. In "sO14off12" the
// sequence "12" follows seven characters, so it starts at 8; normalizing upper-cases the number
// and pads the sequence to six digits. A leading letter in the sequence stays in front of the
// zeros, so "A12" becomes "A00012". A five-letter prefix, a year that is not two digits or a short
// type each give -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportNumberRoutines,
    ::testing::Values(ReportNumberCase{"sO14off12", "sO", 8, "SO14OFF000012"},
                      ReportNumberCase{"SO14OFF", "SO", 0, "SO14OFF000000"},
                      ReportNumberCase{"SO14OFF000123", "SO", 8, "SO14OFF000123"},
                      ReportNumberCase{"ABCD26EVP1234567", "ABCD", 10, "ABCD26EVP1234567"},
                      ReportNumberCase{"12345", "", -1, "12345"},
                      ReportNumberCase{"SO1AOFF1", "SO", -1, "SO1AOFF1"},
                      ReportNumberCase{"ABCDE14OFF1", "", -1, "ABCDE14OFF1"},
                      ReportNumberCase{"", "", -1, ""},
                      ReportNumberCase{"SO14O", "SO", -1, "SO14O"},
                      ReportNumberCase{"SO14OF1", "SO", -1, "SO14OF1"},
                      ReportNumberCase{"X26EVPA12", "X", 7, "X26EVPA00012"}));

TEST(ReportNumbers, SplitGivesTheParts)
{
    reportnumber::Parts p;
    ASSERT_TRUE(reportnumber::split(QStringLiteral("SO14OFF123"), &p));
    EXPECT_EQ(p.prefix, "SO");
    EXPECT_EQ(p.year, "14");
    EXPECT_EQ(p.type, "OFF");
    EXPECT_EQ(p.sequence, "123");
    EXPECT_FALSE(reportnumber::split(QStringLiteral("12345"), &p));
    EXPECT_EQ(reportnumber::sequencePart(QStringLiteral("SO14OFF")), "");
}

TEST(ReportNumbers, ZeroPad)
{
    // Zeros go after any leading letters and are appended when there are no digits, and a sequence
    // already longer than the width is left as it is.
    EXPECT_EQ(reportnumber::zeroPad("A12", 6), "A00012");
    EXPECT_EQ(reportnumber::zeroPad("1234567", 6), "1234567");
    EXPECT_EQ(reportnumber::zeroPad("", 4), "0000");
    EXPECT_EQ(reportnumber::zeroPad("AB", 4), "AB00");
}

TEST(TextRoutines, SplitAndJoin)
{
    QStringList list{"stale"};
    EXPECT_EQ(text::splitText(" a , b,,c ", ",", list, text::CaseMode::Upper, true), 4);
    EXPECT_EQ(list, (QStringList{"A", "B", "", "C"}));
    EXPECT_EQ(text::splitText("", ",", list), 0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(text::joinText({"", "a", "", "b"}, ","), "a,,b");
}

TEST(TextRoutines, PaddingAndRepeats)
{
    EXPECT_EQ(text::padLeftToWidth("  12 ", 5), "   12");
    EXPECT_EQ(text::padLeftToWidth("123456", 4), "3456");
    EXPECT_EQ(text::repeatText("ab", 3), "ababab");
    EXPECT_EQ(text::spaceString(0), " ");
    EXPECT_EQ(text::spaceString(3), "   ");
}

TEST(TextRoutines, YearsBetweenCountsWholeYears)
{
    // The count rises only on the anniversary day itself, and a later start date gives 0, not a
    // negative count.
    EXPECT_EQ(text::yearsBetween("2008-03-15", "2026-03-14"), 17);
    EXPECT_EQ(text::yearsBetween("2008-03-15", "2026-03-15"), 18);
    EXPECT_EQ(text::yearsBetween("2026-03-15", "2008-03-15"), 0);
    EXPECT_THROW(text::yearsBetween("not a date", "2026-03-15"), ek::Error);
}
