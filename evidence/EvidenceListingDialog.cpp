/*
 * Shows the Evidence Listing Options dialog and runs the listing report, both from that dialog and
 * for the main list's search. The constructor builds and lays out the fields, fills the location
 * list and wires the two officer boxes to each other. eventFilter prefills the offense number and
 * refreshes the articles on focus. On OK, readOptions turns the fields into ListingOptions, and
 * runEvidenceListing prepares and opens the module's listing query, shows the report and closes
 * the query again on every path.
 */
#include "evidence/EvidenceListingDialog.h"

#include "db/BusyCursor.h"
#include "db/DataSet.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceExport.h"
#include "evidence/EvidenceModule.h"
#include "evidence/PrintedBy.h"
#include "reports/ListingLayout.h"
#include "reports/ReportOutput.h"
#include "search/EvpSearchFrame.h"
#include "search/FilterDates.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "ui/CommandFailures.h"
#include "ui/UpperCaseValidator.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ek {

namespace {

const QString pdfSuggestion = QStringLiteral("Evidence Listing.pdf");

// Typed text never becomes a new entry (NoInsert); it only picks an existing row when editing
// ends.
LookupComboBox* newLookup(QWidget* parent, const char* name, int width)
{
    auto* box = new LookupComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(width);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // What was typed chooses the row it begins; an emptied box chooses nothing.
    QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, box, [box] { box->locateTyped(); });
    return box;
}

QComboBox* newChoice(QWidget* parent, const char* name, const QStringList& entries, int selected)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(entries);
    box->setCurrentIndex(selected);
    return box;
}

// The text of a lookup's chosen row; nothing when no row is chosen.
QString chosenText(const LookupComboBox* box)
{
    // Both a current index and a non-empty lookup value are needed, so text that matched no row
    // narrows nothing.
    return box->currentIndex() >= 0 && !box->lookupValue().isEmpty() ? box->currentText().trimmed() : QString();
}

} // namespace

QString noItemsToListText()
{
    return QStringLiteral("There are no items to list.");
}

EvidenceListingDialog::EvidenceListingDialog(EvidenceModule& module, EvidenceListingContext context, QWidget* owner)
    : ThemeForm<QDialog>(owner), m_module(module), m_context(std::move(context))
{
    setObjectName(QStringLiteral("frmEvidenceListingRpt"));
    setWindowTitle(QStringLiteral("Evidence Listing Options"));
    // Centred on its owner each time, wherever it was moved to last.
    theme()->setRemembersGeometry(false);

    m_location = newChoice(this, "cbLocation", {listing::allLocationsText()}, 0);
    // Index 1 (No) is the default, because readOptions includes archived items only at index 0.
    m_archived = newChoice(this, "cbArchived", {QStringLiteral("Yes"), QStringLiteral("No")}, 1);
    // The entries follow the order of ListingPropertyType, since readOptions casts the chosen
    // index straight to it.
    m_propertyType = newChoice(this, "cbPropertyType",
                               {listing::propertyTypeText(ListingPropertyType::All), listing::propertyTypeText(ListingPropertyType::Evidence),
                                listing::propertyTypeText(ListingPropertyType::FoundProperty)},
                               0);
    m_from = new OptionalDateEdit(this);
    m_from->setObjectName(QStringLiteral("dtFrom"));
    m_to = new OptionalDateEdit(this);
    m_to->setObjectName(QStringLiteral("dtTo"));

    m_article = newLookup(this, "cbArticle", 30);
    m_article->setLookup(&module.qryPropertyInUse(), QStringLiteral("UniqueKey"), {QStringLiteral("Description")});
    // Watched so that each focus-in refills the article list.
    m_article->installEventFilter(this);

    m_offenseDescription = newLookup(this, "cbOffenseDescription", 40);
    // The box shows the chosen code and its description, as items store their offense.
    m_offenseDescription->setLookup(&module.tblDISPCOD1(), QStringLiteral("CODE"), {QStringLiteral("CODE"), QStringLiteral("DESCRIPT")},
                                    {QStringLiteral("CODE"), QStringLiteral("DESCRIPT")});

    m_officerName = newLookup(this, "cbOfficerName", 25);
    m_officerCallNo = newLookup(this, "cbOfficerCallNo", 6);
    setUpOfficers();

    m_offenseNo = new QLineEdit(this);
    m_offenseNo->setObjectName(QStringLiteral("edOffenseNo"));
    m_offenseNo->setValidator(new UpperCaseValidator(m_offenseNo));
    // Watched so that eventFilter prefills the number on focus-in and clears it on focus-out.
    m_offenseNo->installEventFilter(this);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* dates = new QHBoxLayout;
    dates->addWidget(m_from);
    auto* toLabel = new QLabel(QStringLiteral("To"), this);
    toLabel->setBuddy(m_to);
    dates->addWidget(toLabel);
    dates->addWidget(m_to);
    dates->addStretch();
    auto* officer = new QHBoxLayout;
    officer->addWidget(m_officerName, 1);
    officer->addWidget(m_officerCallNo);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Location"), m_location);
    form->addRow(QStringLiteral("Include Archived Items"), m_archived);
    form->addRow(QStringLiteral("Property Type"), m_propertyType);
    form->addRow(QStringLiteral("From"), dates);
    form->addRow(QStringLiteral("Article"), m_article);
    form->addRow(QStringLiteral("Offense Description"), m_offenseDescription);
    form->addRow(QStringLiteral("Reporting Officer"), officer);
    form->addRow(QStringLiteral("Offense Number"), m_offenseNo);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // A fixed dialog: its size follows its fields.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Filled last, after the All Locations entry the location box was created with.
    fillLocations();
}

