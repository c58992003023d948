#pragma once

#include <QColor>
#include <QFlags>
#include <QFrame>

class QLabel;

namespace ek {

enum class LegendFontStyle
{
    Bold = 0x1,
    Italic = 0x2,
    Underline = 0x4,
    StrikeOut = 0x8
};
Q_DECLARE_FLAGS(LegendFontStyles, LegendFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(LegendFontStyles)

// One row of the colour legend: a square in the item's colour and its description. A colour that
// is not valid (none) shows the description alone.
class LegendPanel : public QFrame
{
public:
    static constexpr int rowHeight = 32;
    static constexpr QRect squareGeometry{16, 8, 16, 16};
    static constexpr QPoint descriptionPosition{39, 9};

    LegendPanel(QWidget* parent, const QString& description, const QColor& colour, LegendFontStyles fontStyle = {});

    QColor itemColor() const { return m_itemColor; }
    void setItemColor(const QColor& colour);
    QString itemDescription() const;
    void setItemDescription(const QString& description);
    LegendFontStyles itemFontStyle() const { return m_itemFontStyle; }
    void setItemFontStyle(LegendFontStyles fontStyle);
    // The width the row needs with equal margins on both sides of its description.
    int itemDescriptionWidth() const;

    QWidget* colorBox() const { return m_colorBox; }
    QLabel* descriptionLabel() const { return m_description; }

private:
    QWidget* m_colorBox;
    QLabel* m_description;
    QColor m_itemColor;
    LegendFontStyles m_itemFontStyle;
};

} // namespace ek
