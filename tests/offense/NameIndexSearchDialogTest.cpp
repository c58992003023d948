// The person search dialog and the name-index link, driven headless with real key presses and clicks.
#include "db/WdMSQuery.h"
#include "offense/NameIndexModule.h"
#include "offense/NameIndexSearchDialog.h"
#include "tests/offense/NameIndexFixture.h"
#include "tests/ui/UiTestSupport.h"

#include "tests/support/ModalDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

using namespace ek;
using namespace ek::test;

namespace {

using Field = NameIndexSearchDialog::Field;

// Hands act to whenModalOpens for the next NameIndexSearchDialog shown modally, so a test can
// drive the dialog that masterNameIndexLink opens. It has to be called before that call, and each
// act below ends by choosing a person or dismissing the dialog.
void whenSearchOpens(std::function<void(NameIndexSearchDialog&)> act)
{
    whenModalOpens<NameIndexSearchDialog>("person search", std::move(act));
}

// Reads column 0, the MNI Number column by the header titles checked below, row by row in display
// order, so the tests compare the order of results as well as which persons are in them.
QStringList gridNumbers(const NameIndexSearchDialog& dialog)
{
    QStringList numbers;
    const QAbstractItemModel* model = dialog.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        numbers << model->index(row, 0).data().toString();
    return numbers;
}

// Types into a search field as the user does and waits for the search to catch up.
void type(NameIndexSearchDialog& dialog, Field field, const QString& text)
{
    // keyClicks sends one key event per character, as typing does; the dialog itself only searches
    // after a pause, so runSearch is called at once to let the next assertion see the narrowed
    // grid without waiting.
    QTest::keyClicks(dialog.searchEdit(field), text);
    dialog.runSearch();
}

class NameIndexDialogTest : public NameIndexEngineTest
{
protected:
    // setRunner is called on the class, so a runner set by a test would still be in place for
    // later tests; resetting it here makes masterNameIndexLink open the real dialog again.
    void TearDown() override
    {
        NameIndexSearchDialog::setRunner({});
        NameIndexEngineTest::TearDown();
    }

    // An empty number opens an empty search; a number opens that person read-only, as
    // ALinkedPersonOpensReadOnly checks.
    std::unique_ptr<NameIndexSearchDialog> open(const QString& mniNo = {})
    {
        auto dialog = std::make_unique<NameIndexSearchDialog>(*module);
        dialog->setUp(mniNo);
        dialog->show();
        // Focus and key presses only reach an active window, so the hasFocus and keyClick checks
        // depend on this activation and the wait after it.
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    TemporaryGeometryStore geometry;
};

} // namespace

TEST_P(NameIndexDialogTest, EachFieldNarrowsTheGridAsTheUserTypes)
{
    const auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Master Name Index"));
    // Focus starts on the last name, so typing can begin without a click.
    EXPECT_TRUE(dialog->searchEdit(Field::LastName)->hasFocus());
    // With no field filled in, the grid shows every person in the fixture.
    EXPECT_EQ(dialog->grid()->model()->rowCount(), NameIndexDatabase::persons);
    QStringList titles;
    for (int c = 0; c < dialog->grid()->model()->columnCount(); ++c)
        titles << dialog->grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"MNI Number", "Last Name", "First Name", "Middle Name", "Title", "Date of Birth",
                                   "Race", "Sex"}));

    type(*dialog, Field::LastName, QStringLiteral("sm"));
    // Lower-case input is shown in upper case.
    EXPECT_EQ(dialog->searchEdit(Field::LastName)->text(), QStringLiteral("SM"));
    // The rows are not in number order; they come in the order the search sorts them, so changing
    // that order changes this expectation.
    EXPECT_EQ(gridNumbers(*dialog), (QStringList{"M101", "M100", "M102"}));
    type(*dialog, Field::FirstName, QStringLiteral("jo"));
    // Filled-in fields combine: "SM" plus "JO" leaves only M100.
    EXPECT_EQ(gridNumbers(*dialog), QStringList{"M100"});
    EXPECT_EQ(dialog->grid()->model()->index(0, 5).data().toString(), QStringLiteral("05/01/1980"));

    // Clearing without runSearch is enough, because the next type call searches with whatever the
    // fields hold then.
    dialog->searchEdit(Field::LastName)->clear();
    dialog->searchEdit(Field::FirstName)->clear();
    type(*dialog, Field::BirthDate, QStringLiteral("05/01/1980"));
    EXPECT_EQ(gridNumbers(*dialog), (QStringList{"M100", "M102"}));
    dialog->searchEdit(Field::BirthDate)->clear();
    // "A_" does not match as a pattern: the underscore is compared literally, so only A_1 is
    // found.
    type(*dialog, Field::MniNo, QStringLiteral("a_"));
    EXPECT_EQ(gridNumbers(*dialog), QStringList{"A_1"}) << "a typed underscore matches only itself";
    EXPECT_TRUE(dialog->messageLabel()->text().isEmpty());
}

