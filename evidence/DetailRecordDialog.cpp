/*
 * Shows the detail report or receipt of an item in the print preview, and offers the dialog that
 * asks for it. printDetailReport reads the report under a busy cursor, warns when no item came
 * back, and otherwise hands the rows and texts to the report preview under a file name built from
 * the item number. The dialog shows the offense number read-only and lets the user widen the
 * report to every exhibit of that offense. Its accept builds the request and prints before the
 * dialog closes.
 */
#include "evidence/DetailRecordDialog.h"

#include "db/BusyCursor.h"
#include "db/Prompter.h"
#include "reports/ReportOutput.h"
#include "ui/CommandFailures.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ek {

void printDetailReport(EvidenceModule& module, const DetailReportRequest& request, QWidget* parent)
{
    runShowingRefusals([&] {
        DetailReport report;
        {
            // The busy cursor covers only the read; it is gone before the preview opens and waits
            // for the user.
            BusyCursor busy;
            report = readDetailReport(module, request, QDateTime::currentDateTime());
        }
        // A count of zero means the item is gone or the login may not see it.
        if (report.items == 0) {
            prompter().warning(QStringLiteral("Cannot find the record."));
            return;
        }
        // The name suggested for a saved PDF: with item number E12 it is "Detail E12.pdf", or
        // "Receipt E12.pdf" when the request names a custody entry.
        const QString name = request.receiptCocKey.isEmpty() ? QStringLiteral("Detail %1.pdf") : QStringLiteral("Receipt %1.pdf");
        reports::showReport(reports::detailReportLayout(report.texts), report.rows, parent, name.arg(request.evpNo));
    });
}

DetailRecordDialog::DetailRecordDialog(EvidenceModule& module, QString evpNo, const QString& offenseNo, QWidget* owner)
    : ThemeForm<QDialog>(owner), m_module(module), m_evpNo(std::move(evpNo))
{
    setObjectName(QStringLiteral("frmPrintDetailRecord"));
    setWindowTitle(QStringLiteral("Detail Record Report"));
    theme()->setRemembersGeometry(false);

    m_offense = new QLineEdit(offenseNo, this);
    m_offense->setObjectName(QStringLiteral("edtOffenseNo"));
    m_offense->setReadOnly(true);
    auto* caption = new QLabel(QStringLiteral("Offense #"), this);
    caption->setBuddy(m_offense);
    m_allExhibits = new QCheckBox(QStringLiteral("Print all exhibits for this offense #"), this);
    m_allExhibits->setObjectName(QStringLiteral("cbAllExhibits"));
    // Without an offense number there is no offense to print the exhibits of.
    m_allExhibits->setEnabled(!offenseNo.trimmed().isEmpty());
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(caption, 0, 0);
    grid->addWidget(m_offense, 0, 1);
    grid->addWidget(m_allExhibits, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    grid->addLayout(buttons, 2, 0, 1, 2);
    m_allExhibits->setFocus();
}

void DetailRecordDialog::accept()
{
    DetailReportRequest request;
    request.evpNo = m_evpNo;
    // receiptCocKey stays empty, so this dialog always asks for the detail report, never a
    // receipt.
    request.allExhibitsOfOffense = m_allExhibits->isChecked();
    printDetailReport(m_module, request, this);
    // Runs only after printDetailReport has returned, so the dialog closes once the preview has
    // closed or a failure has been shown.
    ThemeForm<QDialog>::accept();
}

} // namespace ek
