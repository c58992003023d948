#pragma once

#include "db/Prompter.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace ek {

class EvidenceModule;

// Which offense property entries the property list shows.
enum class OffensePropertyFilter { All, Evidence, Found, Seized };

// The rules of copying an offense's property and persons into an evidence item: finding the offense
// (with the user's right to see it), the property and person lists of the evidence module, and the
// import itself. The choice of entries lives in the module's selection operations. Nothing here is
// shown: the caller shows the texts it gets back.
class OffenseImport
{
public:
    // Whether the user may see an offense; asked when the offense is loaded and again at Finish.
    using AccessTest = std::function<bool(const QString& offenseNo)>;
    // Answers the replace question: true to go on and replace the item's current link.
    using ReplaceQuestion = std::function<bool(const TaskDialogSpec&)>;

    // Without an access test, the server function is asked with the module's personnel number.
    explicit OffenseImport(EvidenceModule& module, AccessTest accessTest = {});
    ~OffenseImport();
    OffenseImport(const OffenseImport&) = delete;
    OffenseImport& operator=(const OffenseImport&) = delete;

    // The numbers the search box offers, in order. Raises DbError.
    QStringList offenseNumbers();

    struct LoadResult
    {
        bool loaded = false;
        QString warning; // empty when loaded or when the number was empty
    };
    // Closes the lists and clears the choice, then loads the offense and its lists. An unknown number
    // or an offense the user may not see loads nothing and answers the warning to show. Raises DbError.
    LoadResult load(const QString& offenseNo);
    // Closes the lists and clears the choice (another number chosen, the window closing).
    void close();

    void setFilter(OffensePropertyFilter filter);
    OffensePropertyFilter filter() const { return m_filter; }

    // The loaded offense; empty while none is.
    QString offenseNo() const { return m_offenseNo; }
    bool canFinish() const;

    struct FinishResult
    {
        enum class Outcome { Imported, Cancelled, Refused };
        Outcome outcome = Outcome::Cancelled;
        QStringList lines;   // what was imported, to show when Imported
        QString message;     // why nothing was imported, when Refused
    };
    // Imports into item `evpNo`, all or nothing: the offense information, the chosen property entry
    // and the ticked persons, with the item's person references moved to the new item persons.
    // Database failures are raised (DbError) after everything was rolled back.
    FinishResult finish(const QString& evpNo, const ReplaceQuestion& replace);

    static TaskDialogSpec replaceQuestion(const QString& evpNo);
    // How an offense person is named on the item: "Last Title, First Middle".
    static QString personName(const QString& last, const QString& title, const QString& first, const QString& middle);

private:
    void openProperty();
    bool hasAccess(const QString& offenseNo);

    EvidenceModule& m_module;
    AccessTest m_accessTest;
    OffensePropertyFilter m_filter = OffensePropertyFilter::All;
    QString m_offenseNo;
};

} // namespace ek
