#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QTimer;

namespace ek {

// The picture window's image: the stored bytes shown whole, made to fit the widget (a smaller
// picture keeps its size), centred. The picture is decoded again at the new size after the widget
// has been resized, so that what is shown is never a blown-up small copy nor a full-size decode.
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QByteArray& bytes);
    const QByteArray& picture() const { return m_bytes; }
    // The image as it is painted now (null when there is none or it cannot be decoded).
    const QImage& shownImage() const { return m_shown; }

    QSize sizeHint() const override { return {640, 480}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refit();

    QByteArray m_bytes;
    QImage m_shown;
    QTimer* m_refitTimer;
};

} // namespace ek
