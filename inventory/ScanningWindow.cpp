/*
 * A modal dialog that holds an inventory's scanning lock, turns keystrokes into barcodes and
 * passes each one to an InventoryScanSession, then shows what the session returns. The lock and
 * the session are members built in that order, so the lock is taken before the session exists and
 * is released only after it is gone. Keys collect in m_barcode until Enter; processBarcode hands
 * the text on, and showOutcome fills the value labels, the status and the move button. Once fail
 * has run, m_failed makes every later key, scan and move do nothing while the window closes.
 */
#include "inventory/ScanningWindow.h"

#include "db/Error.h"
#include "db/Prompter.h"
#include "db/RecordLocks.h"
#include "db/UnexpectedError.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryWindows.h"
#include "ui/CommandFailures.h"
#include "ui/ScanSounds.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ek::inventory {

namespace {

// fail puts this text in front of every error message it shows or reports.
const QString scanModeEnded = QStringLiteral("The program will exit the BARCODE SCAN MODE due to the following error: ");

// These names are the keys of m_values; valueLabel files each label under one, and value and
// setValue look them up by the same name.
const QStringList locationFields{QStringLiteral("Barcode"), QStringLiteral("Building"), QStringLiteral("Room"),
                                 QStringLiteral("Subloc1"), QStringLiteral("Subloc2"), QStringLiteral("Subloc3")};
// clearItem walks this list, so an item field missing from it would keep its old text after the
// next scan.
const QStringList itemFields{QStringLiteral("Item Barcode"), QStringLiteral("Article"), QStringLiteral("Description"),
                             QStringLiteral("Serial"),       QStringLiteral("OAN"),     QStringLiteral("Model No"),
                             QStringLiteral("Brand")};

// Only the letters a to z: a scanner's barcode is plain ASCII, and the window shows what is processed.
QString upperCasedAscii(QString text)
{
    // Only a to z change, by the fixed distance between the two ASCII cases: "ab-1" becomes
    // "AB-1", while any other character, accented letters included, stays as it is.
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

} // namespace

// The window lives only inside the lambda, so the scanning lock it holds is released when exec
// returns and the window is destroyed.
void scanInventory(InventoryWindowsSetup& setup, QWidget* parent)
{
    // A constructor that raises, for an inventory already deleted or a failing database, never
    // shows a window; runShowingRefusals shows that error to the user.
    runShowingRefusals([&] {
        ScanningWindow window(setup, parent);
        window.exec();
    });
}

// Members are built in the header's order: m_lock takes the lock with the user's personnel number
// and this computer's name before m_session is built, so a refused lock stops construction before
// any scanning state exists.
ScanningWindow::ScanningWindow(InventoryWindowsSetup& setup, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_module(*setup.module), m_lock(m_module.dbEvidence(), m_module.selectedKey(), setup.perNo),
      m_session(m_module, m_module.selectedKey(), setup.perNo, setup.seesEveryAgency, setup.agencyAbbrev),
      m_sounds(new ScanSounds(this))
{
    setObjectName(QStringLiteral("frmBarcodeScan"));
    setWindowTitle(QStringLiteral("Scanning Barcode"));

    // Values stand out from their captions like a title bar, so they read from a step back.
    const auto valueLabel = [this](const QString& field) {
        // The label's parent is the window, so Qt deletes it; m_values keeps only a pointer to it.
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText); // scanned text and item data are never markup
        label->setAutoFillBackground(true);
        label->setMargin(2);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // a long barcode must not widen the window
        QPalette palette = label->palette();
        // The active Highlight colours are copied, so the values keep the same look when the
        // window is not active.
        palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::HighlightedText));
        label->setPalette(palette);
        m_values.insert(field, label);
        return label;
    };
    // Fields and captions are paired by index, so `captions` needs at least as many entries as
    // `fields`.
    const auto group = [&](const QString& title, const QStringList& fields, const QStringList& captions) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (qsizetype i = 0; i < fields.size(); ++i)
            form->addRow(captions[i], valueLabel(fields[i]));
        return box;
    };
    QGroupBox* location = group(QStringLiteral(" Current Location "), locationFields,
                                {QStringLiteral("Barcode:"), QStringLiteral("Building:"), QStringLiteral("Room:"),
                                 QStringLiteral("Subloc1"), QStringLiteral("Subloc2"), QStringLiteral("Subloc3")});
    QGroupBox* item = group(QStringLiteral(" Current Item "), itemFields,
                            {QStringLiteral("Barcode:"), QStringLiteral("Article:"), QStringLiteral("Description:"),
                             QStringLiteral("Serial:"), QStringLiteral("OAN:"), QStringLiteral("Model No:"), QStringLiteral("Brand:")});

    auto* statusBox = new QGroupBox(QStringLiteral(" Status "), this);
    m_status = new QLabel(statusBox);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    QFont large = m_status->font();
    // Twice the default size, bold, so the outcome can be read from a distance.
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    m_status->setFont(large);
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->addWidget(m_status);

    // Neither button takes the focus: every key must reach the window, which reads the barcodes.
    m_move = new QPushButton(QStringLiteral("Move current item to this location  (F5)"), this);
    m_move->setObjectName(QStringLiteral("btnMove"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    // With NoFocus and no auto-default, Enter from the scanner can never press a button by
    // accident.
    for (QPushButton* b : {m_move, m_close}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    // The move button stays hidden until an outcome reports canMove; moveCurrentItem also refuses
    // to act while it is hidden.
    m_move->hide();
    connect(m_move, &QPushButton::clicked, this, &ScanningWindow::moveCurrentItem);
    // Close only rejects the dialog; the lock goes when the window is destroyed.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* groups = new QHBoxLayout;
    groups->addWidget(location, 1);
    groups->addWidget(item, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_move, 1);
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(statusBox, 1);
    layout->addLayout(bottom);

    // The first status is green and plays no sound, since setStatus is called here rather than
    // tell.
    setStatus(QStringLiteral("Please scan location"), false);
    resize(760, 460);
}

// The members are destroyed in reverse order, so m_session goes before m_lock and the lock is
// released last.
ScanningWindow::~ScanningWindow() = default;

// An unknown field name gives an empty string, not an error.
QString ScanningWindow::value(const QString& field) const
{
    const QLabel* label = m_values.value(field);
    return label ? label->text() : QString();
}

// QDialog's own key handling is never called, so Enter cannot accept the dialog and Escape reaches
// the loop below.
void ScanningWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        moveCurrentItem();
        return;
    }
    // Typing and a scanner's keys are read alike, character by character: Enter (or a line feed)
    // ends a barcode, Escape closes, anything else (a backspace too) belongs to the barcode.
    for (const QChar c : event->text()) {
        // Checked for each character, because a single key event can carry several, and a scan
        // failing partway must drop the rest.
        if (m_failed)
            return;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // An Enter with nothing typed before it is ignored; the buffer is emptied before
            // processing, so a scan that fails leaves no text behind.
            if (!m_barcode.isEmpty())
                processBarcode(std::exchange(m_barcode, QString()));
        } else if (c == QChar(0x1B)) {
            reject();
            return;
        } else {
            m_barcode.append(c);
        }
    }
}

