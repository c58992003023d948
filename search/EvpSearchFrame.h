#pragma once

#include "search/DossierSearchFrame.h"
#include "search/EvpSearchDefinition.h"

class QLineEdit;

namespace ek {

class LookupComboBox;
class StringFilter;

// The evidence search bar: six tabs of fields over the property items of the evidence module, and
// the direct searches by property number and by storage location.
class EvpSearchFrame : public DossierSearchFrame
{
    Q_OBJECT
  public:
    explicit EvpSearchFrame(const EvpSearchSources& sources, QWidget* parent = nullptr);
    ~EvpSearchFrame() override;

    // True when at least one row was found.
    bool searchForEvpNumber(const QString& evpNo);
    bool searchForLocationNumber(qint64 locationNumber);
    // The widget bound to a filter, by the filter's field name (for hosts and tests).
    QWidget* fieldControl(const QString& fieldName) const;

    // The entry and leaving behaviour of a report-number field (kind "OFF", "EVP", ...), for every
    // window that has one.
    static void prefillReportNumber(QLineEdit* edit, const QString& kind, const QString& agencyAbbrev);
    static void clearEmptyReportNumber(QLineEdit* edit);
    // The own search of a storage-location list (key field LOCNO): a location barcode chooses its
    // location, other text the first location whose description starts with it.
    static bool locateStorageLocation(LookupComboBox& box, const QString& typed, bool fullLookup);

    // Tab indexes: the pages of the evidence search.
    using Page = evpsearch::Page;
    using enum evpsearch::Page;

  protected:
    void createFilters(FilterList& list) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Pages;
    void buildPages();
    void bindFieldEvents();
    void readControls();
    bool directSearch(int page, StringFilter* filter, const QString& value);
    QString agencyAbbrev() const;

    EvpSearchSources m_sources;
    std::unique_ptr<Pages> m_ui;
    StringFilter* m_evpNumberFilter = nullptr;
    StringFilter* m_locationNoFilter = nullptr;
};

} // namespace ek
