/*
 * Tests the barcode scanner in two layers. First the ScanBurst rules alone: scripted presses,
 * releases and ticks with time stamps, each verdict compared as one letter. Then a BarcodeScanner
 * watching a window: a fixture sends real key events stamped from its own clock, which the scanner
 * also reads through setClock, so no test sleeps. strike turns a string into presses and releases,
 * with Shift around capitals. The scanned signal fills scans, the field's returnPressed counts
 * returns, and KeyLog records every key that reaches a field. Window tests move the clock and call
 * checkPause so that held keys get decided.
 */
#include "ui/BarcodeScanner.h"
#include "tests/support/Printers.h"
#include "ui/ScanBurst.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace ek {
namespace {

// --- The burst rules on their own -------------------------------------------------------------------

struct Step
{
    // A tick uses only time; key and text are ignored for it.
    char kind; // 'p' press, 'r' release, 't' tick
    int key;
    const char* text;
    // Given as both time arguments of press and as the tick time; the case names read it as
    // milliseconds.
    qint64 time;
    char expected; // P pass, H hold, D drop, C complete, A abort; for a tick A or '-'
};

struct RuleCase
{
    const char* name;
    std::vector<Step> steps;
    // The two cap cases set 3 and 1 so that the cap is reached within a few keys.
    qsizetype maxLength = ScanBurst::defaultMaxLength;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Maps a verdict to the letter used in Step::expected so that a mismatch prints compactly; '?' is
// reached only by a verdict not listed here.
char letterOf(ScanBurst::Verdict verdict)
{
    switch (verdict) {
    case ScanBurst::Verdict::Pass:
        return 'P';
    case ScanBurst::Verdict::Hold:
        return 'H';
    case ScanBurst::Verdict::Drop:
        return 'D';
    case ScanBurst::Verdict::Complete:
        return 'C';
    case ScanBurst::Verdict::Abort:
        return 'A';
    }
    return '?';
}

class BurstRules : public ::testing::TestWithParam<RuleCase>
{
};

// One ScanBurst serves the whole case, so state carries from step to step. tick only reports
// whether it aborted, so '-' means a tick that returned false.
TEST_P(BurstRules, DecideEveryKey)
{
    ScanBurst burst(GetParam().maxLength);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        char verdict = '-';
        if (step.kind == 'p')
            verdict = letterOf(burst.press(step.key, QString::fromLatin1(step.text), step.time, step.time));
        else if (step.kind == 'r')
            verdict = letterOf(burst.release(step.key));
        else if (burst.tick(step.time))
            verdict = 'A';
        // The step index and time locate the failing step within the sequence.
        EXPECT_EQ(verdict, step.expected)
            << "step " << index << " (" << step.kind << " at " << step.time << ')';
        ++index;
    }
}

constexpr int shift = Qt::Key_Shift;
constexpr int control = Qt::Key_Control;
constexpr int enter = Qt::Key_Return;

// The cases pin the gap at 50: B at 49 after A is held, at 50 it passes. A tick 50 after the last
// key (55 after 5) changes nothing, and 56 aborts. With cap 3, B, C and D are held, E aborts, and
// F and G pass although fast. H passes after a 70 gap, and then I, fast again, is held. A time
// earlier than the last one never starts a burst.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BurstRules,
    ::testing::Values(
        RuleCase{"DifferentKeyWithin49msStarts", {{'p', 'A', "a", 0, 'P'}, {'p', 'B', "b", 49, 'H'}}},
        RuleCase{"FiftyMsApartIsTyping", {{'p', 'A', "a", 0, 'P'}, {'p', 'B', "b", 50, 'P'}}},
        RuleCase{"SameKeyTwiceIsTyping",
                 {{'p', '1', "1", 0, 'P'}, {'p', '1', "1", 5, 'P'}, {'p', '2', "2", 10, 'H'}}},
        RuleCase{"ShiftStartsAndEnterCompletes",
                 {{'p', shift, "", 0, 'P'},
                  {'p', 'L', "L", 5, 'H'},
                  {'r', 'L', "", 6, 'H'},
                  {'r', shift, "", 7, 'P'},
                  {'p', enter, "\r", 10, 'C'},
                  {'r', enter, "", 11, 'D'}}},
        RuleCase{"EnterWithNothingBeforeItIsTyping", {{'p', 'X', "x", 0, 'P'}, {'p', enter, "\r", 5, 'A'}}},
        RuleCase{
            "TickWaitsForMoreThanTheGap",
            {{'p', 'A', "a", 0, 'P'}, {'p', 'B', "b", 5, 'H'}, {'t', 0, "", 55, '-'}, {'t', 0, "", 56, 'A'}}},
        RuleCase{"SlowKeyEndsTheBurstBeforeAnyTick",
                 {{'p', 'A', "a", 0, 'P'}, {'p', 'B', "b", 5, 'H'}, {'p', 'C', "c", 120, 'A'}}},
        RuleCase{"ClockGoingBackIsNoBurst", {{'p', 'A', "a", 100, 'P'}, {'p', 'B', "b", 90, 'P'}}},
        RuleCase{"ReleaseOfAHandedBackKeyPasses",
                 {{'p', 'A', "a", 0, 'P'},
                  {'p', 'B', "b", 5, 'H'},
                  {'t', 0, "", 60, 'A'},
                  {'r', 'B', "", 61, 'P'}}},
        RuleCase{"OverlongBurstIsTypingUntilAPause",
                 {{'p', 'A', "a", 0, 'P'},
                  {'p', 'B', "b", 5, 'H'},
                  {'p', 'C', "c", 10, 'H'},
                  {'p', 'D', "d", 15, 'H'},
                  {'p', 'E', "e", 20, 'A'},
                  {'p', 'F', "f", 25, 'P'},
                  {'p', 'G', "g", 30, 'P'},
                  {'p', 'H', "h", 100, 'P'},
                  {'p', 'I', "i", 105, 'H'}},
                 3},
        RuleCase{"KeysThatTypeNothingAreCappedToo",
                 {{'p', shift, "", 0, 'P'},
                  {'p', control, "", 5, 'H'},
                  {'p', shift, "", 10, 'H'},
                  {'p', control, "", 15, 'H'},
                  {'p', shift, "", 20, 'H'},
                  {'p', control, "", 25, 'A'}},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The component on a window ----------------------------------------------------------------------

// A line edit that remembers every key it was given, releases included.
class KeyLog : public QLineEdit
{
  public:
    using QLineEdit::QLineEdit;
    // One entry per event, "+" for a press and "-" for a release, followed by the Qt key code, so
    // 'a' logs "+65" then "-65".
    QStringList keys;

  protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(QStringLiteral("+%1").arg(event->key()));
        QLineEdit::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        keys.append(QStringLiteral("-%1").arg(event->key()));
        QLineEdit::keyReleaseEvent(event);
    }
};

// A watched window with one field; keys carry explicit time stamps and the scanner's clock moves with
// them, so that no test waits.
class ScannerFixture : public ::testing::Test
{
  protected:
    // The clock lambda reads the member each time, so adding to clock moves the scanner's time
    // too.
    ScannerFixture()
    {
        scanner.setClock([this] { return clock; });
        QObject::connect(&scanner, &BarcodeScanner::scanned,
                         [this](const QString& text) { scans.append(text); });
        QObject::connect(field, &QLineEdit::returnPressed, [this] { ++returns; });
    }

    // sendEvent delivers synchronously, so every check made after strike already sees the effect
    // of each key.
    void send(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent event(type, key, modifiers, text);
        // The event's stamp equals the scanner's clock, so both sources of time agree.
        event.setTimestamp(quint64(clock));
        QApplication::sendEvent(to, &event);
    }

    // Strikes every character of `keys` `gapMs` after the last key, with its release, and a Shift
    // before each capital letter, the way scanners and people type them ('\r' is Enter).
    void strike(const QString& keys, int gapMs, QWidget* to = nullptr)
    {
        if (!to)
            to = field;
        for (const QChar c : keys) {
            // Letters use the upper-case code as Qt key codes do, so 'a' and 'A' both give 65;
            // only the text and Shift tell them apart.
            const int key = c == u'\r' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            const bool capital = c.isUpper();
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (capital) {
                // Shift counts as its own key in the timing, so a capital costs two gaps: "LO" at
                // 5 ms puts Shift, L, Shift, O at +5, +10, +15, +20.
                clock += gapMs;
                send(to, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {});
                modifiers = Qt::ShiftModifier;
            }
            clock += gapMs;
            send(to, QEvent::KeyPress, key, modifiers, QString(c));
            // The release goes out at the press's time; only presses advance the clock.
            send(to, QEvent::KeyRelease, key, modifiers, QString(c));
            if (capital)
                send(to, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {});
        }
    }

    // True when every press the field saw was followed by its release.
    bool keysPaired() const
    {
        // Holds the keys pressed and not yet released; a release with no open press fails at once.
        QStringList down;
        for (const QString& k : field->keys) {
            if (k.startsWith(u'+'))
                down.append(k.mid(1));
            else if (!down.removeOne(k.mid(1)))
                return false;
        }
        return down.isEmpty();
    }

    // Each strike advances it and tests add to it directly to make pauses.
    qint64 clock = 100000;
    QWidget window;
    // Created after window and owned by it through the parent.
    KeyLog* field = new KeyLog(&window);
    // Watches window; the cases expect keys sent to a widget outside it to be ignored.
    BarcodeScanner scanner{&window};
    QStringList scans;
    int returns = 0;
};

// keys and gapMs go to strike and validator to setValidator, where an empty one accepts anything;
// scans, typed and returns are the expected outcome.
struct BurstCase
{
    const char* name;
    QString keys;
    int gapMs;
    std::function<bool(const QString&)> validator;
    QStringList scans;
    QString typed;
    int returns;
};

void PrintTo(const BurstCase& c, std::ostream* os)
{
    *os << c.name;
}

class Bursts : public ScannerFixture, public ::testing::WithParamInterface<BurstCase>
{
};

TEST_P(Bursts, BecomeScansOrReachTheFieldAsTyped)
{
    scanner.setValidator(GetParam().validator);
    strike(GetParam().keys, GetParam().gapMs);
    // Whatever is left undecided ends with the pause after the last key.
    clock += 100;
    scanner.checkPause();
    EXPECT_EQ(scans, GetParam().scans);
    EXPECT_EQ(field->text(), GetParam().typed);
    EXPECT_EQ(returns, GetParam().returns);
    // On failure prints the field's whole key log to show which press lost its release.
    EXPECT_TRUE(keysPaired()) << field->keys.join(u' ').toStdString();
}

// Accepts a prefix either way round: "LOC" and "LOCNO42" pass, while "LOX12" fails since neither
// string starts with the other.
bool startsLikeALocation(const QString& text)
{
    const QString location = QStringLiteral("LOCNO");
    return location.startsWith(text) || text.startsWith(location);
}

// At 5 ms a leading Shift passes and the rest is held, so the whole location is scanned. At 120 ms
// everything is typed and Enter reaches the field. "12345" starts unshifted, so '1' is typed and
// the scan is "2345". A rejected burst is handed back as typing, Enter included.
INSTANTIATE_TEST_SUITE_P(
    Keys, Bursts,
    ::testing::Values(
        BurstCase{"LocationAtScannerSpeed",
                  QStringLiteral("LOCNO0000000042\r"),
                  5,
                  {},
                  {QStringLiteral("LOCNO0000000042")},
                  {},
                  0},
        BurstCase{"LocationAtTypingSpeed",
                  QStringLiteral("LOCNO0000000042\r"),
                  120,
                  {},
                  {},
                  QStringLiteral("LOCNO0000000042"),
                  1},
        BurstCase{"UnshiftedFirstCharacterIsTyped",
                  QStringLiteral("12345\r"),
                  5,
                  {},
                  {QStringLiteral("2345")},
                  QStringLiteral("1"),
                  0},
        BurstCase{"TwoScansBackToBack",
                  QStringLiteral("LOCNO7\rEV24EVP000123\r"),
                  5,
                  {},
                  {QStringLiteral("LOCNO7"), QStringLiteral("EV24EVP000123")},
                  {},
                  0},
        BurstCase{"SameKeyRepeatedIsTyping", QStringLiteral("1111\r"), 5, {}, {}, QStringLiteral("1111"), 1},
        BurstCase{"EnterAloneReachesTheField", QStringLiteral("\r"), 5, {}, {}, {}, 1},
        BurstCase{
            "EnterRightAfterAKeyReachesTheField", QStringLiteral("x\r"), 5, {}, {}, QStringLiteral("x"), 1},
        BurstCase{"PauseWithoutEnterHandsBack", QStringLiteral("abc"), 5, {}, {}, QStringLiteral("abc"), 0},
        BurstCase{"ValidatorAccepting",
                  QStringLiteral("LOCNO42\r"),
                  5,
                  startsLikeALocation,
                  {QStringLiteral("LOCNO42")},
                  {},
                  0},
        BurstCase{"ValidatorRejectingHandsBack",
                  QStringLiteral("LOX12\r"),
                  5,
                  startsLikeALocation,
                  {},
                  QStringLiteral("LOX12"),
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// After "abc" at 5 ms, 'a' has passed and 'b' and 'c' are held. At 50 ms after 'c' nothing is
// decided; at 51 both are handed back in order, each with its release.
TEST_F(ScannerFixture, PauseHandsTheHeldKeysBackInOrderOnTheTick)
{
    strike(QStringLiteral("abc"), 5);
    // The key before the fast one was never held back.
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    clock += 50;
    scanner.checkPause();
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    clock += 1;
    scanner.checkPause();
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    const QStringList expected{QStringLiteral("+65"), QStringLiteral("-65"), QStringLiteral("+66"),
                               QStringLiteral("-66"), QStringLiteral("+67"), QStringLiteral("-67")};
    EXPECT_EQ(field->keys, expected);
    EXPECT_TRUE(scans.isEmpty());
}

// 'd' 120 ms after 'c' ends the burst, and the held keys are delivered before 'd', so the order
// holds.
TEST_F(ScannerFixture, SlowKeyHandsTheBurstBackBeforeItself)
{
    strike(QStringLiteral("abc"), 5);
    strike(QStringLiteral("d"), 120);
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
}

// Held keys keep their target, so 'b' goes back to other even though the burst continued in field.
TEST_F(ScannerFixture, HandedBackKeysGoToTheFieldTheyWereTypedIn)
{
    auto* other = new KeyLog(&window);
    strike(QStringLiteral("a"), 5);
    strike(QStringLiteral("b"), 5, other);
    strike(QStringLiteral("c"), 5);
    clock += 100;
    scanner.checkPause();
    EXPECT_EQ(field->text(), QStringLiteral("ac"));
    EXPECT_EQ(other->text(), QStringLiteral("b"));
}

// 'a' reaches other directly and 'b' is held for it; once other is deleted, only field's held 'c'
// is delivered.
TEST_F(ScannerFixture, HeldKeysOfADeletedFieldAreSkipped)
{
    auto* other = new KeyLog(&window);
    strike(QStringLiteral("ab"), 5, other);
    strike(QStringLiteral("c"), 5);
    delete other;
    clock += 100;
    scanner.checkPause();
    EXPECT_EQ(field->text(), QStringLiteral("c"));
}

// The scan to outside is typed in full and emits nothing. Afterwards 'x' there does not make 'y'
// fast, so 'y' passes to field.
TEST_F(ScannerFixture, KeysForAnotherWindowAreLeftAlone)
{
    QWidget elsewhere;
    auto* outside = new KeyLog(&elsewhere);
    strike(QStringLiteral("LOCNO1\r"), 5, outside);
    EXPECT_EQ(outside->text(), QStringLiteral("LOCNO1"));
    EXPECT_TRUE(scans.isEmpty());
    // Nor do they count as the key before a fast one.
    clock += 100;
    strike(QStringLiteral("x"), 5, outside);
    strike(QStringLiteral("y"), 5);
    EXPECT_EQ(field->text(), QStringLiteral("y"));
}

// The expected outcome is that the whole run of digits and its Enter reach the field as typing,
// with no scan. After a 100 ms pause a normal scan is recognised again.
TEST_F(ScannerFixture, OverlongBurstIsTypedWholeAndAScanFollowsAfterAPause)
{
    QString keys;
    for (int i = 0; i < 1200; ++i)
        keys.append(QChar(u'0' + i % 10));
    field->setMaxLength(2000);
    strike(keys + u'\r', 5);
    EXPECT_EQ(field->text(), keys);
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(scans.isEmpty());

    clock += 100;
    strike(QStringLiteral("LOCNO7\r"), 5);
    EXPECT_EQ(scans, QStringList{QStringLiteral("LOCNO7")});
}

TEST_F(ScannerFixture, ShortcutsDoNotTakeTheKeysOfABurst)
{
    // A line edit keeps typing keys from shortcuts by itself; a control that types nothing does not.
    auto* plain = new QWidget(&window);
    // Needed so plain can take focus; it types nothing, unlike a line edit.
    plain->setFocusPolicy(Qt::StrongFocus);
    QAction action(QStringLiteral("Open"), &window);
    // Shift+O occurs inside "LOCNO42", so the burst would trigger it if shortcuts saw held keys.
    action.setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_O));
    window.addAction(&action);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    // Shortcuts fire only in an active window, hence show, activate and wait before striking.
    window.show();
    QApplication::setActiveWindow(&window);
    plain->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    strike(QStringLiteral("LOCNO42\r"), 5, plain);
    EXPECT_EQ(scans, QStringList{QStringLiteral("LOCNO42")});
    EXPECT_EQ(triggered, 0);

    // Typed, the same key is the shortcut's.
    clock += 100;
    // At 120 ms the O is typing, so it reaches the shortcut.
    strike(QStringLiteral("O"), 120, plain);
    EXPECT_EQ(triggered, 1);
}

} // namespace
} // namespace ek
