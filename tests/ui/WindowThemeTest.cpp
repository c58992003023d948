/*
 * Tests ThemeForm's window theme. The theme clamps the QMessageBox-class system font to 8–9 points
 * and carries it to child controls that use the designed family, and it follows ThemeChange
 * events. It also replaces a white calendar Base with the palette's Base and remembers window
 * geometry through WindowGeometryStore. A last test checks StartupForm's top-level window flags.
 * SystemFontOverride, TemporaryGeometryStore and the CalendarColors fixture keep each test's font,
 * store and palette changes from leaking into the next test.
 */
#include "tests/support/Printers.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StartupForm.h"
#include "ui/ThemeForm.h"
#include "ui/WindowGeometryStore.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace ek {
namespace {

using test::SystemFontOverride;
using test::TemporaryGeometryStore;

// One clamp case; `name` becomes the test's suffix and its printed form.
struct ClampCase
{
    const char* name;
    qreal pointSize; // <= 0: use pixelSize
    int pixelSize;
    qreal expected;
};

// Lets gtest print the case by name in failure messages instead of dumping its bytes.
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontClamp : public ::testing::TestWithParam<ClampCase>
{
};

// The expected values show the bounds: 12 points drops to 9, 7 rises to 8, and 8.5 is kept.
// Pixel-sized fonts of 40 px and 4 px also end up as 9 and 8 points, so the clamped font is
// measured in points.
TEST_P(FontClamp, KeepsTheSystemFontBetweenEightAndNinePoints)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    if (GetParam().pointSize > 0)
        font.setPointSizeF(GetParam().pointSize);
    else
        font.setPixelSize(GetParam().pixelSize);
    const QFont clamped = WindowTheme::clampedFont(font);
    EXPECT_DOUBLE_EQ(clamped.pointSizeF(), GetParam().expected);
    EXPECT_EQ(clamped.family(), QStringLiteral("DejaVu Sans"));
}