TEST_P(NameIndexDialogTest, TypingSearchesAfterAPause)
{
    const auto dialog = open();
    QTest::keyClicks(dialog->searchEdit(Field::LastName), QStringLiteral("o'b"));
    // Right after the keys the grid has not changed yet, which shows the search does not run on
    // each key.
    EXPECT_NE(gridNumbers(*dialog), QStringList{"M200"}) << "no search on every key";
    // qWaitFor keeps processing events until the delayed search has run or its default timeout
    // expires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gridNumbers(*dialog) == QStringList{"M200"}; }));
}

TEST_P(NameIndexDialogTest, HostileOrUnfinishedTextGivesAMessageOrNoRowsNeverAnSqlError)
{
    const auto dialog = open();
    const struct
    {
        const char* label;
        Field field;
        QString text;
        const char* message; // nullptr: the search runs and finds nobody
    } cases[] = {
        {"quotes", Field::LastName, QStringLiteral("X'; DROP TABLE MNI; --"), nullptr},
        {"percent", Field::LastName, QStringLiteral("%"), nullptr},
        {"underscore", Field::FirstName, QStringLiteral("_"), nullptr},
        {"control character", Field::LastName, QStringLiteral("SM") + QChar(7), "The value of Last Name contains a control character."},
        {"5,000 characters, cut to the field", Field::LastName, QString(5000, QLatin1Char('Z')), nullptr},
        {"unfinished date", Field::BirthDate, QStringLiteral("05/01/19"), "Type the date of birth as mm/dd/yyyy."},
        {"no date", Field::BirthDate, QStringLiteral("13/45/1980"), "Type the date of birth as mm/dd/yyyy."},
    };
    // Every case must end with an empty grid. A case either gets its own message or, when message
    // is nullptr, the generic "No person matches" text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing all four fields makes each case search only its own text, with nothing left
        // from the case before.
        for (Field f : {Field::LastName, Field::FirstName, Field::BirthDate, Field::MniNo})
            dialog->searchEdit(f)->clear();
        // Pasted text reaches the field without a key press.
        dialog->searchEdit(c.field)->setText(c.text);
        dialog->runSearch();
        EXPECT_EQ(dialog->grid()->model()->rowCount(), 0);
        EXPECT_EQ(dialog->messageLabel()->text(),
                  c.message ? QString::fromLatin1(c.message) : QStringLiteral("No person matches the search."));
        // OK stays disabled whenever no row is found, so none of these inputs can choose anyone.
        EXPECT_FALSE(dialog->okButton()->isEnabled());
    }
    // The person count is unchanged, which shows the quoted text was searched for and never run as
    // SQL.
    EXPECT_EQ(data->personCount(), NameIndexDatabase::persons);
}

TEST_P(NameIndexDialogTest, EnterOkAndDoubleClickChooseCancelAndEscapeChooseNobody)
{
    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        // "smy" leaves only M102, so Return chooses it; masterNameIndexLink with an empty number
        // opens the search and returns the number chosen.
        type(dialog, Field::LastName, QStringLiteral("smy"));
        QTest::keyClick(dialog.searchEdit(Field::LastName), Qt::Key_Return);
    });
    EXPECT_EQ(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), QStringLiteral("M102"));

    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        type(dialog, Field::LastName, QStringLiteral("smith"));
        const QTableView* grid = dialog.grid();
        // Row 1 of the "smith" results is M100. The single click selects the row and the double
        // click chooses it.
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_EQ(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), QStringLiteral("M100"));

    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        // "%" is literal too, so "A%" finds only A%1, and OK chooses that one row.
        type(dialog, Field::MniNo, QStringLiteral("A%"));
        dialog.okButton()->click();
    });
    EXPECT_EQ(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), QStringLiteral("A%1"));

    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        type(dialog, Field::LastName, QStringLiteral("smith"));
        dialog.cancelButton()->click();
    });
    // Cancel, like Escape below, makes the link return an empty string.
    EXPECT_EQ(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), QString());

    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        type(dialog, Field::LastName, QStringLiteral("smith"));
        QTest::keyClick(dialog.searchEdit(Field::LastName), Qt::Key_Escape);
    });
    EXPECT_EQ(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), QString());
}