void ScanningWindow::processBarcode(const QString& barcode)
{
    // Guards direct calls as well as typed barcodes once a failure has ended scanning.
    if (m_failed)
        return;
    // Hidden before processing, so an exception leaves no move on offer for an earlier item.
    m_move->hide();
    try {
        // The session receives the barcode exactly as typed; only the text shown when nothing
        // matched is trimmed and upper-cased.
        showOutcome(m_session.process(barcode, QDateTime::currentDateTime()), upperCasedAscii(barcode.trimmed()));
    } catch (const std::exception& e) {
        fail(e);
    }
}

void ScanningWindow::moveCurrentItem()
{
    // F5 and the button both come here, so the hidden button is the single gate that shows whether
    // the last outcome allowed a move.
    if (m_failed || m_move->isHidden())
        return;
    try {
        // The WdDbLockError handler must come before the std::exception one, or a locked item
        // would end the whole scanning session.
        const ScanOutcome outcome = m_session.moveLastItem();
        tell(outcome.message, outcome.error);
        m_move->setVisible(outcome.canMove);
    } catch (const WdDbLockError& e) {
        // Someone is editing the item: the scanning goes on, and the move can be tried again.
        prompter().error(e.message());
    } catch (const std::exception& e) {
        fail(e);
    }
}

