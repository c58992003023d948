#pragma once

#include "config/LegendPanel.h"
#include "ui/ThemeForm.h"

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace ek {

// A small window that stays on top and explains colours: one row per colour, added by its owner,
// and an OK button that closes it. It grows to fit the rows.
class ColorLegend : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    static constexpr int initialClientWidth = 200;
    // Below the rows, so that the last one does not touch the button panel.
    static constexpr int rowsBottomMargin = 8;

    explicit ColorLegend(QWidget* parent = nullptr);

    LegendPanel* addItem(const QString& description, const QColor& colour, LegendFontStyles fontStyle = {});
    int itemCount() const { return m_itemCount; }
    QList<LegendPanel*> rows() const;
    QWidget* buttonPanel() const { return m_buttonPanel; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_rowsPanel;
    QVBoxLayout* m_rowsLayout;
    QWidget* m_buttonPanel;
    QPushButton* m_ok;
    int m_itemCount = 0;
    bool m_placed = false;
};

} // namespace ek
