/*
 * Tests the barcode and agency helpers. A table of scanned texts is run through both kind
 * detection and location-number extraction. Separate tests cover the location barcode's format and
 * round trip, and which agency prefixes are accepted.
 */
#include "evidence/EvidenceLib.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::evidencelib;

namespace {

// One scanned text, the kind it should be read as, and the location number it should yield, with
// -1 where none comes out.
struct BarcodeCase
{
    const char* text;
    BarcodeKind kind;
    qint64 locNo;
};

// Lets gtest name a failing case by its quoted text instead of printing the struct's raw bytes.
void PrintTo(const BarcodeCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

// The location form is the prefix plus exactly ten digits in any letter case, so 14 or 16 digits
// make it Unknown. Non-digits after the prefix still count as Location but give no number. The EVP
// form is Property in either case, while the OFF form, SQL text and the empty string are Unknown.
const BarcodeCase barcodeCases[] = {
    {"LOCNO0000000042", BarcodeKind::Location, 42},
    {"locno0000000042", BarcodeKind::Location, 42},
    {"LOCNO000000042", BarcodeKind::Unknown, -1},
    {"LOCNO00000000042", BarcodeKind::Unknown, -1},
    {"LOCNO00000000AB", BarcodeKind::Location, -1},
    {"LOCNO 000000042", BarcodeKind::Location, -1},
    {"SO14EVP000123", BarcodeKind::Property, -1},
    {"so14evp000123", BarcodeKind::Property, -1},
    {"SO14OFF000123", BarcodeKind::Unknown, -1},
    {"'; DROP TABLE EVP_PRP; --", BarcodeKind::Unknown, -1},
    {"", BarcodeKind::Unknown, -1},
};

class BarcodeTest : public ::testing::TestWithParam<BarcodeCase>
{
};

} // namespace

TEST_P(BarcodeTest, KindAndLocationNumber)
{
    const BarcodeCase& c = GetParam();
    EXPECT_EQ(getBarcodeKind(QString::fromLatin1(c.text)), c.kind);
    EXPECT_EQ(barcodeToLocNo(QString::fromLatin1(c.text)), c.locNo);
}

INSTANTIATE_TEST_SUITE_P(Barcodes, BarcodeTest, ::testing::ValuesIn(barcodeCases));

TEST(LocationBarcode, IsThePrefixAndTenDigits)
{
    // Numbers are zero-padded to ten digits, so 42 becomes eight zeros then 42, and barcodeToLocNo
    // must invert locNoToBarcode.
    EXPECT_EQ(locNoToBarcode(42), QStringLiteral("LOCNO0000000042"));
    EXPECT_EQ(locNoToBarcode(1234567890), QStringLiteral("LOCNO1234567890"));
    EXPECT_EQ(barcodeToLocNo(locNoToBarcode(9876)), 9876);
}

TEST(AgencyPrefix, IsOneToFourLetters)
{
    // Only one to four letters pass; five letters, the wildcards _ and %, a digit and a null
    // string are refused.
    EXPECT_TRUE(isValidAgencyPrefix(QStringLiteral("SO")));
    EXPECT_TRUE(isValidAgencyPrefix(QStringLiteral("ABCD")));
    EXPECT_FALSE(isValidAgencyPrefix(QStringLiteral("ABCDE")));
    EXPECT_FALSE(isValidAgencyPrefix(QStringLiteral("S_")));
    EXPECT_FALSE(isValidAgencyPrefix(QStringLiteral("S%")));
    EXPECT_FALSE(isValidAgencyPrefix(QStringLiteral("S1")));
    EXPECT_FALSE(isValidAgencyPrefix(QString()));
}
