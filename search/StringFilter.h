#pragma once

#include "search/Filter.h"

namespace ek {

// A text column: starts-with (LIKE 'S%'), exact, soundex, a pattern mask or a list of values.
// What the user typed reaches SQL only inside quoted literals (or as a checked number when quoting
// is off), with LIKE wildcards escaped, so it always matches literally.
class StringFilter : public Filter
{
public:
    StringFilter(const QString& fieldName, const QString& defaultString);

    QString fieldString() const { return m_fieldString; }
    // Raises FilterInputError for text a search cannot use (control characters, overlong text).
    void setFieldString(const QString& value);
    QString defaultString() const { return m_defaultString; }
    void setDefaultString(const QString& value) { m_defaultString = value; }
    bool exactMatch() const { return m_exactMatch; }
    void setExactMatch(bool value) { m_exactMatch = value; }
    bool multipleValues() const { return m_multipleValues; }
    void setMultipleValues(bool value) { m_multipleValues = value; }
    bool useQuotes() const { return m_useQuotes; }
    void setUseQuotes(bool value) { m_useQuotes = value; }
    bool useSoundex() const { return m_useSoundex; }
    void setUseSoundex(bool value);
    bool defaultUseSoundex() const { return m_defaultUseSoundex; }
    void setDefaultUseSoundex(bool value) { m_defaultUseSoundex = value; }
    // "[VALUE]" marks where the typed text goes; the mask's own "%" are wildcards.
    QString formatMask() const { return m_formatMask; }
    void setFormatMask(const QString& value) { m_formatMask = value; }
    bool excludeIfEmpty() const { return m_excludeIfEmpty; }
    void setExcludeIfEmpty(bool value) { m_excludeIfEmpty = value; }
    QString displayValue() const { return m_displayValue; }
    void setDisplayValue(const QString& value) { m_displayValue = value; }

    void setModified(bool value) override;
    QString filterStr() const override;
    QString summary() const override;
    QString displayText() const override { return m_displayValue; }
    void undoChanges() override;
    void resetValue() override;

protected:
    bool applyStateValue(const QString& name, const QString& value) override;
    QStringList statePieces() const override;

private:
    QString condition() const;
    QString valueLiteral(const QString& text) const;

    QString m_oldString;
    QString m_fieldString;
    QString m_defaultString;
    bool m_exactMatch = true;
    bool m_useQuotes = true;
    bool m_useSoundex = false;
    bool m_multipleValues = false;
    QString m_formatMask;
    bool m_defaultUseSoundex = false;
    bool m_excludeIfEmpty = true;
    QString m_displayValue;
};

} // namespace ek
