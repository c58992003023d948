#pragma once

#include "evidence/EvidenceListing.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <QVector>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ek {

class EvidenceModule;
class LookupComboBox;
class OptionalDateEdit;
class WdMSQuery;

// What the listing's windows need besides the evidence module.
struct EvidenceListingContext
{
    // The employee list of the shared configuration (its qryEmpMast), for the reporting officer;
    // without it the officer boxes stay empty.
    WdMSQuery* employees = nullptr;
    // The abbreviation the offense number is prefilled with; the login's agency when not given.
    std::function<QString()> agencyAbbrev;
};

// "Evidence Listing Options": narrows the listing by location, archive state, property type, entry
// dates, article, offense and reporting officer, and prints it on OK. The dialog stays open when the
// listing could not be read or lists nothing, so that the options can be changed.
class EvidenceListingDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    EvidenceListingDialog(EvidenceModule& module, EvidenceListingContext context, QWidget* owner = nullptr);

    // The options as the fields stand; false with a warning shown when a field cannot be read.
    bool readOptions(ListingOptions& options);

    QComboBox* locationBox() const { return m_location; }
    QComboBox* archivedBox() const { return m_archived; }
    QComboBox* propertyTypeBox() const { return m_propertyType; }
    OptionalDateEdit* fromEdit() const { return m_from; }
    OptionalDateEdit* toEdit() const { return m_to; }
    LookupComboBox* articleBox() const { return m_article; }
    LookupComboBox* offenseDescriptionBox() const { return m_offenseDescription; }
    LookupComboBox* officerNameBox() const { return m_officerName; }
    LookupComboBox* officerCallNoBox() const { return m_officerCallNo; }
    QLineEdit* offenseNoEdit() const { return m_offenseNo; }
    QPushButton* okButton() const { return m_ok; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillLocations();
    void setUpOfficers();
    QString agencyAbbrev() const;

    EvidenceModule& m_module;
    EvidenceListingContext m_context;
    QVector<qint64> m_locNos; // parallel to the location entries; -1 for "All Locations"
    QComboBox* m_location;
    QComboBox* m_archived;
    QComboBox* m_propertyType;
    OptionalDateEdit* m_from;
    OptionalDateEdit* m_to;
    LookupComboBox* m_article;
    LookupComboBox* m_offenseDescription;
    LookupComboBox* m_officerName;
    LookupComboBox* m_officerCallNo;
    QLineEdit* m_offenseNo;
    QPushButton* m_ok;
};

// The menu command "Evidence Listing": the options dialog, modal over `parent`.
void showEvidenceListing(EvidenceModule& module, const EvidenceListingContext& context, QWidget* parent);

// "Evidence Listing For All Search Results": the listing of exactly the items of the main list's
// search, without the dialog.
void printListingForAllSearchResults(EvidenceModule& module, QWidget* parent);

// Reads the listing query as `prepare` sets it up and shows the report. A failure to read it, and a
// listing without items, are told to the user; false then, and nothing is printed.
bool runEvidenceListing(EvidenceModule& module, const std::function<void()>& prepare, const QStringList& criteriaLines,
                        QWidget* parent);

// The message when the options select no item.
QString noItemsToListText();

} // namespace ek
