/*
 * Declares a filter over one yes/no column that holds a current value, a default value and the
 * value at the last save point.
 */
#pragma once

#include "search/Filter.h"

namespace ek {

// A yes/no column: "(F = 1)" or "(F = 0)".
class BooleanFilter : public Filter
{
public:
    BooleanFilter(const QString& fieldName, bool defaultBoolean);

    bool fieldBoolean() const { return m_fieldBoolean; }
    void setFieldBoolean(bool value);
    bool defaultBoolean() const { return m_defaultBoolean; }
    void setDefaultBoolean(bool value) { m_defaultBoolean = value; }

    void setModified(bool value) override;
    QString filterStr() const override;
    QString summary() const override;
    QString displayText() const override;
    void undoChanges() override;
    // Sets the default through setFieldBoolean, which marks the filter modified.
    void resetValue() override { setFieldBoolean(m_defaultBoolean); }

protected:
    bool applyStateValue(const QString& name, const QString& value) override;
    QStringList statePieces() const override;

private:
    // The value at the last setModified(false); undoChanges returns to it.
    bool m_oldBoolean;
    bool m_defaultBoolean;
    bool m_fieldBoolean;
};

} // namespace ek