void EvidenceListingDialog::fillLocations()
{
    WdMSTable& locations = m_module.tblEvpLoc();
    if (!locations.isActive())
        locations.open();
    // The -1 keeps m_locNos parallel to the box's entries: entry 0 is All Locations and entry n is
    // the table's row n-1.
    m_locNos = {-1};
    const int locNo = locations.fieldIndexOrThrow(QStringLiteral("LOCNO"));
    const int building = locations.fieldIndexOrThrow(QStringLiteral("BUILDING"));
    const int room = locations.fieldIndexOrThrow(QStringLiteral("ROOM"));
    for (int row = 0; row < locations.recordCount(); ++row) {
        const QString number = locations.valueAt(row, locNo).toString().trimmed();
        // An entry reads as the number, two blanks, the building, a blank and the room, for
        // example 12, then two blanks, then the building and room.
        m_location->addItem(number + QStringLiteral("  ") + locations.valueAt(row, building).toString().trimmed() + QLatin1Char(' ')
                            + locations.valueAt(row, room).toString().trimmed());
        // A number that does not parse becomes 0.
        m_locNos << number.toLongLong();
    }
}

void EvidenceListingDialog::setUpOfficers()
{
    WdMSQuery* employees = m_context.employees;
    // Without an employee list both officer boxes are disabled, and readOptions skips disabled
    // boxes when matching typed text.
    if (!employees) {
        m_officerName->setEnabled(false);
        m_officerCallNo->setEnabled(false);
        return;
    }
    if (!employees->isActive())
        employees->open();
    // Both boxes are keyed by the personnel number, so that either one's choice is the other's.
    m_officerName->setLookup(employees, QStringLiteral("PERNO"), {QStringLiteral("NAME")},
                             {QStringLiteral("NAME"), QStringLiteral("CALLNO"), QStringLiteral("PERNO")});
    m_officerCallNo->setLookup(employees, QStringLiteral("PERNO"), {QStringLiteral("CALLNOTRIM")},
                               {QStringLiteral("CALLNO"), QStringLiteral("NAME"), QStringLiteral("PERNO")});
    // Each list drops down in its own order.
    m_officerName->beforeDropDown = [employees] { sqlroutines::setOrderByIfChangedSingle(*employees, QStringLiteral("NAME")); };
    m_officerCallNo->beforeDropDown = [employees] { sqlroutines::setOrderByIfChangedSingle(*employees, QStringLiteral("CALLNO")); };
    // Choosing a name sets the call-number box to the same personnel number, and the reverse, so
    // both boxes name one officer.
    connect(m_officerName, &LookupComboBox::valueChosen, this,
            [this] { m_officerCallNo->setLookupValue(m_officerName->lookupValue()); });
    connect(m_officerCallNo, &LookupComboBox::valueChosen, this,
            [this] { m_officerName->setLookupValue(m_officerCallNo->lookupValue()); });
}

QString EvidenceListingDialog::agencyAbbrev() const
{
    // The context's function is used when set; otherwise the module's login agency is used.
    return m_context.agencyAbbrev ? m_context.agencyAbbrev() : m_module.agencyAbbrev();
}

bool EvidenceListingDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool entering = event->type() == QEvent::FocusIn;
    const bool leaving = event->type() == QEvent::FocusOut;
    if (watched == m_offenseNo) {
        if (entering)
            EvpSearchFrame::prefillReportNumber(m_offenseNo, QStringLiteral("OFF"), agencyAbbrev());
        else if (leaving)
            EvpSearchFrame::clearEmptyReportNumber(m_offenseNo);
    } else if (watched == m_article && entering && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // The articles in use change as items are entered elsewhere.
        m_article->lookupTable()->close();
        // The refill runs on focus-in from anything but a popup, so focus coming back from the
        // box's own drop-down leaves the list as it is.
        m_article->refill();
    }
    // Events are only observed here; every event is passed on to the base class's filter, and its
    // result is returned.
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

