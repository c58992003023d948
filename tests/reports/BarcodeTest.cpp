#include "reports/Barcode.h"
#include "tests/support/Printers.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using ek::reports::Barcode;
using ek::reports::BarcodeError;

namespace {

struct Refused
{
    const char* name;
    QString text;
};

void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.name;
}

class BarcodeRefusal : public testing::TestWithParam<Refused>
{
};

TEST_P(BarcodeRefusal, NamesTheText)
{
    try {
        Barcode::code128(GetParam().text);
        FAIL() << "encoded";
    } catch (const BarcodeError& error) {
        EXPECT_EQ(error.text(), GetParam().text);
        EXPECT_TRUE(error.message().contains(QLatin1Char('"') + GetParam().text + QLatin1Char('"')))
            << error.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BarcodeRefusal,
    testing::Values(Refused{"Empty", QString()},
                    Refused{"OutsideLatin1", QStringLiteral("SO26EVP\u20AC0001")},
                    Refused{"Cjk", QStringLiteral("SO26\u4E2D")},
                    Refused{"TooLong", QString(400, QLatin1Char('7'))}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(Barcode, EncodesLatin1AndKeepsAQuietZone)
{
    const Barcode plain = Barcode::code128(QStringLiteral("SO26EVP000001"));
    EXPECT_EQ(plain.text(), QStringLiteral("SO26EVP000001"));
    // Start, data, check and stop symbols of 11 modules, the stop's extra bar, and both quiet zones.
    EXPECT_GE(plain.widthModules(), 4 * 11 + 2 + 2 * Barcode::QuietZoneModules);
    EXPECT_NO_THROW(Barcode::code128(QStringLiteral("CAF\u00C9 \u00FF")));
}

TEST(Barcode, PaintsNothingInTheQuietZones)
{
    const Barcode code = Barcode::code128(QStringLiteral("LOCNO0000000042"));
    // Two pixels per module: the quiet zones are the first and last 20 columns.
    const int width = code.widthModules() * 2;
    QImage image(width, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        code.paint(painter, QRectF(0, 0, width, 20), 2);
    }
    auto columnHasInk = [&](int x) { return image.pixelColor(x, 10) != QColor(Qt::white); };
    for (int x = 0; x < 2 * Barcode::QuietZoneModules; ++x) {
        EXPECT_FALSE(columnHasInk(x)) << x;
        EXPECT_FALSE(columnHasInk(width - 1 - x)) << x;
    }
    EXPECT_TRUE(columnHasInk(2 * Barcode::QuietZoneModules)); // the start symbol begins with a bar
}

TEST(Barcode, ShrinksRatherThanCutsOffAWideSymbol)
{
    const Barcode code = Barcode::code128(QStringLiteral("SO26EVP00000001"));
    // Asked for two pixels per module in a box only half as wide: one pixel per module, all bars in.
    const int half = code.widthModules();
    QImage image(2 * half, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        code.paint(painter, QRectF(0, 0, half, 20), 2);
    }
    auto columnHasInk = [&](int x) { return image.pixelColor(x, 10) != QColor(Qt::white); };
    EXPECT_TRUE(columnHasInk(half - Barcode::QuietZoneModules - 1)); // the stop symbol's last bar
    for (int x = half - Barcode::QuietZoneModules; x < 2 * half; ++x)
        EXPECT_FALSE(columnHasInk(x)) << x;
}

} // namespace
