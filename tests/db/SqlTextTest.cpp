/*
 * Tests the SQL text helpers and the connection-string helpers. toPositional and parameterNames
 * find :name parameters only outside quoted literals and comments, and expandMacros replaces &name
 * macros under the same rule. quoted doubles inner quotes, and split keeps an unclosed literal as
 * one segment. The overlay cases show how applyOverlay lays name=value entries over a base string,
 * and redacted masks the password value.
 */
#include "db/ConnectionString.h"
#include "db/SqlText.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace ek;

TEST(SqlText, ParametersOutsideLiteralsBecomePositional)
{
    // a::text is a cast rather than a parameter, ':Skip' lies inside a literal and :Comment
    // follows --, so only three names become ?.
    const auto p = sqltext::toPositional(QStringLiteral("SELECT ':Skip', a::text FROM T WHERE A = :Val AND B = :val -- :Comment\n AND C = :Other"));
    EXPECT_EQ(p.sql, QStringLiteral("SELECT ':Skip', a::text FROM T WHERE A = ? AND B = ? -- :Comment\n AND C = ?"));
    // names keeps every occurrence in order with its written case, so Val and val both appear.
    EXPECT_EQ(p.names, (QStringList{"Val", "val", "Other"}));
    // parameterNames lists each name once, comparing without case and keeping the first spelling.
    EXPECT_EQ(sqltext::parameterNames(QStringLiteral("x = :Val or y = :VAL or z = :b")), (QStringList{"Val", "b"}));
}

TEST(SqlText, MacrosExpandOutsideLiterals)
{
    const QHash<QString, QString> macros{{QStringLiteral("ARCHIVED"), QStringLiteral("AND ARCHIVE = 0")}};
    // Macro lookup ignores case, so &Archived finds ARCHIVED. A macro absent from the table
    // expands to nothing, leaving the blank before it, and one inside quotes is left as written.
    EXPECT_EQ(sqltext::expandMacros(QStringLiteral("WHERE 1=1\n&Archived\nAND X = '&Archived' &Unknown"), macros),
              QStringLiteral("WHERE 1=1\nAND ARCHIVE = 0\nAND X = '&Archived' "));
}

TEST(SqlText, QuotedDoublesInnerQuotes)
{
    EXPECT_EQ(sqltext::quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // A null string still yields an empty quoted literal.
    EXPECT_EQ(sqltext::quoted(QString()), QStringLiteral("''"));
}

TEST(SqlText, UnclosedLiteralRunsToTheEnd)
{
    // A quote with no closing quote makes the rest of the text one literal segment after the plain
    // segment before it.
    const auto segments = sqltext::split(QStringLiteral("SELECT 'abc"));
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[1].text, QStringLiteral("'abc"));
}

struct OverlayCase
{
    const char* base;
    const char* overlay;
    const char* expected;
};

class ConnectionStringOverlay : public ::testing::TestWithParam<OverlayCase>
{
};

TEST_P(ConnectionStringOverlay, LaysEntriesOverTheBase)
{
    const OverlayCase c = GetParam();
    EXPECT_EQ(connstr::applyOverlay(QString::fromUtf8(c.base), QString::fromUtf8(c.overlay)), QString::fromUtf8(c.expected));
}

// An empty value deletes the base entry of that name, ignoring case, and new names go on the end.
// The first overlay entry for a name wins. Even an empty overlay rewrites the base, dropping its
// trailing semicolon, and an empty base yields a leading semicolon.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionStringOverlay,
                         ::testing::Values(OverlayCase{"a=1;c=3", "A=;B=2", "c=3;B=2"},
                                           OverlayCase{"a=1;c=3;", "", "a=1;c=3"},
                                           OverlayCase{"Integrated Security=SSPI;Data Source=x", "Integrated Security=;User ID=u;Password=p",
                                                       "Data Source=x;User ID=u;Password=p"},
                                           OverlayCase{"a=1", "A=2;a=3", "a=2"},
                                           OverlayCase{"a=1", "b=", "a=1"},
                                           OverlayCase{"", "a=1", ";a=1"}));

TEST(ConnectionString, RedactedHidesPasswords)
{
    EXPECT_EQ(connstr::redacted(QStringLiteral("User ID=u;Password=secret;Data Source=h")),
              QStringLiteral("User ID=u;Password=*****;Data Source=h"));
}
