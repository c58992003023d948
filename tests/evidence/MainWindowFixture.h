#pragma once

#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceMainWindow.h"
#include "evidence/EvidenceModule.h"
#include "inventory/InventoryModule.h"
#include "search/EvpSearchFrame.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/Printers.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/InputBoxGeneric.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

// Logins of the access suite: one with full access to the module, one that may only use it.
inline const QString fullAccessUser = QStringLiteral("EVIDTECH");
inline const QString runOnlyUser = QStringLiteral("OFFICER");

// One item of the room, as the main list shows it.
struct RoomItem
{
    QString evpNo;
    bool evidence = true;
    bool custody = false;
    bool archive = false;
    bool preventArchive = false;
    QString offenseNo = QStringLiteral("SO26OFF000001");
    QString brand;
};

// The evidence databases, a user directory to log in against, and the main window over them. The
// answers to the window's input boxes come from `inputAnswers`, in order.
class MainWindowFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        InputBoxGeneric::setRunner([this](const InputBoxRequest& request) {
            inputRequests.push_back(request);
            if (inputAnswers.empty()) {
                ADD_FAILURE() << "unexpected input box " << request.caption.toStdString();
                return InputBoxResult{};
            }
            InputBoxResult answer = inputAnswers.front();
            inputAnswers.pop_front();
            return answer;
        });
    }

    void TearDown() override
    {
        window.reset();
        inventoryModule.reset();
        module.reset();
        rights.reset();
        access.reset();
        suite.reset();
        InputBoxGeneric::setRunner({});
    }

    void addItem(const RoomItem& item)
    {
        data->evidence().exec(
            QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, BRAND) "
                           "VALUES (:K, :N, :O, :E, :C, :A, :P, :B)"),
            {{"K", newUniqueKey()}, {"N", item.evpNo}, {"O", item.offenseNo}, {"E", item.evidence ? 1 : 0},
             {"C", item.custody ? 1 : 0}, {"A", item.archive ? 1 : 0}, {"P", item.preventArchive ? 1 : 0},
             {"B", item.brand}});
    }

    static QString number(int i) { return QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0')); }

    // Logs `login` in and starts the window; false when the window refused to start. `moduleMade` sees
    // the evidence module before the window is built.
    bool openWindow(const QString& login = fullAccessUser, const std::function<void(EvidenceModule&)>& moduleMade = {})
    {
        // One suite at a time: a suite going away takes its configuration file with it.
        window.reset();
        inventoryModule.reset();
        module.reset();
        rights.reset();
        access.reset();
        suite.reset();
        suite = std::make_unique<AccessSuite>(GetParam());
        ScriptedAccessDialogs dialogs;
        dialogs.expectLogin(login, suitePassword());
        access = std::make_unique<AccessModule>();
        rights = std::make_unique<EvidenceRights>(*access);
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        if (moduleMade)
            moduleMade(*module);
        module->applyLogin(login, QStringLiteral("SO"));
        EvidenceMainWindowContext context;
        context.evidence = module.get();
        context.rights = rights.get();
        context.version = QStringLiteral("1.2.3");
        if (withInventory) {
            inventoryModule = std::make_unique<inventory::InventoryModule>(module->dbEvidence());
            context.inventory = inventoryModule.get();
            context.access = access.get();
        }
        window = std::make_unique<EvidenceMainWindow>(context);
        return window->start();
    }

    // Searches with empty fields: every item the filter lets through. The window then updates its
    // commands, as it does before the user can act.
    void searchAll()
    {
        window->searchFrame()->search();
        QApplication::processEvents();
    }

    WdMSQuery& list() { return module->tblEvpPrp(); }

    bool moveTo(const QString& evpNo)
    {
        return list().locate(QStringLiteral("EVPNO"), evpNo);
    }

    QStringList listedNumbers()
    {
        QStringList numbers;
        const int field = list().fieldIndex(QStringLiteral("EVPNO"));
        for (int row = 0; row < list().recordCount(); ++row)
            numbers << list().valueAt(row, field).toString().trimmed();
        numbers.sort();
        return numbers;
    }

    // Another workstation holding the item's record lock while it lives.
    std::unique_ptr<WdMSQuery> holdElsewhere(const QString& evpNo)
    {
        other = data->dbs.connect(QStringLiteral("Evidence"));
        auto held = std::make_unique<WdMSQuery>(other.get(), QStringList{QStringLiteral("SELECT * FROM EVP_PRP WHERE EVPNO = '") + evpNo + QStringLiteral("'")});
        held->open();
        held->edit();
        return held;
    }

    static InputBoxResult typed(const QString& text)
    {
        InputBoxResult r;
        r.accepted = true;
        r.text = InputBoxGeneric::fitted(text, 15, QStringLiteral("U"));
        return r;
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<AccessSuite> suite;
    std::unique_ptr<AccessModule> access;
    std::unique_ptr<EvidenceRights> rights;
    std::unique_ptr<EvidenceModule> module;
    // With the inventory module, as the program has it.
    bool withInventory = false;
    std::unique_ptr<inventory::InventoryModule> inventoryModule;
    std::unique_ptr<EvidenceMainWindow> window;
    std::unique_ptr<WdSqlDatabase> other;
    std::deque<InputBoxResult> inputAnswers;
    std::vector<InputBoxRequest> inputRequests;
};

} // namespace ek::test
