/*
 * Checks that rgbFromBgr swaps the low and high bytes of a packed colour. For example, 0x0000FF
 * becomes pure red and 0xFF0000 becomes pure blue. Green and white, whose outer bytes are equal,
 * come through unchanged.
 */
#include "ui/BgrColor.h"

#include <gtest/gtest.h>
#include <ostream>

namespace ek {
namespace {

struct BgrCase
{
    quint32 bgr;
    QRgb rgb;
};

void PrintTo(const BgrCase& c, std::ostream* os)
{
    *os << std::hex << c.bgr << " -> " << c.rgb;
}

class BgrColors : public ::testing::TestWithParam<BgrCase>
{
};

TEST_P(BgrColors, SwapRedAndBlue)
{
    EXPECT_EQ(rgbFromBgr(GetParam().bgr), GetParam().rgb);
}

INSTANTIATE_TEST_SUITE_P(Values, BgrColors,
                         ::testing::Values(BgrCase{12279855, qRgb(0x2F, 0x60, 0xBB)}, BgrCase{0x0000FF, qRgb(255, 0, 0)},
                                           BgrCase{0xFF0000, qRgb(0, 0, 255)}, BgrCase{0x00FF00, qRgb(0, 255, 0)},
                                           BgrCase{0xFFFFFF, qRgb(255, 255, 255)}));

} // namespace
} // namespace ek
