/*
 * Evidence search frame: builds six tabs of fields, binds each field to the filter of the same
 * field text from the evpsearch table, and keeps the filters in step as the user edits. The
 * constructor's order matters: the pages must exist before createFilters binds them, and the field
 * events are wired only after the bindings are made. An event filter handles focus on the
 * report-number and exhibit-number edits, opens and closes the article table, and prepares the
 * employee list. searchForEvpNumber and searchForLocationNumber use directSearch, which limits the
 * search to one tab and one value and reports whether rows were found.
 */
#include "search/EvpSearchFrame.h"

#include "db/Barcodes.h"
#include "db/ReportNumbers.h"
#include "db/SqlRoutines.h"
#include "db/TextRoutines.h"
#include "db/WdMSQuery.h"
#include "search/BaseDateRangeFilter.h"
#include "search/EvpSearchDefinition.h"
#include "search/FilterControls.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "search/StringFilter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDate>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace ek {
namespace {

QLineEdit* newEdit(QWidget* page)
{
    auto* edit = new QLineEdit(page);
    edit->setClearButtonEnabled(false);
    return edit;
}

// Editable lists let the user type a value to look up; the others only let a row be picked. The
// minimum contents length keeps each box about 20 characters wide however short its entries are.
LookupComboBox* newList(QWidget* page, bool editable)
{
    auto* box = new LookupComboBox(page);
    box->setEditable(editable);
    box->setMinimumContentsLength(20);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// The two date edits are handed back through the reference arguments, so the caller's Pages
// members point at them; both are children of the returned row widget.
QWidget* datePair(QWidget* page, OptionalDateEdit*& from, OptionalDateEdit*& to)
{
    auto* pair = new QWidget(page);
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    from = new OptionalDateEdit(pair);
    to = new OptionalDateEdit(pair);
    layout->addWidget(from);
    layout->addWidget(new QLabel(QObject::tr("to"), pair));
    layout->addWidget(to);
    layout->addStretch(1);
    return pair;
}

// Rows are shown only while the list is dropped down: entries marked Include.
void showIncludedOnly(DataSet* set, bool onlyIncluded)
{
    // A pick list whose source was not supplied has no table, and nothing is filtered.
    if (!set)
        return;
    // An empty filter function takes the row filter off, so every row shows again.
    if (onlyIncluded)
        set->setFilter([](const DataSet& d) { return d.boolean(QStringLiteral("Include")); });
    else
        set->setFilter({});
}

} // namespace

// Pointers to every field of the six tabs, grouped by tab. buildPages sets them and the widgets
// belong to their pages; createFilters binds them and the event handlers compare against them.
struct EvpSearchFrame::Pages
{
    QLineEdit* offenseNo = nullptr;
    LookupComboBox* offenseDescription = nullptr;
    QLineEdit* evpNo = nullptr;
    QLineEdit* exhibitNo = nullptr;
    LookupComboBox* analysisStatus = nullptr;
    QCheckBox* inCustody = nullptr;
    QCheckBox* notInCustody = nullptr;

    LookupComboBox* article = nullptr;
    QLineEdit* description = nullptr;
    QLineEdit* brand = nullptr;
    QLineEdit* model = nullptr;
    QLineEdit* serialNo = nullptr;
    QLineEdit* oan = nullptr;

    QLineEdit* officerLast = nullptr;
    QLineEdit* officerFirst = nullptr;
    QLineEdit* officerMiddle = nullptr;
    QLineEdit* officerCallNo = nullptr;

    QLineEdit* personLast = nullptr;
    QLineEdit* personFirst = nullptr;
    QLineEdit* personMiddle = nullptr;

    LookupComboBox* taskType = nullptr;
    LookupComboBox* taskStatus = nullptr;
    QLineEdit* taskDescription = nullptr;
    LookupComboBox* taskAssignedTo = nullptr;
    OptionalDateEdit* taskEffectiveFrom = nullptr;
    OptionalDateEdit* taskEffectiveTo = nullptr;