// The name generator makes instances such as
// Sizes/FontClamp.KeepsTheSystemFontBetweenEightAndNinePoints/Twelve.
INSTANTIATE_TEST_SUITE_P(Sizes, FontClamp,
                         ::testing::Values(ClampCase{"Twelve", 12, 0, 9}, ClampCase{"Nine", 9, 0, 9},
                                           ClampCase{"EightAndAHalf", 8.5, 0, 8.5}, ClampCase{"Eight", 8, 0, 8},
                                           ClampCase{"Seven", 7, 0, 8}, ClampCase{"LargePixels", 0, 40, 9},
                                           ClampCase{"SmallPixels", 0, 4, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

class ThemedWindow : public ::testing::Test
{
protected:
    // Every test in this fixture starts with a 12-point DejaVu Sans system font, which clamps to 9
    // points.
    SystemFontOverride systemFont{QFont(QStringLiteral("DejaVu Sans"), 12)};
};

// Labels that keep the designed family should follow the theme: `large` stays 3 points above the
// window (9 + 3 = 12), and `nested` keeps its bold face inside a frame. `other`, with its own
// family, keeps DejaVu Serif at 14.
TEST_F(ThemedWindow, TakesTheClampedSystemFontAndCarriesItToItsControls)
{
    ThemeForm<QWidget> window;
    const QFont designed = window.font();
    auto* plain = new QLabel(QStringLiteral("inherits"), &window);
    auto* large = new QLabel(QStringLiteral("designed family, larger"), &window);
    QFont largeFont = designed;
    largeFont.setPointSizeF(designed.pointSizeF() + 3);
    large->setFont(largeFont);
    auto* other = new QLabel(QStringLiteral("another family"), &window);
    other->setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
    auto* frame = new QFrame(&window);
    auto* nested = new QLabel(QStringLiteral("nested"), frame);
    QFont nestedFont = designed;
    nestedFont.setBold(true);
    nested->setFont(nestedFont);

    // The checks come after show(), when the widget is polished and the theme has been applied.
    window.show();

    EXPECT_EQ(window.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(window.font().pointSizeF(), 9);
    EXPECT_EQ(plain->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(plain->font().pointSizeF(), 9);
    EXPECT_EQ(large->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(large->font().pointSizeF(), 12);
    EXPECT_EQ(other->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(other->font().pointSizeF(), 14);
    EXPECT_EQ(nested->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(nested->font().pointSizeF(), 9);
    EXPECT_TRUE(nested->font().bold());
}

TEST_F(ThemedWindow, SmallSystemFontGivesEightPoints)
{
    // The font changes before the dialog exists, so the dialog sees 7 points, which clamps up to
    // 8.
    systemFont.set(QFont(QStringLiteral("DejaVu Sans"), 7));
    ThemeForm<QDialog> dialog;
    // ensurePolished applies the theme without showing the dialog.
    dialog.ensurePolished();
    EXPECT_DOUBLE_EQ(dialog.font().pointSizeF(), 8);
}

TEST_F(ThemedWindow, FollowsAChangedSystemFont)
{
    ThemeForm<QMainWindow> window;
    auto* large = new QLabel(QStringLiteral("larger"), &window);
    QFont largeFont = window.font();
    largeFont.setPointSizeF(largeFont.pointSizeF() + 3);
    large->setFont(largeFont);
    auto* other = new QLabel(QStringLiteral("other"), &window);
    other->setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
    window.show();
    // ASSERT stops the test early, because the later expectation of 11 assumes this starting size
    // of 12.
    ASSERT_DOUBLE_EQ(large->font().pointSizeF(), 12);

    systemFont.set(QFont(QStringLiteral("Liberation Sans"), 7));
    // The ThemeChange event is sent by hand. The window should re-read the system font: 7 points
    // clamps to 8, and `large` keeps its offset, 8 + 3 = 11.
    QEvent themeChange(QEvent::ThemeChange);
    QApplication::sendEvent(&window, &themeChange);

    EXPECT_EQ(window.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(window.font().pointSizeF(), 8);
    EXPECT_EQ(large->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(large->font().pointSizeF(), 11);
    EXPECT_EQ(other->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(other->font().pointSizeF(), 14);
}

// A child QDialog is a separate window, so the theme must not reach its label, which keeps its own
// size of window + 5.
TEST_F(ThemedWindow, LeavesChildWindowsToTheirOwnTheme)
{
    ThemeForm<QWidget> window;
    QDialog child(&window); // not themed: a plain dialog parented to the window
    auto* label = new QLabel(QStringLiteral("in the child dialog"), &child);
    QFont own = window.font();
    own.setPointSizeF(own.pointSizeF() + 5);
    label->setFont(own);
    window.show();
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), own.pointSizeF());
}

// A pixel-sized font keeps its 24 px, while its family still matches the themed one.
TEST_F(ThemedWindow, PixelSizedFontsKeepTheirSize)
{
    ThemeForm<QWidget> window;
    auto* label = new QLabel(QStringLiteral("24 px"), &window);
    QFont pixels = window.font();
    pixels.setPixelSize(24);
    label->setFont(pixels);
    window.show();
    EXPECT_EQ(label->font().pixelSize(), 24);
    EXPECT_EQ(label->font().family(), QStringLiteral("DejaVu Sans"));
}

// The application palette is global, so SetUp and TearDown save it and put it back around each
// test.
class CalendarColors : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(m_previous); }
    static void setBase(const QColor& base)
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Base, base);
        QApplication::setPalette(palette);
    }
    // Builds the case the theme targets: a popup date editor whose calendar has a white Base.
    static QDateEdit* whiteCalendarEdit(QWidget* parent)
    {
        auto* edit = new QDateEdit(parent);
        edit->setCalendarPopup(true);
        QPalette white = edit->calendarWidget()->palette();
        white.setColor(QPalette::Base, Qt::white);
        edit->calendarWidget()->setPalette(white);
        return edit;
    }

private:
    QPalette m_previous;
};

// On show, the theme should replace the white Base with the application's dark Base. `noPopup`
// checks that the theme does not turn on a popup for an editor that has none.
TEST_F(CalendarColors, WhiteMonthAreaTakesThePalettesBase)
{
    const QColor dark(0x20, 0x22, 0x25);
    setBase(dark);
    ThemeForm<QDialog> dialog;
    QDateEdit* edit = whiteCalendarEdit(&dialog);
    auto* noPopup = new QDateEdit(&dialog);
    dialog.show();
    EXPECT_EQ(edit->calendarWidget()->palette().color(QPalette::Base), dark);
    EXPECT_FALSE(noPopup->calendarPopup());

    // A date editor created later, as record views do, is fixed when the window shows again.
    QDateEdit* late = whiteCalendarEdit(&dialog);
    // Hiding and showing again runs the replacement once more, which reaches editors added after
    // the first show.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(late->calendarWidget()->palette().color(QPalette::Base), dark);
}

// Only white is replaced: a calendar designed with a yellow Base keeps it.
TEST_F(CalendarColors, OtherDesignedColoursStay)
{
    setBase(QColor(0x20, 0x22, 0x25));
    ThemeForm<QDialog> dialog;
    auto* edit = new QDateEdit(&dialog);
    edit->setCalendarPopup(true);
    QPalette yellow = edit->calendarWidget()->palette();
    yellow.setColor(QPalette::Base, Qt::yellow);
    edit->calendarWidget()->setPalette(yellow);
    dialog.show();
    EXPECT_EQ(edit->calendarWidget()->palette().color(QPalette::Base), QColor(Qt::yellow));
}

// The window's objectName is what the second window shares with the first, and the second window
// is expected to get the stored rectangle back.
TEST(WindowGeometry, IsRememberedBetweenRuns)
{
    TemporaryGeometryStore store;
    const QRect placed(60, 70, 420, 310);
    {
        ThemeForm<QMainWindow> window;
        window.setObjectName(QStringLiteral("GeometryProbe"));
        window.show();
        window.setGeometry(placed);
        // The block ends right after close(), so the first window is destroyed before the file is
        // checked.
        window.close();
    }
    ASSERT_TRUE(QFile::exists(store.path()));
    EXPECT_FALSE(WindowGeometryStore::load(QStringLiteral("GeometryProbe")).isEmpty());

    ThemeForm<QMainWindow> again;
    again.setObjectName(QStringLiteral("GeometryProbe"));
    again.show();
    EXPECT_EQ(again.geometry(), placed);
}

// Saving "ek::First" a second time replaces its value. In the file, each ':' and each space in a
// name becomes '_', and the keys appear in the order shown, not the order in which they were
// saved. The values are not written as raw bytes.
TEST(WindowGeometry, StoreKeepsEveryWindowsLine)
{
    TemporaryGeometryStore store;
    WindowGeometryStore::save(QStringLiteral("ek::First"), QByteArray("one"));
    WindowGeometryStore::save(QStringLiteral("Second Window"), QByteArray("two"));
    WindowGeometryStore::save(QStringLiteral("ek::First"), QByteArray("three"));
    EXPECT_EQ(WindowGeometryStore::load(QStringLiteral("ek::First")), QByteArray("three"));
    EXPECT_EQ(WindowGeometryStore::load(QStringLiteral("Second Window")), QByteArray("two"));
    EXPECT_TRUE(WindowGeometryStore::load(QStringLiteral("Unknown")).isEmpty());

    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops blank lines, such as the one after the final newline.
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[Geometry]"), QStringLiteral("Second_Window=dHdv"),
                                  QStringLiteral("ek__First=dGhyZWU=")}));
}

// With setRemembersGeometry(false), showing and closing the window must not even create the file.
TEST(WindowGeometry, WindowsThatDoNotRememberWriteNothing)
{
    TemporaryGeometryStore store;
    ThemeForm<QWidget> window;
    window.theme()->setRemembersGeometry(false);
    window.show();
    window.close();
    EXPECT_FALSE(QFile::exists(store.path()));
}

// Qt::Tool is passed in, yet the window type is expected to be Qt::Window, while the frameless
// hint survives.
TEST(StartupForm, IsATopLevelWindowWithoutParent)
{
    StartupForm<QDialog> login(Qt::FramelessWindowHint | Qt::Tool);
    EXPECT_EQ(login.parentWidget(), nullptr);
    EXPECT_EQ(login.windowType(), Qt::Window);
    EXPECT_TRUE(login.windowFlags().testFlag(Qt::FramelessWindowHint));
}

} // namespace
} // namespace ek
