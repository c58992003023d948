/*
 * Builds the custody-event dialog, which works in two modes. With an entry row set by setEntryRow,
 * OK writes the fields into that row, and Cancel asks before dropping edits. Without a row, OK
 * builds a new CocEntry through the module's custody helper, asks about archiving when the event
 * offers it, and keeps the entry for coc(). The event choices are read from the module's event
 * table at construction, after a blank first choice that accept refuses. editCocEntryRow and
 * addCocToResultList are the two entry points; the second applies the entry to a whole property
 * dataset.
 */
#include "evidence/CocEntryForm.h"

#include "db/DataSet.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace ek {

namespace {

// Entered in upper case, at most as long as the column.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Upper-cases the text as it is typed and accepts any text; the length limit comes from
        // setMaxLength.
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

CocEntryForm::CocEntryForm(EvidenceModule& module, QWidget* parent) : ThemeForm<QDialog>(parent), m_module(module)
{
    setObjectName(QStringLiteral("COCEntryForm"));
    setWindowTitle(QStringLiteral("COC Event"));
    const QDateTime now = QDateTime::currentDateTime();
    m_date = new QDateEdit(now.date(), this);
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(now.time(), this);
    // The display shows no seconds, but the edit still holds the current seconds and milliseconds.
    m_time->setDisplayFormat(QStringLiteral("h:mm AP"));
    m_event = new QComboBox(this);
    // The blank first choice means no event is preselected; accept refuses it.
    m_event->addItem(QString());
    WdMSTable& events = module.tblEvpEvent();
    // An inactive table leaves only the blank choice, so OK cannot pass; fieldIndexOrThrow raises
    // if the EVENT column is missing.
    if (events.isActive())
        for (int row = 0; row < events.recordCount(); ++row)
            m_event->addItem(events.valueAt(row, events.fieldIndexOrThrow(QStringLiteral("EVENT"))).toString().trimmed());
    m_location = new QLineEdit(this);
    m_location->setMaxLength(25);
    m_location->setValidator(new UpperCaseValidator(m_location));
    m_sealed = new QCheckBox(QStringLiteral("SEALED"), this);
    m_sealBroke = new QCheckBox(QStringLiteral("SEALBROKE"), this);
    m_resealed = new QCheckBox(QStringLiteral("RESEALED"), this);
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("DATE"), m_date);
    form->addRow(QStringLiteral("TIME"), m_time);
    form->addRow(QStringLiteral("EVENT"), m_event);
    form->addRow(QStringLiteral("LOCATION"), m_location);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_sealed);
    layout->addWidget(m_sealBroke);
    layout->addWidget(m_resealed);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CocEntryForm::setEntryRow(DataSet* row)
{
    m_row = row;
    if (!row)
        return;
    // Only valid stored values replace the current date and time the edits start with.
    if (const QDateTime date = row->dateTime(QStringLiteral("date")); date.isValid())
        m_date->setDate(date.date());
    if (const QDateTime time = row->dateTime(QStringLiteral("time")); time.isValid())
        m_time->setTime(time.time());
    // The snapshot is taken after the row's date and time are shown, so reject compares against
    // what was loaded.
    m_initialValues = shownValues();
}

QStringList CocEntryForm::shownValues() const
{
    // Flags become "0" or "1" so the whole form compares as one string list.
    return {m_date->date().toString(Qt::ISODate), m_time->time().toString(Qt::ISODate), m_event->currentText(), m_location->text(),
            QString::number(m_sealed->isChecked()), QString::number(m_sealBroke->isChecked()), QString::number(m_resealed->isChecked())};
}

void CocEntryForm::reject()
{
    // Asks only in row mode and only when something changed; any answer but Yes keeps the dialog
    // open.
    if (m_row && shownValues() != m_initialValues
        && prompter().confirm(QStringLiteral("Discard the changes to this COC event?")) != PromptAnswer::Yes)
        return;
    QDialog::reject();
}

void CocEntryForm::accept()
{
    // An entry without its event would tell nothing of what happened to the items.
    if (m_event->currentText().trimmed().isEmpty()) {
        prompter().information(QStringLiteral("EVENT cannot be blank."));
        m_event->setFocus();
        return;
    }
    if (m_row) {
        const QTime time = m_time->time();
        m_row->setValue(QStringLiteral("date"), cocStoredDate(m_date->date()));
        // Example: 14:05:33.250 is stored as 14:05:33 on the base date, with milliseconds dropped.
        m_row->setValue(QStringLiteral("time"), cocStoredTime(QTime(time.hour(), time.minute(), time.second())));
        // In row mode both the event and the location are trimmed and upper-cased.
        m_row->setValue(QStringLiteral("event"), m_event->currentText().trimmed().toUpper());
        m_row->setValue(QStringLiteral("location"), m_location->text().trimmed().toUpper());
        m_row->setValue(QStringLiteral("sealed"), m_sealed->isChecked());
        m_row->setValue(QStringLiteral("sealbroke"), m_sealBroke->isChecked());
        m_row->setValue(QStringLiteral("resealed"), m_resealed->isChecked());
        QDialog::accept();
        return;
    }
    // Returns the entry with its flags and whether its event offers archiving.
    Custody::BulkEntry entry =
        m_module.custody().makeBulkEntry(m_date->date(), m_time->time(), m_event->currentText(), m_location->text().toUpper(),
                                         m_sealed->isChecked(), m_sealBroke->isChecked(), m_resealed->isChecked());
    if (entry.archiveOffered)
        entry.coc.archive = prompter().confirm(QStringLiteral("Do you want to archive the item(s)?")) == PromptAnswer::Yes;
    m_coc = entry.coc;
    QDialog::accept();
}

bool editCocEntryRow(EvidenceModule& module, DataSet& entry, QWidget* parent)
{
    CocEntryForm form(module, parent);
    // The row is set before exec so the form opens on its stored date and time.
    form.setEntryRow(&entry);
    return form.exec() == QDialog::Accepted;
}

bool addCocToResultList(EvidenceModule& module, DataSet& propertySet, QWidget* parent)
{
    CocEntry coc;
    {
        CocEntryForm form(module, parent);
        if (form.exec() != QDialog::Accepted)
            return false;
        coc = form.coc();
    }
    // The whole dataset gets the entry; the archive flag lets the summary mention archiving.
    prompter().information(bulkCocSummary(module.bulkAddCoc(propertySet, coc), coc.archive));
    return true;
}

} // namespace ek