// First, any enabled lookup whose text differs from its chosen entry's text, or that has text with
// no entry chosen, is matched again before being read.
bool EvidenceListingDialog::readOptions(ListingOptions& options)
{
    // What was typed last counts, even when its field has not been left yet.
    for (LookupComboBox* box : {m_article, m_offenseDescription, m_officerName, m_officerCallNo})
        if (box->isEnabled() && box->currentText() != (box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString()))
            box->locateTyped();
    EvpSearchFrame::clearEmptyReportNumber(m_offenseNo);

    // An empty edit yields an invalid date, which narrows nothing and is accepted. Text that is
    // not a date shows a warning, returns focus to the edit and stops the read.
    const auto readDate = [this](OptionalDateEdit* edit, const QString& caption, QDate& date) {
        date = edit->date();
        if (edit->isEmpty() || date.isValid())
            return true;
        prompter().warning(QStringLiteral("The %1 date '%2' is not a date. Type a date such as %3.")
                               .arg(caption, edit->text().trimmed(), filterdates::typedDateExamples()));
        edit->setFocus();
        return false;
    };
    ListingOptions o;
    if (!readDate(m_from, QStringLiteral("From"), o.enteredFrom) || !readDate(m_to, QStringLiteral("To"), o.enteredTo))
        return false;
    // From may equal To, which lists one whole day.
    if (o.enteredFrom.isValid() && o.enteredTo.isValid() && o.enteredFrom > o.enteredTo) {
        prompter().warning(QStringLiteral("The From date is after the To date."));
        m_from->setFocus();
        return false;
    }
    const int location = m_location->currentIndex();
    // Index 0 (All Locations), and any index outside m_locNos such as -1, leave locNo unset.
    if (location > 0 && location < m_locNos.size())
        o.locNo = m_locNos[location];
    o.includeArchived = m_archived->currentIndex() == 0;
    // qMax maps an unselected box (-1) to All.
    o.propertyType = static_cast<ListingPropertyType>(qMax(0, m_propertyType->currentIndex()));
    o.article = chosenText(m_article);
    o.offenseDescription = chosenText(m_offenseDescription);
    o.officerCallNo = chosenText(m_officerCallNo);
    o.officerName = chosenText(m_officerName);
    o.offenseNo = m_offenseNo->text().trimmed();
    // The caller's options are written only once every field has been read, so a failed read
    // leaves them as they were.
    options = o;
    return true;
}

void EvidenceListingDialog::accept()
{
    ListingOptions options;
    if (!readOptions(options))
        return;
    // runEvidenceListing returns true only after showReport, and only then does QDialog::accept
    // close the dialog.
    const bool shown = runEvidenceListing(
        m_module, [this, &options] { listing::prepare(m_module, options); }, listing::criteriaLines(options), this);
    if (shown)
        QDialog::accept();
}

bool runEvidenceListing(EvidenceModule& module, const std::function<void()>& prepare, const QStringList& criteriaLines,
                        QWidget* parent)
{
    WdMSQuery& query = module.qryEvidenceListingRpt();
    bool shown = false;
    runShowingRefusals([&] {
        try {
            {
                // The busy cursor covers only preparing and opening, so it is gone before any
                // message or the report appears.
                BusyCursor busy;
                prepare();
                query.open();
            }
            // An empty result closes the query and only informs the user; shown stays false.
            if (query.isEmpty()) {
                query.close();
                prompter().information(noItemsToListText());
                return;
            }
            // The rows read the open query, so the query is closed only after showReport returns.
            ListingRows rows(query);
            const reports::ReportLayout layout =
                reports::evidenceListingLayout(criteriaLines, printedByText(module, QDateTime::currentDateTime()));
            reports::showReport(layout, rows, parent, pdfSuggestion);
            shown = true;
            query.close();
        } catch (const Error& e) {
            // The listing could not be read (or the statement not be set up): the user may try again.
            query.close();
            prompter().error(e.message());
        } catch (...) {
            // Anything other than Error still closes the query and then propagates to
            // runShowingRefusals.
            query.close();
            throw;
        }
    });
    return shown;
}

void showEvidenceListing(EvidenceModule& module, const EvidenceListingContext& context, QWidget* parent)
{
    runShowingRefusals([&] {
        // The dialog lives on the stack for the modal exec and is destroyed when exec ends.
        EvidenceListingDialog dialog(module, context, parent);
        dialog.exec();
    });
}

void printListingForAllSearchResults(EvidenceModule& module, QWidget* parent)
{
    // The result goes unused here, since no dialog waits for it.
    runEvidenceListing(
        module, [&module] { prepareListingForAllSearchResults(module); }, listing::allSearchResultsCriteriaLines(), parent);
}

} // namespace ek
