/*
 * Builds the legend window from two parts: a rows panel drawn in the base colours, above a
 * fixed-height panel whose centred OK button accepts the dialog. addItem creates one LegendPanel
 * per entry and inserts it above a stretch. It then resizes the window to fit every row, the
 * bottom margin and the button panel. rows() reads the rows back from the layout by index. On its
 * first show, the window is centred over its owner's frame, or over the screen's available area
 * when there is no owner.
 */
#include "config/ColorLegend.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ek {
namespace {

// Used both for the button panel and for the window's starting height.
constexpr int buttonPanelHeight = 41;

} // namespace

ColorLegend::ColorLegend(QWidget* parent)
    : ThemeForm<QDialog>(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                     | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmColorLegend"));
    setWindowTitle(QStringLiteral("Legend"));
    // Placed on its owner each time the program runs.
    theme()->setRemembersGeometry(false);

    m_rowsPanel = new QWidget;
    m_rowsPanel->setObjectName(QStringLiteral("pnlItems"));
    m_rowsPanel->setAutoFillBackground(true);
    QPalette rowsPalette = m_rowsPanel->palette();
    // The rows take the palette's Base and Text colours in place of Window and WindowText.
    rowsPalette.setColor(QPalette::Window, rowsPalette.color(QPalette::Base));
    rowsPalette.setColor(QPalette::WindowText, rowsPalette.color(QPalette::Text));
    m_rowsPanel->setPalette(rowsPalette);
    m_rowsLayout = new QVBoxLayout(m_rowsPanel);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last; addItem inserts each row in front of it.
    m_rowsLayout->addStretch(1);

    m_buttonPanel = new QWidget;
    m_buttonPanel->setObjectName(QStringLiteral("pnlButtons"));
    m_buttonPanel->setFixedHeight(buttonPanelHeight);
    m_ok = new QPushButton(QStringLiteral("&OK"));
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    auto* buttons = new QHBoxLayout(m_buttonPanel);
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addStretch(1);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_rowsPanel, 1);
    layout->addWidget(m_buttonPanel);

    // With no rows, the window is 200 by 49 (41 + 8).
    setFixedSize(initialClientWidth, buttonPanelHeight + rowsBottomMargin);
}

LegendPanel* ColorLegend::addItem(const QString& description, const QColor& colour, LegendFontStyles fontStyle)
{
    auto* row = new LegendPanel(m_rowsPanel, description, colour, fontStyle);
    row->setObjectName(QStringLiteral("pnlLegend%1").arg(m_itemCount));
    // Rows stand in the order they were added, above the stretch that keeps them at the top.
    m_rowsLayout->insertWidget(m_itemCount, row);
    ++m_itemCount;
    // For example, three rows give 41 + 3 × rowHeight + 8. The width only grows: it is the current
    // width or the new row's description width, whichever is larger.
    const int clientHeight = m_buttonPanel->height() + LegendPanel::rowHeight * m_itemCount + rowsBottomMargin;
    const int clientWidth = qMax(width(), row->itemDescriptionWidth());
    setFixedSize(clientWidth, clientHeight);
    return row;
}

QList<LegendPanel*> ColorLegend::rows() const
{
    QList<LegendPanel*> rows;
    for (int i = 0; i < m_itemCount; ++i)
        rows << static_cast<LegendPanel*>(m_rowsLayout->itemAt(i)->widget());
    return rows;
}

void ColorLegend::showEvent(QShowEvent* event)
{
    // Placement happens only on the first show, so later shows keep the window where it was.
    if (!m_placed) {
        m_placed = true;
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect around = owner ? owner->frameGeometry() : QRect();
        // A default QRect is empty, so with no owner the screen's area is used.
        if (around.isEmpty() && screen())
            around = screen()->availableGeometry();
        if (!around.isEmpty())
            move(around.center() - rect().center());
    }
    ThemeForm<QDialog>::showEvent(event);
}

} // namespace ek
