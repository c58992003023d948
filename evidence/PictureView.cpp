#include "evidence/PictureView.h"

#include "evidence/PictureFile.h"

#include <QPainter>
#include <QTimer>

namespace ek {

PictureView::PictureView(QWidget* parent) : QWidget(parent), m_refitTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("imgPicture"));
    setMinimumSize(160, 120);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // While the user drags the window's edge the shown image is stretched; it is decoded again once
    // the size has settled.
    m_refitTimer->setSingleShot(true);
    m_refitTimer->setInterval(60);
    connect(m_refitTimer, &QTimer::timeout, this, &PictureView::refit);
}

void PictureView::setPicture(const QByteArray& bytes)
{
    m_bytes = bytes;
    // A hidden view has no settled size yet: it decodes when it is shown.
    if (isVisible())
        refit();
    else
        m_shown = QImage();
}

void PictureView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refit();
}

void PictureView::refit()
{
    m_refitTimer->stop();
    const qreal ratio = devicePixelRatioF();
    m_shown = m_bytes.isEmpty() ? QImage() : picturefile::fitted(m_bytes, (QSizeF(size()) * ratio).toSize());
    m_shown.setDevicePixelRatio(ratio);
    update();
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        m_refitTimer->start();
}

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_shown.isNull()) {
        if (!m_bytes.isEmpty())
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("The stored picture cannot be shown."));
        return;
    }
    const QSizeF natural = m_shown.deviceIndependentSize();
    QSizeF shown = natural;
    if (shown.width() > width() || shown.height() > height())
        shown.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_shown);
}

} // namespace ek
