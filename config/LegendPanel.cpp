/*
 * Draws one legend row inside a frame of fixed rowHeight: an outlined square filled with the row's
 * colour at squareGeometry, and a plain-text label at descriptionPosition. The setters store the
 * colour and font style beside the widgets. They also resize the label, so itemDescriptionWidth,
 * which ColorLegend uses to widen its window, follows the text.
 */
#include "config/LegendPanel.h"

#include <QLabel>
#include <QPainter>

namespace ek {
namespace {

// A filled square with a thin black outline.
class ColorBox : public QWidget
{
public:
    explicit ColorBox(QWidget* parent) : QWidget(parent) {}
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(colour);
        // Shrinking by one pixel keeps the outline's right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

LegendPanel::LegendPanel(QWidget* parent, const QString& description, const QColor& colour, LegendFontStyles fontStyle)
    : QFrame(parent), m_colorBox(new ColorBox(this)), m_description(new QLabel(this))
{
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(rowHeight);
    m_colorBox->setObjectName(QStringLiteral("shpColorBox"));
    m_colorBox->setGeometry(squareGeometry);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    // The description is shown literally and never parsed as rich text.
    m_description->setTextFormat(Qt::PlainText);
    m_description->move(descriptionPosition);
    setItemColor(colour);
    setItemDescription(description);
    setItemFontStyle(fontStyle);
}

void LegendPanel::setItemColor(const QColor& colour)
{
    m_itemColor = colour;
    static_cast<ColorBox*>(m_colorBox)->colour = colour;
    // An invalid colour, such as a default QColor, hides the square and leaves only the text.
    m_colorBox->setVisible(colour.isValid());
    m_colorBox->update();
}

QString LegendPanel::itemDescription() const
{
    return m_description->text();
}

void LegendPanel::setItemDescription(const QString& description)
{
    m_description->setText(description);
    m_description->adjustSize();
}

void LegendPanel::setItemFontStyle(LegendFontStyles fontStyle)
{
    m_itemFontStyle = fontStyle;
    QFont font = m_description->font();
    font.setBold(fontStyle.testFlag(LegendFontStyle::Bold));
    font.setItalic(fontStyle.testFlag(LegendFontStyle::Italic));
    font.setUnderline(fontStyle.testFlag(LegendFontStyle::Underline));
    font.setStrikeOut(fontStyle.testFlag(LegendFontStyle::StrikeOut));
    m_description->setFont(font);
    // Bold or italic changes the text's width, so the label is sized again.
    m_description->adjustSize();
}

int LegendPanel::itemDescriptionWidth() const
{
    // The label's left offset is counted twice, giving an equal margin on the right: a label at x
    // 24 and 100 wide gives 148.
    return m_description->x() + m_description->width() + m_description->x();
}

} // namespace ek