// Every outcome clears the item fields first: a location scan blanks the previous item, while an
// item scan leaves the current location shown.
void ScanningWindow::showOutcome(const ScanOutcome& outcome, const QString& barcode)
{
    clearItem();
    if (outcome.itemScan) {
        // When no item matched, only the scanned barcode is shown and the other item fields stay
        // blank.
        setValue(QStringLiteral("Item Barcode"), outcome.item ? outcome.item->barcode : barcode);
        if (const std::optional<ScannedItem>& i = outcome.item) {
            setValue(QStringLiteral("Article"), i->article);
            setValue(QStringLiteral("Description"), i->descript);
            setValue(QStringLiteral("Serial"), i->serNo);
            setValue(QStringLiteral("OAN"), i->oan);
            setValue(QStringLiteral("Model No"), i->modelNo);
            setValue(QStringLiteral("Brand"), i->brand);
        }
    } else {
        // A default ScannedLocation stands in when no location matched, so every location field is
        // overwritten and none keeps text from the previous location.
        const ScannedLocation none;
        const ScannedLocation& l = outcome.location ? *outcome.location : none;
        setValue(QStringLiteral("Barcode"), outcome.location ? outcome.location->barcode : barcode);
        setValue(QStringLiteral("Building"), l.building);
        setValue(QStringLiteral("Room"), l.room);
        setValue(QStringLiteral("Subloc1"), l.subLoc1);
        setValue(QStringLiteral("Subloc2"), l.subLoc2);
        setValue(QStringLiteral("Subloc3"), l.subLoc3);
    }
    tell(outcome.message, outcome.error);
    m_move->setVisible(outcome.canMove);
}

void ScanningWindow::setStatus(const QString& text, bool error)
{
    m_status->setText(text);
    QPalette palette = m_status->palette();
    // Red for an error, dark green (0, 128, 0) for success.
    palette.setColor(QPalette::WindowText, error ? QColor(Qt::red) : QColor(0, 128, 0));
    m_status->setPalette(palette);
}

void ScanningWindow::tell(const QString& text, bool error)
{
    setStatus(text, error);
    // Every scan or move gets exactly one sound, error or success, depending on the same flag as
    // the colour.
    if (error)
        m_sounds->error();
    else
        m_sounds->success();
}

// `field` must be one of the names valueLabel registered; any other name gives no label to set.
void ScanningWindow::setValue(const QString& field, const QString& text)
{
    m_values.value(field)->setText(text);
}

void ScanningWindow::clearItem()
{
    for (const QString& field : itemFields)
        setValue(field, {});
}

void ScanningWindow::fail(const std::exception& error)
{
    // Set first, so keys still queued and any further calls do nothing while the dialog closes.
    m_failed = true;
    m_barcode.clear();
    // The dialog is closed before the error is reported, so the message appears with the scanning
    // window already gone.
    reject();
    // The database's own failures keep their statement for the error report.
    if (const auto* db = dynamic_cast<const DbError*>(&error))
        reportUnexpectedError(DbError(scanModeEnded + db->message(), db->sql(), db->values()));
    else if (const auto* e = dynamic_cast<const Error*>(&error))
        prompter().error(scanModeEnded + e->message());
    else
        reportUnexpectedError(Error(scanModeEnded + QString::fromUtf8(error.what())));
}

} // namespace ek::inventory
