/*
 * Builds the location chooser and enforces its OK rules. The constructor puts an editable lookup
 * box over the module's location lookup query, keyed by LOCNO and showing Description. showEvent
 * records the location selected when the dialog first appears. accept resolves the typed text,
 * checks the choice against that recorded location and asks for confirmation.
 * selectNewStorageLocation sets the item count and starting location before exec, so that starting
 * location is the one refused as unchanged.
 */
#include "evidence/StorageLocationDialog.h"

#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "search/EvpSearchFrame.h"
#include "search/LookupComboBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ek {

StorageLocationDialog::StorageLocationDialog(EvidenceModule& module, QWidget* owner) : ThemeForm<QDialog>(owner)
{
    setObjectName(QStringLiteral("frmUpdateStorageLocation"));
    setWindowTitle(QStringLiteral("Update Storage Location"));
    // Centred on its owner each time, wherever it was moved to last.
    theme()->setRemembersGeometry(false);

    m_location = new LookupComboBox(this);
    m_location->setObjectName(QStringLiteral("cbLocation"));
    m_location->setEditable(true);
    // Typed text that matches no location is never added as an entry, so it leaves no current
    // index and locNo reads -1.
    m_location->setInsertPolicy(QComboBox::NoInsert);
    m_location->setMinimumContentsLength(40);
    m_location->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_location->setLookup(&module.qryEvpLocLookup(), QStringLiteral("LOCNO"), {QStringLiteral("Description")});
    // A location barcode, typed or scanned, selects its location; other text searches the list.
    m_location->onLocate = &EvpSearchFrame::locateStorageLocation;
    // Typed or scanned text is resolved when editing finishes (Enter or leaving the box), not only
    // when OK is pressed.
    connect(m_location->lineEdit(), &QLineEdit::editingFinished, m_location, [this] { m_location->locateTyped(); });
    auto* label = new QLabel(QStringLiteral("Storage Location"), this);
    label->setBuddy(m_location);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_location);
    layout->addStretch();
    layout->addLayout(buttons);
    setLocNo(-1);
}

qint64 StorageLocationDialog::locNo() const
{
    bool isNumber = false;
    const qint64 number = m_location->lookupValue().trimmed().toLongLong(&isNumber);
    // Both must hold: the lookup value parses as a number and an entry is selected; for example a
    // lookup value of "12" with current index -1 gives -1.
    return isNumber && m_location->currentIndex() >= 0 ? number : -1;
}

void StorageLocationDialog::setLocNo(qint64 locNo)
{
    // A negative number clears the lookup value, which locNo then reads back as -1.
    m_location->setLookupValue(locNo < 0 ? QString() : QString::number(locNo));
}

void StorageLocationDialog::showEvent(QShowEvent* event)
{
    // Only the first show records the starting location and selects the text, so a later show
    // keeps the first value.
    if (!m_shown) {
        m_shown = true;
        // The caller's setLocNo must come before the dialog is shown; selectNewStorageLocation
        // does this, so this records defaultLocNo.
        m_shownLocNo = locNo();
        m_location->setFocus();
        m_location->lineEdit()->selectAll();
    }
    ThemeForm<QDialog>::showEvent(event);
}

void StorageLocationDialog::refuse(const QString& text)
{
    prompter().warning(text);
    // The dialog stays open with focus back on the box, so the user can correct the choice.
    m_location->setFocus();
}

void StorageLocationDialog::accept()
{
    // What was typed last counts, even when the box has not been left yet.
    m_location->locateTyped();
    const qint64 chosen = locNo();
    if (chosen < 0) {
        refuse(QStringLiteral("No storage location selected."));
        return;
    }
    const QString description = m_location->currentText().trimmed();
    if (chosen == m_shownLocNo) {
        refuse(QStringLiteral("Storage location is already set to %1.").arg(description));
        return;
    }
    // A count of 1 gets the singular question; any other count, 0 included, gets the plural
    // wording with the number.
    const QString question = m_propertyItemCount == 1
                                 ? QStringLiteral("Update storage location to %1?").arg(description)
                                 : QStringLiteral("Update storage location of the %1 selected property items to %2?")
                                       .arg(m_propertyItemCount)
                                       .arg(description);
    // Declining keeps the dialog open for another choice instead of closing it.
    if (prompter().confirm(question) != PromptAnswer::Yes) {
        m_location->setFocus();
        return;
    }
    QDialog::accept();
}

qint64 selectNewStorageLocation(EvidenceModule& module, QWidget* owner, int itemCount, qint64 defaultLocNo)
{
    StorageLocationDialog dialog(module, owner);
    dialog.setPropertyItemCount(itemCount);
    dialog.setLocNo(defaultLocNo);
    // The number is read after exec, while the dialog still exists; any way of closing other than
    // OK gives -1.
    return dialog.exec() == QDialog::Accepted ? dialog.locNo() : -1;
}

} // namespace ek
