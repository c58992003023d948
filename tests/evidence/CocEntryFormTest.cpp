/*
 * Drives the COC entry dialog headless against an SQLite evidence database, with a user logged in
 * and a ScriptedPrompter standing in for the user's answers to prompts. One test fills every
 * field, answers the archive question, and checks that the accepted CocEntry carries the typed
 * date and time, the login name, the location in capitals and the chosen event's flags. The other
 * presses Ok with no event chosen. It expects a refusal that names the field and leaves the dialog
 * open, and then expects a second Ok to succeed once an event is picked.
 */
#include "db/WdMSQuery.h"
#include "evidence/CocEntryForm.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

TEST(CocEntryForm, OkLeavesTheEntryWithTheEventsFlags)
{
    EvidenceDatabases data(Engine::SQLite);
    EvidenceModule m(data.connectionStrings());
    m.openReferenceData();
    // The login name given here is what the entry records as its person, which the check on
    // coc.person below relies on.
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    CocEntryForm form(m);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("COC Event"));
    EXPECT_EQ(form.dateEdit()->date(), QDate::currentDate());
    EXPECT_EQ(form.eventBox()->count(), 5); // an empty choice and the four events

    form.dateEdit()->setDate(QDate(2026, 4, 2));
    form.timeEdit()->setTime(QTime(14, 5));
    form.eventBox()->setCurrentText(QStringLiteral("DISPOSED"));
    form.locationEdit()->setText(QStringLiteral("bin 7"));
    form.sealBrokeBox()->setChecked(true);
    ScriptedPrompter prompts;
    // The expectation must be scripted before the click, because the archive question is asked
    // inside the Ok handler; answering Yes is what leaves coc.archive set.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Do you want to archive the item(s)?"));
    form.okButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const CocEntry& coc = form.coc();
    EXPECT_EQ(coc.date, QDate(2026, 4, 2));
    EXPECT_EQ(coc.time, QTime(14, 5));
    EXPECT_EQ(coc.person, QStringLiteral("JDOE"));
    EXPECT_EQ(coc.event, QStringLiteral("DISPOSED"));
    // The location was typed as "bin 7" and comes back as "BIN 7", so the form stores it in
    // capitals.
    EXPECT_EQ(coc.location, QStringLiteral("BIN 7"));
    EXPECT_TRUE(coc.sealBroken);
    // Sealed and custody are both clear for DISPOSED, while the RECEIVED case in the next test
    // leaves custody set.
    EXPECT_FALSE(coc.sealed);
    EXPECT_FALSE(coc.custody);
    EXPECT_TRUE(coc.archive);
}

TEST(CocEntryForm, OkWithoutAnEventIsRefusedNamingTheFieldAndTheDialogStaysOpen)
{
    EvidenceDatabases data(Engine::SQLite);
    EvidenceModule m(data.connectionStrings());
    m.openReferenceData();
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    CocEntryForm form(m);
    // The dialog is shown so that isVisible can tell whether the refused Ok closed it.
    form.show();
    ASSERT_EQ(form.eventBox()->currentText(), QString());
    form.locationEdit()->setText(QStringLiteral("BIN 7"));
    ScriptedPrompter prompts;
    prompts.expectInformation(QStringLiteral("EVENT cannot be blank."));
    form.okButton()->click();
    // scriptDone proves the information prompt was really raised, not merely that acceptance
    // failed.
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.coc().event, QString());

    // With the event chosen, the same Ok goes through.
    form.eventBox()->setCurrentText(QStringLiteral("RECEIVED"));
    form.okButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.coc().event, QStringLiteral("RECEIVED"));
    // The location entered before the refused Ok survives the refusal and reaches the accepted
    // entry.
    EXPECT_EQ(form.coc().location, QStringLiteral("BIN 7"));
    EXPECT_TRUE(form.coc().custody);
}