TEST_P(NameIndexDialogTest, EnterOnNoRowsOrBeforeTheSearchCaughtUpKeepsTheSearchOpen)
{
    const auto dialog = open();
    type(*dialog, Field::LastName, QStringLiteral("nobody"));
    // Return with no rows leaves the dialog open.
    QTest::keyClick(dialog->searchEdit(Field::LastName), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());

    dialog->searchEdit(Field::LastName)->clear();
    // keyClicks without runSearch leaves the delayed search pending, so the Return that follows
    // arrives before the grid has caught up.
    QTest::keyClicks(dialog->searchEdit(Field::LastName), QStringLiteral("smy"));
    QTest::keyClick(dialog->searchEdit(Field::LastName), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "the rows just found are shown before anyone is chosen";
    EXPECT_EQ(gridNumbers(*dialog), QStringList{"M102"});
    // Now that the row is shown, a second Return chooses it and closes the dialog.
    QTest::keyClick(dialog->searchEdit(Field::LastName), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->chosenMniNo(), QStringLiteral("M102"));
}

TEST_P(NameIndexDialogTest, ALinkedPersonOpensReadOnly)
{
    {
        // Given a number, the dialog opens view-only: all four search fields are disabled and the
        // grid holds just that person.
        const auto dialog = open(QStringLiteral("A_1"));
        EXPECT_TRUE(dialog->isViewOnly());
        for (Field f : {Field::LastName, Field::FirstName, Field::BirthDate, Field::MniNo})
            EXPECT_FALSE(dialog->searchEdit(f)->isEnabled());
        EXPECT_EQ(dialog->searchEdit(Field::MniNo)->text(), QStringLiteral("A_1"));
        // "A_1" is not treated as a pattern; only the exact number matches.
        EXPECT_EQ(gridNumbers(*dialog), QStringList{"A_1"}) << "the number is compared whole";
        EXPECT_FALSE(dialog->cancelButton()->isVisible());
        EXPECT_TRUE(dialog->okButton()->isEnabled());
    }
    {
        const auto dialog = open(QStringLiteral("A%"));
        EXPECT_EQ(gridNumbers(*dialog), QStringList{});
        // A number nobody has gives an empty grid with this message, yet OK stays usable so the
        // view can still be closed.
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("The name index has no person with the MNI number A%."));
        dialog->okButton()->click();
        EXPECT_FALSE(dialog->isVisible()) << "OK closes the view even without a person";
    }
    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        EXPECT_TRUE(dialog.isViewOnly());
        // In the view-only dialog Return on the grid closes it, and the link returns the number it
        // was given.
        QTest::keyClick(dialog.grid(), Qt::Key_Return);
    });
    EXPECT_EQ(masterNameIndexLink(*module, QStringLiteral("M100"), QStringLiteral("ADMIN"), QStringLiteral("Evidence")),
              QStringLiteral("M100"));
}

TEST_P(NameIndexDialogTest, OnlyOneLinkRunsAtATimeAndAFailureFreesIt)
{
    QStringList seen;
    QString inner = QStringLiteral("not called");
    // The runner stands in for the dialog. It records the number it receives and calls the link
    // again from inside itself, to check that nested calls are refused.
    NameIndexSearchDialog::setRunner([&](NameIndexModule& m, const QString& mniNo) {
        seen << mniNo;
        inner = masterNameIndexLink(m, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence"));
        return QStringLiteral("M100");
    });
    // The spaces around " M101 " are trimmed before the runner sees the number, and the link
    // returns whatever the runner returns.
    EXPECT_EQ(masterNameIndexLink(*module, QStringLiteral(" M101 "), QStringLiteral("ADMIN"), QStringLiteral("Evidence")),
              QStringLiteral("M100"));
    EXPECT_EQ(seen, QStringList{"M101"}) << "the second call never reached the search";
    // The nested call got an empty string without reaching the runner.
    EXPECT_EQ(inner, QString());

    NameIndexSearchDialog::setRunner([](NameIndexModule&, const QString&) -> QString {
        throw std::runtime_error("the index is unreachable");
    });
    // The runner's exception reaches the caller unchanged.
    EXPECT_THROW(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), std::runtime_error);
    NameIndexSearchDialog::setRunner([](NameIndexModule&, const QString&) { return QStringLiteral("M102"); });
    // The call after the throw runs the runner again, which shows the failure released the
    // one-at-a-time hold.
    EXPECT_EQ(masterNameIndexLink(*module, {}, QStringLiteral("ADMIN"), QStringLiteral("Evidence")), QStringLiteral("M102"));
}

INSTANTIATE_TEST_SUITE_P(Engines, NameIndexDialogTest, ::testing::ValuesIn(allEngines()), engineParamName);
