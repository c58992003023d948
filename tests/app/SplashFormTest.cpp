/*
 * Tests the splash window's progress arithmetic, captions, look and title labels, plus the
 * defaults of ApplicationInfo and VersionInfo. progressFor turns a step and a maximum into a
 * truncated percentage, and primaryStepIt advances the step count and sets the bar and the caption
 * from it. The title labels come from the version information of the file named by fileName,
 * unless names in the global applicationInfo are set. SplashTitles resets that shared state after
 * each of its tests.
 */
#include "access/VersionInfo.h"
#include "app/ApplicationInfo.h"
#include "app/SplashForm.h"
#include "tests/support/Printers.h"
#include "ui/BgrColor.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace ek {
namespace {

// A step, the announced maximum, and the bar value expected for them.
struct ProgressCase
{
    int step;
    int max;
    int expected;
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.step << " of " << c.max << " -> " << c.expected;
}

class SplashProgress : public ::testing::TestWithParam<ProgressCase>
{
};

TEST_P(SplashProgress, TruncatesThePercentage)
{
    // Truncation, not rounding: 1 of 7 is 14.28, giving 14; 2 of 3 is 66.67, giving 66; 8 of 7 and
    // any step with maximum 0 stay at 100.
    EXPECT_EQ(SplashForm::progressFor(GetParam().step, GetParam().max), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, SplashProgress,
                         ::testing::Values(ProgressCase{0, 7, 0}, ProgressCase{1, 7, 14}, ProgressCase{2, 7, 28},
                                           ProgressCase{3, 7, 42}, ProgressCase{4, 7, 57}, ProgressCase{5, 7, 71},
                                           ProgressCase{6, 7, 85}, ProgressCase{7, 7, 100}, ProgressCase{3, 10, 30},
                                           ProgressCase{1, 3, 33}, ProgressCase{2, 3, 66},
                                           // More steps than announced, or no maximum: the bar stays full.
                                           ProgressCase{8, 7, 100}, ProgressCase{1, 0, 100}));

TEST(SplashForm, SevenStepsMoveTheBarAndWriteTheCaptions)
{
    SplashForm splash;
    const QList<QPair<QString, int>> steps{{QStringLiteral("Server Access"), 14},
                                           {QStringLiteral("Evidence Database"), 28},
                                           {QStringLiteral("MNI Database"), 42},
                                           {QStringLiteral("User Interface"), 57},
                                           {QString(), 71},
                                           {QString(), 85},
                                           {QString(), 100}};
    for (const auto& [caption, bar] : steps) {
        // Each call raises the step count by one, so the bar follows progressFor(step, 7): 14, 28
        // up to 100. An empty caption still gives "Initializing []...".
        splash.primaryStepIt(7, caption);
        EXPECT_EQ(splash.primaryBar()->value(), bar) << caption.toStdString();
        EXPECT_EQ(splash.primaryCaptionLabel()->text(), QStringLiteral("Initializing [%1]...").arg(caption));
    }
    EXPECT_EQ(splash.stepCount(), 7);
}

TEST(SplashForm, CaptionIsTrimmedAndShownLiterally)
{
    SplashForm splash;
    // Leading spaces and the trailing tab are trimmed. The doubled "&&", the "&F" and the HTML
    // tags stay as typed because the label uses plain text.
    splash.primaryStepIt(7, QStringLiteral("  Files && &Folders <b>x</b>\t"));
    EXPECT_EQ(splash.primaryCaptionLabel()->text(), QStringLiteral("Initializing [Files && &Folders <b>x</b>]..."));
    EXPECT_EQ(splash.primaryCaptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(splash.primaryCaptionLabel()->buddy(), nullptr); // no buddy: "&" is not a mnemonic
}

TEST(SplashForm, StepWithoutMaximumUsesTenSteps)
{
    SplashForm splash;
    // The default maximum is 10, so two steps give 20.
    EXPECT_EQ(splash.maxSteps(), 10);
    splash.primaryStepIt(QStringLiteral("One"));
    splash.primaryStepIt(QStringLiteral("Two"));
    EXPECT_EQ(splash.primaryBar()->value(), 20);
}

TEST(SplashForm, TitleLabelsAppearWithTheFirstStep)
{
    SplashForm splash;
    splash.primaryBar()->show();
    splash.primaryCaptionLabel()->show();
    splash.show();
    for (QLabel* label : {splash.programGroupLabel(), splash.moduleNameLabel(), splash.versionLabel()})
        EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(splash.primaryBar()->value(), 0);

    splash.primaryStepIt(7, QStringLiteral("Server Access"));
    // The first step makes all three title labels visible.
    for (QLabel* label : {splash.programGroupLabel(), splash.moduleNameLabel(), splash.versionLabel()})
        EXPECT_TRUE(label->isVisible());
}

TEST(SplashForm, IsABorderlessWhiteWindowOfItsOwn)
{
    SplashForm splash;
    EXPECT_EQ(splash.size(), QSize(531, 310));
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Initializing..."));
    EXPECT_TRUE(splash.isWindow());
    EXPECT_EQ(splash.parentWidget(), nullptr);
    EXPECT_EQ(splash.windowType(), Qt::Window);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(splash.primaryBar()->minimum(), 0);
    EXPECT_EQ(splash.primaryBar()->maximum(), 100);
    // The bar and caption stay hidden relative to the splash until shown.
    EXPECT_FALSE(splash.primaryBar()->isVisibleTo(&splash));
    EXPECT_FALSE(splash.primaryCaptionLabel()->isVisibleTo(&splash));
}

TEST(SplashForm, LabelsAndBarAreTheBrandBlue)
{
    // 12279855 is 0xBB602F with red in the low byte.
    EXPECT_EQ(brandColor(), QColor(0x2F, 0x60, 0xBB));
    SplashForm splash;
    EXPECT_EQ(splash.primaryBar()->palette().color(QPalette::Highlight), brandColor());
    for (QLabel* label : {splash.programGroupLabel(), splash.moduleNameLabel(), splash.versionLabel(),
                          splash.primaryCaptionLabel()})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), brandColor());
    // The group and module labels are bold at 24 and 19 pixels; the version label is checked only
    // for its 13-pixel size.
    EXPECT_EQ(splash.programGroupLabel()->font().pixelSize(), 24);
    EXPECT_TRUE(splash.programGroupLabel()->font().bold());
    EXPECT_EQ(splash.moduleNameLabel()->font().pixelSize(), 19);
    EXPECT_TRUE(splash.moduleNameLabel()->font().bold());
    EXPECT_EQ(splash.versionLabel()->font().pixelSize(), 13);
}

class SplashTitles : public ::testing::Test
{
protected:
    // applicationInfo() is shared global state, so names set in one test would otherwise leak into
    // later ones, such as ApplicationInfo.StartsEmpty.
    void TearDown() override { applicationInfo() = ApplicationInfo(); }
};

TEST_F(SplashTitles, ComeFromTheProgramsVersionInformation)
{
    SplashForm splash;
    // By default the version information is read from the running executable.
    EXPECT_EQ(splash.fileName(), QCoreApplication::applicationFilePath());
    const auto values = VersionInfo::compiledValues();
    EXPECT_EQ(splash.programGroupLabel()->text(), values.value(QStringLiteral("FileDescription")));
    EXPECT_EQ(splash.moduleNameLabel()->text(), values.value(QStringLiteral("ProductName")));
    EXPECT_EQ(splash.versionLabel()->text(), QStringLiteral("Version ") + values.value(QStringLiteral("FileVersion")));
    EXPECT_EQ(splash.programGroupLabel()->text(), QStringLiteral("Exhibit Keeper"));
}

TEST_F(SplashTitles, FileWithoutVersionInformationShowsValueNotAvailable)
{
    SplashForm splash;
    // A file with no version information gives the placeholder on all three labels; the version
    // label keeps its "Version " prefix.
    splash.setFileName(QStringLiteral("/nonexistent/other-program"));
    EXPECT_EQ(splash.programGroupLabel()->text(), QStringLiteral("Value Not Available"));
    EXPECT_EQ(splash.moduleNameLabel()->text(), QStringLiteral("Value Not Available"));
    EXPECT_EQ(splash.versionLabel()->text(), QStringLiteral("Version Value Not Available"));
}

TEST_F(SplashTitles, ApplicationInformationNamesTakePrecedence)
{
    // longName replaces the program group title and longGroupName the module name; the version
    // still comes from the file.
    applicationInfo().longName = QStringLiteral("Records Suite");
    applicationInfo().longGroupName = QStringLiteral("Property Room");
    SplashForm splash;
    EXPECT_EQ(splash.programGroupLabel()->text(), QStringLiteral("Records Suite"));
    EXPECT_EQ(splash.moduleNameLabel()->text(), QStringLiteral("Property Room"));
    EXPECT_EQ(splash.versionLabel()->text(),
              QStringLiteral("Version ") + VersionInfo::compiledValues().value(QStringLiteral("FileVersion")));
}

TEST(ApplicationInfo, StartsEmpty)
{
    // Holds only if no earlier test left values set, which SplashTitles' TearDown ensures.
    const ApplicationInfo& info = applicationInfo();
    EXPECT_TRUE(info.longName.isEmpty());
    EXPECT_TRUE(info.shortName.isEmpty());
    EXPECT_EQ(info.variation, 0);
    EXPECT_TRUE(info.longGroupName.isEmpty());
    EXPECT_TRUE(info.shortGroupName.isEmpty());
    EXPECT_TRUE(info.reportNumberPrefix.isEmpty());
    EXPECT_TRUE(info.reportTypeName.isEmpty());
    EXPECT_TRUE(info.helpFileName.isEmpty());
    EXPECT_TRUE(info.configStrings().isEmpty());
}

TEST(VersionInfo, UnknownKeyIsNotAvailable)
{
    const VersionInfo own(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(own.hasVersionInfo());
    // A key missing from readable version information gives the same placeholder text; an empty
    // path has no version information.
    EXPECT_EQ(own.value(QStringLiteral("LegalTrademarks")), QStringLiteral("Value Not Available"));
    EXPECT_FALSE(VersionInfo(QString()).hasVersionInfo());
}

} // namespace
} // namespace ek
