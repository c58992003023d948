#pragma once

#include "search/FilterList.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace ek {

class DataSet;
class FilterControls;
class SearchableList;
class WdMSQuery;

// The search bar of a list window: tabs of search fields bound to a filter list, the Search, Save
// Search and Clear commands, the result count, and an Advanced tab that combines the fields of all
// tabs and shows the search as text. A concrete frame adds its tabs (addSearchPage) and builds its
// filters in createFilters.
class DossierSearchFrame : public QWidget
{
    Q_OBJECT
  public:
    explicit DossierSearchFrame(QWidget* parent = nullptr);
    ~DossierSearchFrame() override;

    FilterList& filterList();
    // The rows of the list searched, null without one.
    WdMSQuery* dataSet() const;
    // The list the search runs on; the frame never owns it.
    void setList(SearchableList* list);
    // The active page, the advanced flag and the filters' state; builds searchSummary() as a side
    // effect. Raises FilterInputError when a field holds a value that cannot be searched for.
    QString searchString();
    // Opens a saved search and runs it. Raises FilterInputError for a text that is no search string.
    void setSearchString(const QString& value);
    QString searchSummary() const;
    std::function<void(const QString& searchState, const QString& searchSummary)> onSaveSearch;
    std::function<void()> onSearchComplete;
    bool advancedSearchEnabled() const;
    virtual void setAdvancedSearchEnabled(bool value);
    // Runs the search. A value that cannot be searched for is shown in an error box naming its field
    // and nothing runs; database errors pass to the caller.
    virtual void applySearch();
    virtual void prepareSearch();
    virtual void clearSearchResults();
    void search();     // the "&Search" action
    void saveSearch(); // the "Save Sea&rch" action
    void clearAll();   // the "&Clear" action
    void focusFirstSearchField();
    void updateResultCountDisplay(bool showWarning);
    QTabWidget* pages() const;
    QLabel* countLabel() const;
    QAction* searchAction() const;
    QAction* saveSearchAction() const;
    QAction* clearAction() const;

    // --- also for hosts and tests
    QCheckBox* advancedSearchCheckBox() const;
    QPushButton* searchButton() const;
    // The memo of the Advanced tab.
    QPlainTextEdit* summaryMemo() const;
    int advancedPageIndex() const;
    // Switches to a page as the user does (the tab-change rules apply).
    void selectPage(int index);
    FilterControls& controls() const;

  protected:
    virtual void createFilters(FilterList& list) = 0;
    virtual void doSearchComplete();

    // Adds a page of search fields ahead of the Advanced tab; returns its index.
    int addSearchPage(QWidget* page, const QString& caption);
    // Makes a page active without the tab-change rules.
    void setCurrentPageQuietly(int index);
    void refreshSummary();
    // Runs `work`, showing a FilterInputError in an error box; false when one was raised.
    bool reportingInputErrors(const std::function<void()>& work);

    // Enter runs the search while the focus is inside the frame.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void buildLayout();
    void tabChanged(int index);
    void runTabChangeSteps(int index);
    QString summaryHeading() const;

    FilterList m_filterList;
    std::unique_ptr<FilterControls> m_controls;
    QString m_searchSummary;
    bool m_advancedSearchEnabled = false;
    bool m_changingPageQuietly = false;
    // How many input errors were shown, so that one is not shown twice for one command.
    int m_inputRefusals = 0;
    QMetaObject::Connection m_focusConnection;

    QTabWidget* m_pages = nullptr;
    QWidget* m_advancedPage = nullptr;
    QPlainTextEdit* m_summaryMemo = nullptr;
    QLabel* m_countLabel = nullptr;
    QCheckBox* m_advancedCheckBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_saveSearchButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QAction* m_searchAction = nullptr;
    QAction* m_saveSearchAction = nullptr;
    QAction* m_clearAction = nullptr;
};

// Where the evidence frame reads its list and its pick lists (filled by the main window from
// dtmEvidence and dtmMastCfg).
struct EvpSearchSources
{
    SearchableList* items = nullptr;       // EvidenceModule::mainList()
    DataSet* offenseCodes = nullptr;       // EvidenceModule::tblDISPCOD1()
    DataSet* articlesInUse = nullptr;      // EvidenceModule::qryPropertyInUse()
    DataSet* analysisStatuses = nullptr;   // EvidenceModule::qryEvpAnalysisStatus()
    DataSet* analysisTypes = nullptr;      // EvidenceModule::qryEvpAnalysisType()
    DataSet* storageLocations = nullptr;   // EvidenceModule::qryEvpLocLookup()
    WdMSQuery* employees = nullptr;        // MastCfgModule::qryEmpMast()
    std::function<QString()> agencyAbbrev; // MastCfgModule::getAgencyInfo("ABBREV")
};

} // namespace ek