    QLineEdit* courtNo = nullptr;
    QLineEdit* stateNo = nullptr;
    QLineEdit* otherNo = nullptr;
    LookupComboBox* storageLocation = nullptr;
    OptionalDateEdit* recoveredFrom = nullptr;
    OptionalDateEdit* recoveredTo = nullptr;
    OptionalDateEdit* purgeFrom = nullptr;
    OptionalDateEdit* purgeTo = nullptr;
};

EvpSearchFrame::EvpSearchFrame(const EvpSearchSources& sources, QWidget* parent)
    : DossierSearchFrame(parent), m_sources(sources), m_ui(std::make_unique<Pages>())
{
    onSearchComplete = nullptr;
    // The list may be null; dataSet() is then null as well and the empty condition below is
    // skipped.
    setList(m_sources.items);
    buildPages();
    // Called here, in the concrete constructor, because buildPages must run first: the binding
    // callback reads the widget pointers in m_ui.
    createFilters(filterList());
    bindFieldEvents();
    // The list shows nothing until the first search. It is read once its window knows the user, the
    // agency and the order: a read before then would be thrown away (on a server, each costs a
    // round trip and the planning of the list's statement).
    if (dataSet())
        filterList().setEmptyCondition();
    // Only the Offense tab's filters are switched on at the start; the other tabs' filters stay
    // off until their tab is used.
    setCurrentPageQuietly(OffensePage);
    filterList().setGroupsEnabled({OffensePage}, true);
    // Copies the filters' starting values into the fields.
    filterList().updateAllControls();
}

EvpSearchFrame::~EvpSearchFrame()
{
    // The fields outlive this part of the frame: they must no longer call into it.
    for (LookupComboBox* box : findChildren<LookupComboBox*>()) {
        // afterCloseUp captures this, so it must not run once this part of the frame is gone.
        box->beforeDropDown = nullptr;
        box->afterCloseUp = nullptr;
        disconnect(box, nullptr, this, nullptr);
    }
    // The recursive search covers every field, including those never given this filter; removing a
    // filter that was not installed does nothing.
    for (QObject* field : findChildren<QWidget*>()) {
        field->removeEventFilter(this);
        disconnect(field, nullptr, this, nullptr);
    }
}

// The tabs are added in the order of the Page enum, and setCurrentPageQuietly, directSearch and
// the filters' group indexes all use Page values as tab indexes, so both orders must change
// together.
void EvpSearchFrame::buildPages()
{
    Pages& ui = *m_ui;
    auto page = [this](const QString& caption) {
        auto* w = new QWidget;
        auto* form = new QFormLayout(w);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        addSearchPage(w, caption);
        return std::pair{w, form};
    };

    // The & before each digit makes Alt+1 to Alt+6 select the tabs.
    auto [offense, offenseForm] = page(tr("Offense/Exhibit (&1)"));
    offenseForm->addRow(tr("Offense Number"), ui.offenseNo = newEdit(offense));
    offenseForm->addRow(tr("Offense Description"), ui.offenseDescription = newList(offense, true));
    offenseForm->addRow(tr("Property Number"), ui.evpNo = newEdit(offense));
    offenseForm->addRow(tr("Exhibit Number"), ui.exhibitNo = newEdit(offense));
    offenseForm->addRow(tr("Analysis Status"), ui.analysisStatus = newList(offense, false));
    // Both custody boxes sit in one row with no label, each bound to its own flag filter.
    auto* custody = new QWidget(offense);
    auto* custodyLayout = new QHBoxLayout(custody);
    custodyLayout->setContentsMargins(0, 0, 0, 0);
    custodyLayout->addWidget(ui.inCustody = new QCheckBox(tr("In Custody"), custody));
    custodyLayout->addWidget(ui.notInCustody = new QCheckBox(tr("Not In Custody"), custody));
    custodyLayout->addStretch(1);
    offenseForm->addRow(QString(), custody);

    auto [article, articleForm] = page(tr("Article (&2)"));
    articleForm->addRow(tr("Article"), ui.article = newList(article, true));
    articleForm->addRow(tr("Description"), ui.description = newEdit(article));
    articleForm->addRow(tr("Brand"), ui.brand = newEdit(article));
    articleForm->addRow(tr("Model"), ui.model = newEdit(article));
    articleForm->addRow(tr("Serial Number"), ui.serialNo = newEdit(article));
    articleForm->addRow(tr("OAN"), ui.oan = newEdit(article));

    auto [officer, officerForm] = page(tr("Officer (&3)"));
    officerForm->addRow(tr("Last Name"), ui.officerLast = newEdit(officer));
    officerForm->addRow(tr("First Name"), ui.officerFirst = newEdit(officer));
    officerForm->addRow(tr("Middle Name"), ui.officerMiddle = newEdit(officer));
    officerForm->addRow(tr("Call Number"), ui.officerCallNo = newEdit(officer));

    auto [person, personForm] = page(tr("Person (&4)"));
    personForm->addRow(tr("Last Name"), ui.personLast = newEdit(person));
    personForm->addRow(tr("First Name"), ui.personFirst = newEdit(person));
    personForm->addRow(tr("Middle Name"), ui.personMiddle = newEdit(person));

    auto [analysis, analysisForm] = page(tr("Analysis (&5)"));
    analysisForm->addRow(tr("Task Type"), ui.taskType = newList(analysis, false));
    analysisForm->addRow(tr("Task Status"), ui.taskStatus = newList(analysis, false));
    analysisForm->addRow(tr("Description"), ui.taskDescription = newEdit(analysis));
    analysisForm->addRow(tr("Assigned To"), ui.taskAssignedTo = newList(analysis, false));
    analysisForm->addRow(tr("Effective Date"), datePair(analysis, ui.taskEffectiveFrom, ui.taskEffectiveTo));

    auto [misc, miscForm] = page(tr("Misc (&6)"));
    miscForm->addRow(tr("Court Case Number"), ui.courtNo = newEdit(misc));
    miscForm->addRow(tr("State Case Number"), ui.stateNo = newEdit(misc));
    miscForm->addRow(tr("Other Number"), ui.otherNo = newEdit(misc));
    miscForm->addRow(tr("Storage Location"), ui.storageLocation = newList(misc, true));
    miscForm->addRow(tr("Recovered Date"), datePair(misc, ui.recoveredFrom, ui.recoveredTo));
    miscForm->addRow(tr("Purge Date"), datePair(misc, ui.purgeFrom, ui.purgeTo));
}

// controlOf keys must equal the field texts of the evpsearch table character for character: a
// filter whose text is not a key gets no control. The two sub-query fields are deliberately
// absent.
void EvpSearchFrame::createFilters(FilterList& list)
{
    Pages& ui = *m_ui;
    FilterControls& c = controls();

    // Where each filter of the evidence search is entered: its field, or its pair of dates.
    struct Control
    {
        QWidget* field;
        OptionalDateEdit* to = nullptr;
    };
    // to is set only for date ranges, where field is the from date.
    const QHash<QString, Control> controlOf{
        {QStringLiteral("OFFENSENO"), {ui.offenseNo}},
        {QStringLiteral("F.OFFENSE"), {ui.offenseDescription}},
        {QLatin1String(evpsearch::propertyNumberField), {ui.evpNo}},
        {QLatin1String(evpsearch::exhibitNumberField), {ui.exhibitNo}},
        {QStringLiteral("AnalysisID"), {ui.analysisStatus}},
        {QStringLiteral("/*In Custody*/Custody"), {ui.inCustody}},
        {QStringLiteral("/*Not In Custody*/Custody"), {ui.notInCustody}},
        {QLatin1String(evpsearch::articleField), {ui.article}},
        {QStringLiteral("DESCRIPT"), {ui.description}},
        {QStringLiteral("BRAND"), {ui.brand}},
        {QStringLiteral("MODELNO"), {ui.model}},
        {QStringLiteral("SERNO"), {ui.serialNo}},
        {QStringLiteral("OAN"), {ui.oan}},
        {QStringLiteral("/*LAST*/OFFREPNAME"), {ui.officerLast}},
        {QStringLiteral("/*FIRST*/OFFREPNAME"), {ui.officerFirst}},
        {QStringLiteral("/*MIDDLE*/OFFREPNAME"), {ui.officerMiddle}},
        {QLatin1String(evpsearch::officerCallNumberField), {ui.officerCallNo}},
        {QStringLiteral("/*LAST*/NAME"), {ui.personLast}},
        {QStringLiteral("/*FIRST*/NAME"), {ui.personFirst}},
        {QStringLiteral("/*MIDDLE*/NAME"), {ui.personMiddle}},
        {QStringLiteral("COURTNO"), {ui.courtNo}},
        {QStringLiteral("STATENO"), {ui.stateNo}},
        {QStringLiteral("FEDERALNO"), {ui.otherNo}},
        {QLatin1String(evpsearch::storageLocationField), {ui.storageLocation}},
        {QStringLiteral("RECOVERED"), {ui.recoveredFrom, ui.recoveredTo}},
        {QStringLiteral("PurgeDate"), {ui.purgeFrom, ui.purgeTo}},
        {QStringLiteral("TypeID"), {ui.taskType}},
        {QStringLiteral("StatusID"), {ui.taskStatus}},
        {QStringLiteral("Description"), {ui.taskDescription}},
        {QStringLiteral("Performer"), {ui.taskAssignedTo}},
        {QStringLiteral("Effective"), {ui.taskEffectiveFrom, ui.taskEffectiveTo}},
    };

    // The pick lists get their tables here, before evpsearch::createFilters binds them.
    ui.offenseDescription->setLookup(m_sources.offenseCodes, QStringLiteral("CODE"),
                                     {QStringLiteral("CODE"), QStringLiteral("DESCRIPT")},
                                     {QStringLiteral("CODE"), QStringLiteral("DESCRIPT")});
    // The analysis status here and the task status below share one data set, so showing only
    // included rows on one also changes the rows of the other.
    ui.analysisStatus->setLookup(m_sources.analysisStatuses, QStringLiteral("UniqueKey"),
                                 {QStringLiteral("Description")});
    ui.article->setLookup(m_sources.articlesInUse, QStringLiteral("UniqueKey"), {QStringLiteral("Description")});
    ui.storageLocation->setLookup(m_sources.storageLocations, QStringLiteral("LOCNO"),
                                  {QStringLiteral("Description")});
    // Typed text in the storage location goes through locateStorageLocation, which also accepts a
    // location barcode.
    ui.storageLocation->onLocate = &EvpSearchFrame::locateStorageLocation;
    ui.taskType->setLookup(m_sources.analysisTypes, QStringLiteral("UniqueKey"), {QStringLiteral("Description")});
    ui.taskStatus->setLookup(m_sources.analysisStatuses, QStringLiteral("UniqueKey"),
                             {QStringLiteral("Description")});
    ui.taskAssignedTo->setLookup(
        m_sources.employees, QStringLiteral("PERNO"), {QStringLiteral("NAME")},
        {QStringLiteral("NAME"), QStringLiteral("CALLNO"), QStringLiteral("RANK"), QStringLiteral("PERNO")});

    evpsearch::createFilters(list, [&](Filter& filter, const evpsearch::FilterDefinition& definition) {
        // Keyed by the filter's field name, so the child filters of sub-queries are found too; the
        // task description is "Description", not the article's "DESCRIPT".
        const auto control = controlOf.constFind(filter.fieldName());
        if (control == controlOf.cend())
            return; // a sub-query: its own filters have the fields
        switch (definition.kind) {
        case evpsearch::FilterKind::Text:
            // The casts hold because filterOf builds a StringFilter for every Text and Choice row
            // and a BaseDateRangeFilter for every DateRange row.
            c.bindEdit(static_cast<StringFilter&>(filter), static_cast<QLineEdit*>(control->field),
                       definition.maxLength, definition.upperCase);
            break;
        case evpsearch::FilterKind::Choice:
            c.bindLookup(static_cast<StringFilter&>(filter), static_cast<LookupComboBox*>(control->field),
                         definition.useLookupValue);
            break;
        case evpsearch::FilterKind::Flag:
            c.bindEnabledCheckBox(filter, static_cast<QCheckBox*>(control->field));
            break;
        case evpsearch::FilterKind::DateRange:
            c.bindDateRange(static_cast<BaseDateRangeFilter&>(filter), static_cast<OptionalDateEdit*>(control->field),
                            control->to);
            break;
        case evpsearch::FilterKind::SubQuery:
            break;
        }
    });
    // Both are top-level filters, so the top list finds them; directSearch dereferences them later
    // without checking.
    m_evpNumberFilter = static_cast<StringFilter*>(list.findByFieldName(QLatin1String(evpsearch::propertyNumberField)));
    m_locationNoFilter = static_cast<StringFilter*>(list.findByFieldName(QLatin1String(evpsearch::storageLocationField)));

    list.updateAllControls();
}

// Copies every field into its filter. A value that cannot be searched for is shown in an error
// box; the result is not needed here.
void EvpSearchFrame::readControls()
{
    reportingInputErrors([this] { filterList().updateAllFromControls(); });
}

void EvpSearchFrame::bindFieldEvents()
{
    Pages& ui = *m_ui;
    // The date fields too: leaving one with text that is no date says so at once.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        // The line edits inside pick lists belong to those controls.
        if (qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        connect(e, &QLineEdit::editingFinished, this, &EvpSearchFrame::readControls);
    }
    // These three get the focus handling in eventFilter: prefilled report numbers and the padded
    // exhibit number.
    for (QLineEdit* e : {ui.offenseNo, ui.evpNo, ui.exhibitNo})
        e->installEventFilter(this);

    connect(ui.offenseDescription, &LookupComboBox::valueChosen, this, &EvpSearchFrame::readControls);

    // The article list is read from the database only while the user is in it.
    ui.article->installEventFilter(this);
    connect(ui.article, &LookupComboBox::valueChosen, this, &EvpSearchFrame::readControls);

    // These three lists cannot be typed into; they show only rows marked Include while dropped
    // down. After close-up the choice is read first, while that row filter is still on, and then
    // every row is shown again.
    for (LookupComboBox* box : {ui.analysisStatus, ui.taskType, ui.taskStatus}) {
        box->beforeDropDown = [box] { showIncludedOnly(box->lookupTable(), true); };
        box->afterCloseUp = [this, box] {
            readControls();
            showIncludedOnly(box->lookupTable(), false);
        };
    }

    // The employee list is sorted, opened and filtered each time the field gains focus.
    ui.taskAssignedTo->installEventFilter(this);
    connect(ui.taskAssignedTo, &LookupComboBox::valueChosen, this, &EvpSearchFrame::readControls);
    connect(ui.storageLocation, &LookupComboBox::valueChosen, this, &EvpSearchFrame::readControls);

    // The two custody boxes exclude each other.
    auto exclusive = [this](QCheckBox* box, QCheckBox* other) {
        connect(box, &QCheckBox::toggled, this, [this, other](bool checked) {
            if (checked && other->isChecked())
                FilterControls::setCheckedQuietly(other, false);
            readControls();
        });
    };
    exclusive(ui.inCustody, ui.notInCustody);
    exclusive(ui.notInCustody, ui.inCustody);
}

// Only focus in and out are handled here, and every event still goes on to the base class, so none
// is consumed.
bool EvpSearchFrame::eventFilter(QObject* watched, QEvent* event)
{
    const bool entering = event->type() == QEvent::FocusIn;
    const bool leaving = event->type() == QEvent::FocusOut;
    if (!entering && !leaving)
        return DossierSearchFrame::eventFilter(watched, event);
    Pages& ui = *m_ui;
    if (watched == ui.offenseNo || watched == ui.evpNo) {
        auto* e = static_cast<QLineEdit*>(watched);
        // The report-number kind is EVP for the property number and OFF for the offense number.
        if (entering)
            prefillReportNumber(e, watched == ui.evpNo ? QStringLiteral("EVP") : QStringLiteral("OFF"),
                                agencyAbbrev());
        else
            clearEmptyReportNumber(e);
    } else if (watched == ui.exhibitNo) {
        if (entering) {
            // The padding added on leaving is taken off, so the user edits the bare number.
            ui.exhibitNo->setText(ui.exhibitNo->text().trimmed());
            // After the edit's own focus handling, which would move the caret.
            QTimer::singleShot(0, ui.exhibitNo, [e = ui.exhibitNo] { e->selectAll(); });
        } else if (!ui.exhibitNo->text().isEmpty()) {
            // Example: "0042" reads as the whole number 42 and becomes "42", then is padded to 15
            // characters, matching the right-aligned exhibitNumberField; text such as "A12" is not
            // a whole number and is only trimmed and padded.
            QString t = ui.exhibitNo->text().trimmed();
            bool whole = false;
            const qlonglong n = t.toLongLong(&whole);
            if (whole)
                t = QString::number(n);
            ui.exhibitNo->setText(text::padLeftToWidth(t, 15));
        }
    } else if (watched == ui.article) {
        // The article table is opened on entry; leaving it for its own drop-down (a popup focus
        // change) keeps it open so the drop-down still has rows.
        if (DataSet* articles = ui.article->lookupTable()) {
            if (entering && !articles->isActive())
                articles->open();
            else if (leaving && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                articles->close();
        }
    } else if (watched == ui.taskAssignedTo && entering) {
        if (WdMSQuery* employees = m_sources.employees) {
            // The employees query is shared through the sources, so its order and its row filter,
            // which hides rows whose IsApparatus is not 0, stay set after the field loses focus.
            sqlroutines::setOrderByIfChangedSingle(*employees, QStringLiteral("Name"));
            if (!employees->isActive())
                employees->open();
            employees->setFilter(
                [](const DataSet& d) { return d.integer(QStringLiteral("IsApparatus")) == 0; });
            ui.taskAssignedTo->refill();
        }
    }
    return DossierSearchFrame::eventFilter(watched, event);
}

QString EvpSearchFrame::agencyAbbrev() const
{
    // Without an agency callback the prefix is the fixed text XXXX.
    return m_sources.agencyAbbrev ? m_sources.agencyAbbrev() : QStringLiteral("XXXX");
}

void EvpSearchFrame::prefillReportNumber(QLineEdit* edit, const QString& kind, const QString& agencyAbbrev)
{
    // Only an empty edit is prefilled: the trimmed agency abbreviation, the last two digits of the
    // current year and the kind. An abbreviation " ABC " with kind OFF gives "ABC", the two year
    // digits, then "OFF".
    if (edit->text().isEmpty())
        edit->setText(agencyAbbrev.trimmed() + QDate::currentDate().toString(QStringLiteral("yy")) + kind);
    // The position is taken as 1-based, 0 meaning none: with start 9 the six characters from index
    // 8 are selected, ready to be typed over.
    const int start = reportnumber::sequenceStart(edit->text());
    // After the edit's own focus handling, which would select all or move the caret.
    QTimer::singleShot(0, edit, [edit, start] {
        if (start > 0)
            edit->setSelection(start - 1, 6);
        else
            edit->setCursorPosition(int(edit->text().size()));
    });
}

void EvpSearchFrame::clearEmptyReportNumber(QLineEdit* edit)
{
    if (edit->text().isEmpty())
        return;
    // The normalized text replaces what was typed, whether or not it is then cleared.
    const QString normalized = reportnumber::normalize(edit->text());
    edit->setText(normalized);
    // Only the prefilled prefix (or a zero sequence) is no number to search for. Text that is no
    // report number at all is the user's own search and stays.
    if (!reportnumber::isReportNumber(normalized))
        return;
    bool isNumber = false;
    const qlonglong sequence = reportnumber::sequencePart(normalized).toLongLong(&isNumber);
    // A bare prefilled prefix has an empty sequence, and a sequence of 000000 reads as 0; both
    // leave the edit empty so the field adds no condition.
    if (reportnumber::sequencePart(normalized).isEmpty() || (isNumber && sequence == 0))
        edit->clear();
}

// Returns whether a row was selected; false when the box has no table.
bool EvpSearchFrame::locateStorageLocation(LookupComboBox& box, const QString& typed, bool fullLookup)
{
    if (!box.lookupTable())
        return false;
    // A location barcode is turned into its LOCNO and chosen by key; the typed barcode text is
    // cleared first so it is not also matched as text.
    if (barcode::getBarcodeKind(typed) == barcode::BarcodeKind::Location) {
        box.setEditText(QString());
        return box.selectRowByValue(QString::number(barcode::barcodeToLocNo(typed)));
    }
    return box.selectRowByText(typed, fullLookup);
}

QWidget* EvpSearchFrame::fieldControl(const QString& fieldName) const
{
    // The widget bound to that field name, as recorded by the controls.
    return controls().control(fieldName);
}

// Searches on one value alone: advanced search is left, every filter is switched off, and only the
// given tab's filters are reset and switched on before the value is set. A value the filter
// refuses is shown in an error box and nothing runs. Database errors from applySearch pass to the
// caller.
bool EvpSearchFrame::directSearch(int page, StringFilter* filter, const QString& value)
{
    setAdvancedSearchEnabled(false);
    setCurrentPageQuietly(page);
    FilterList& list = filterList();
    list.setEnabled(false);
    list.resetGroupsValues({page});
    list.setGroupsEnabled({page}, true);
    if (!reportingInputErrors([&] { filter->setFieldString(value); }))
        return false;
    // The fields are refreshed from the filters so the tab shows what was searched for.
    list.updateAllControls();
    applySearch();
    // True only when the list is open and holds at least one row.
    return dataSet() && dataSet()->isActive() && dataSet()->recordCount() > 0;
}

bool EvpSearchFrame::searchForEvpNumber(const QString& evpNo)
{
    return directSearch(OffensePage, m_evpNumberFilter, evpNo);
}

bool EvpSearchFrame::searchForLocationNumber(qint64 locationNumber)
{
    // The location number is searched for as its decimal text.
    return directSearch(MiscPage, m_locationNoFilter, QString::number(locationNumber));
}

} // namespace ek
