/*
 * Checks ColorLegend, a stay-on-top window titled Legend that adds one LegendPanel row per addItem
 * call above a button panel. The tests measure the row layout and window height, and the hiding of
 * the colour square for an invalid colour. They also cover widening the window for a long
 * description, the label's font and plain-text format, and closing by OK or Escape.
 */
#include "config/ColorLegend.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ek::test {

TEST(ColorLegend, RowsStackBelowEachOtherAndSetTheHeight)
{
    ColorLegend legend;
    EXPECT_EQ(legend.windowTitle(), QStringLiteral("Legend"));
    EXPECT_TRUE(legend.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    legend.addItem(QStringLiteral("Archived"), QColor(192, 192, 192));
    legend.addItem(QStringLiteral("Evidence"), QColor(0, 0, 128));
    legend.addItem(QStringLiteral("Found Property"), QColor(255, 255, 0));
    EXPECT_EQ(legend.itemCount(), 3);
    // The height is set before the window is shown: three 32-pixel rows account for 96 of the 104
    // pixels added to the button panel's height.
    EXPECT_EQ(legend.height(), legend.buttonPanel()->height() + 104);

    legend.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&legend));
    EXPECT_EQ(legend.height(), legend.buttonPanel()->height() + 104);
    const QList<LegendPanel*> rows = legend.rows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->height(), 32);
        // Rows sit directly under each other from the top, at 0, 32 and 64.
        EXPECT_EQ(rows[i]->y(), 32 * i) << "row " << i;
        EXPECT_EQ(rows[i]->colorBox()->geometry(), QRect(16, 8, 16, 16));
        EXPECT_EQ(rows[i]->descriptionLabel()->pos(), QPoint(39, 9));
    }
    EXPECT_EQ(rows[1]->itemDescription(), QStringLiteral("Evidence"));
    EXPECT_EQ(rows[1]->itemColor(), QColor(0, 0, 128));
    // The square is painted in the row's colour.
    const QImage square = rows[2]->colorBox()->grab().toImage();
    // Pixel (8, 8) is the centre of the 16-by-16 square.
    EXPECT_EQ(QColor(square.pixel(8, 8)), QColor(255, 255, 0));
}

TEST(ColorLegend, ARowWithoutColourHasNoSquare)
{
    ColorLegend legend;
    // An invalid QColor marks a row without a colour.
    LegendPanel* plain = legend.addItem(QStringLiteral("Explained in words"), QColor());
    LegendPanel* coloured = legend.addItem(QStringLiteral("Coloured"), Qt::red);
    legend.show();
    EXPECT_FALSE(plain->colorBox()->isVisible());
    EXPECT_TRUE(plain->descriptionLabel()->isVisible());
    EXPECT_TRUE(coloured->colorBox()->isVisible());
    // Colouring it later shows the square; taking the colour away hides it again.
    plain->setItemColor(Qt::blue);
    EXPECT_TRUE(plain->colorBox()->isVisible());
    plain->setItemColor(QColor());
    EXPECT_FALSE(plain->colorBox()->isVisible());
}

TEST(ColorLegend, ALongDescriptionWidensTheWindow)
{
    ColorLegend legend;
    const int initialWidth = legend.width();
    LegendPanel* shortRow = legend.addItem(QStringLiteral("Short"), Qt::red);
    // A short description leaves the width unchanged.
    EXPECT_EQ(legend.width(), initialWidth);
    LegendPanel* longRow = legend.addItem(QString(60, QLatin1Char('W')), Qt::red);
    EXPECT_GT(longRow->itemDescriptionWidth(), initialWidth);
    EXPECT_EQ(legend.width(), longRow->itemDescriptionWidth());
    const QLabel* label = longRow->descriptionLabel();
    // The needed width repeats the label's left offset on the right, so it equals x + width + x.
    EXPECT_EQ(longRow->itemDescriptionWidth(), label->x() + label->width() + label->x());
    // The window keeps the widest row's width, so a shorter row needs less than the window has.
    EXPECT_LT(shortRow->itemDescriptionWidth(), legend.width());
}

TEST(ColorLegend, FontStyleAndPlainText)
{
    ColorLegend legend;
    LegendPanel* row = legend.addItem(QStringLiteral("&Held"), Qt::green, LegendFontStyle::Bold | LegendFontStyle::StrikeOut);
    const QFont font = row->descriptionLabel()->font();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_FALSE(font.italic());
    // No accelerator: the ampersand is shown as written.
    EXPECT_EQ(row->descriptionLabel()->text(), QStringLiteral("&Held"));
    // Plain text format is what keeps the ampersand literal and any markup in a description from
    // being rendered.
    EXPECT_EQ(row->descriptionLabel()->textFormat(), Qt::PlainText);
    // An empty style set clears the bold and strike-out again.
    row->setItemFontStyle({});
    EXPECT_FALSE(row->descriptionLabel()->font().bold());
}

TEST(ColorLegend, OkClosesAndTheWindowCanBeShownAgain)
{
    ColorLegend legend;
    legend.addItem(QStringLiteral("Evidence"), QColor(0, 0, 128));
    legend.show();
    EXPECT_TRUE(legend.okButton()->isDefault());
    // OK hides the window without removing rows, so the next show brings back the same item.
    legend.okButton()->click();
    EXPECT_FALSE(legend.isVisible());
    legend.show();
    EXPECT_TRUE(legend.isVisible());
    EXPECT_EQ(legend.itemCount(), 1);
    // Escape hides it the same way OK does.
    QTest::keyClick(&legend, Qt::Key_Escape);
    EXPECT_FALSE(legend.isVisible());
}

} // namespace ek::test
