/*
 * Implements the shared behaviour of a search field: the Enabled flag with a remembered value that
 * undoChanges returns to, the padded summary line, and applying a saved state string. setStateStr
 * splits the state into pieces and passes each name and value to the virtual applyStateValue,
 * which subclasses extend; the base class recognises only ENABLED. One title column width is
 * shared by all filters and grows with every setFieldTitle call.
 */
#include "search/Filter.h"

#include "search/StateString.h"

#include <algorithm>

namespace ek {
namespace {

int& titleColumnWidth()
{
    // A function-local static, so it starts at 0 and is the same value for every filter.
    static int width = 0;
    return width;
}

// Clears the flag also when applying a piece fails.
class LoadingGuard
{
public:
    explicit LoadingGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~LoadingGuard() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

Filter::Filter(const QString& fieldName) : m_fieldName(fieldName), m_fieldTitle(fieldName)
{
}

int Filter::fieldTitleColumnWidth()
{
    return titleColumnWidth();
}

void Filter::setModified(bool value)
{
    m_modified = value;
    // Clearing the flag records the current Enabled as the value undoChanges restores.
    if (!value)
        m_oldEnabled = m_enabled;
}

void Filter::setEnabled(bool value)
{
    m_enabled = value;
    // Marks the filter modified even when the value does not change.
    m_modified = true;
}

QString Filter::stateStr() const
{
    QStringList parts{QStringLiteral("Enabled=") + boolText(enabled())};
    parts += statePieces();
    return parts.join(QChar(statestring::kUs));
}

void Filter::undoChanges()
{
    // setEnabled sets modified; the following setModified(false) clears it and stores the restored
    // flag as the old value.
    setEnabled(m_oldEnabled);
    setModified(false);
}

void Filter::updateFromControls()
{
    if (onUpdateFromControls)
        onUpdateFromControls(*this);
}

void Filter::updateControls()
{
    if (onUpdateControls)
        onUpdateControls(*this);
}

void Filter::setGroupsEnabledToDefault(const QList<int>& groupIndexes)
{
    if (groupIndexes.contains(m_groupIndex))
        setEnabledToDefault();
}

QStringList Filter::setStateStr(const QString& state)
{
    // Holds loadingState true during the loop and resets it on every exit, including an exception.
    LoadingGuard guard(m_loadingState);
    QStringList problems;
    const QStringList pieces = statestring::pieces(state);
    for (const QString& piece : pieces) {
        const QString name = piece.section(u'=', 0, 0);
        // The value of the first piece with this name, as the saved forms have always been read.
        QString value;
        // Names match case-insensitively, so a duplicated name is applied once per occurrence,
        // each time with the first value.
        for (const QString& other : pieces)
            if (other.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
                value = other.mid(name.size() + 1);
                break;
            }
        try {
            // A failing piece is reported and the loop goes on to the next piece.
            if (!applyStateValue(name, value))
                problems << QStringLiteral("%1: \"%2\" is not known and was ignored.").arg(m_fieldTitle, name.left(40));
        } catch (const FilterInputError& e) {
            problems << e.message();
        }
    }
    return problems;
}

void Filter::setFieldName(const QString& name)
{
    m_fieldName = name;
    if (m_fieldTitle.isEmpty())
        m_fieldTitle = name;
}

void Filter::setFieldTitle(const QString& title)
{
    m_fieldTitle = title;
    titleColumnWidth() = std::max(titleColumnWidth(), int(title.size()));
}

QString Filter::formatSummaryLine(const QString& text) const
{
    // With width 10 and the title "Owner", this gives 7 blanks. A title set only by the
    // constructor is not counted in the width, so max keeps blanks from going negative.
    const int blanks = std::max(0, fieldTitleColumnWidth() - int(m_fieldTitle.size()) + 2);
    return m_fieldTitle + QString(blanks, u' ') + QStringLiteral(": ") + text;
}

bool Filter::boolFromText(const QString& name, const QString& value)
{
    const QString t = value.trimmed();
    bool isInt = false;
    const qlonglong n = t.toLongLong(&isInt);
    // " 7 " gives true, "-1" gives true, "0" gives false, and "yes" throws.
    if (isInt)
        return n != 0;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw FilterInputError(QStringLiteral("\"%1\" is not a valid value for %2.").arg(t.left(40), name));
}

bool Filter::applyStateValue(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("ENABLED"), Qt::CaseInsensitive) == 0) {
        setEnabled(boolFromText(m_fieldTitle, value));
        return true;
    }
    return false;
}

} // namespace ek
