/*
 * Builds the start-up splash window: a painted logo, three title labels filled from the
 * application info or the program's version information, a caption label and a progress bar. The
 * title labels stay hidden until primaryStepIt takes its first step. Each step then rewrites the
 * caption and moves the bar through progressFor. It also processes pending events once so the
 * window repaints while start-up keeps the message loop from running.
 */
#include "app/SplashForm.h"

#include "access/VersionInfo.h"
#include "app/ApplicationInfo.h"
#include "ui/BgrColor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

namespace ek {
namespace {

// The window's fixed size and the logo's area within it; the progress bar takes the logo's left
// edge and width.
constexpr QSize splashSize(531, 310);
constexpr QRect logoRect(17, 10, 497, 237);

// The suite's logo: a light band with an evidence tag drawn in the brand colour.
class SplashLogo : public QWidget
{
public:
    explicit SplashLogo(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(0, 0, 0, height());
        band.setColorAt(0, Qt::white);
        band.setColorAt(1, QColor(0xE6, 0xED, 0xF8));
        p.fillRect(rect(), band);
        const QColor brand = brandColor();
        p.fillRect(QRect(0, 0, width(), 6), brand);

        // The tag is 110 by 150 pixels, 150 pixels from the right edge, and its outline cuts 30
        // pixels off each top corner.
        const QRectF tag(width() - 150, 48, 110, 150);
        QPainterPath outline;
        outline.moveTo(tag.left() + 30, tag.top());
        outline.lineTo(tag.right() - 30, tag.top());
        outline.lineTo(tag.right(), tag.top() + 30);
        outline.lineTo(tag.right(), tag.bottom());
        outline.lineTo(tag.left(), tag.bottom());
        outline.lineTo(tag.left(), tag.top() + 30);
        outline.closeSubpath();
        p.setPen(QPen(brand, 4));
        p.setBrush(Qt::white);
        p.drawPath(outline);
        p.drawEllipse(QPointF(tag.center().x(), tag.top() + 28), 9, 9);
        for (int line = 0; line < 4; ++line) {
            const qreal y = tag.top() + 70 + line * 20;
            p.drawLine(QPointF(tag.left() + 20, y), QPointF(tag.right() - (line == 3 ? 50 : 20), y));
        }
    }
};

} // namespace

int SplashForm::progressFor(int step, int max)
{
    // A max of zero or less counts as finished instead of dividing by zero.
    if (max <= 0)
        return 100;
    // Done in 64 bits so step * 100 cannot overflow, then clamped: step 3 of 7 gives 300 / 7 = 42,
    // and step 9 of 7 gives 100.
    return int(std::clamp<qint64>(qint64(step) * 100 / max, 0, 100));
}

SplashForm::SplashForm() : StartupForm<QWidget>(Qt::FramelessWindowHint)
{
    // The window is centred on the primary screen at the end of the constructor instead of being
    // placed by a remembered geometry.
    theme()->setRemembersGeometry(false);
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Initializing..."));
    setFixedSize(splashSize);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, brandColor());
    white.setColor(QPalette::Highlight, brandColor());
    setPalette(white);
    setAutoFillBackground(true);

    auto* logo = new SplashLogo(this);
    logo->setGeometry(logoRect);

    m_lblProgramGroup = titleLabel(24, true, QRect(40, 92, 330, 32));
    m_lblModuleName = titleLabel(19, true, QRect(40, 128, 330, 26));
    m_lblVersionNo = titleLabel(13, false, QRect(40, 158, 330, 20));

    m_lblPrimaryCaption = new QLabel(this);
    // Plain text without a buddy: an "&" in a stage name is shown as it is.
    m_lblPrimaryCaption->setTextFormat(Qt::PlainText);
    m_lblPrimaryCaption->setAlignment(Qt::AlignCenter);
    m_lblPrimaryCaption->setGeometry(0, 252, splashSize.width(), 20);
    m_lblPrimaryCaption->hide();

    m_pbarPrimary = new QProgressBar(this);
    m_pbarPrimary->setRange(0, 100);
    m_pbarPrimary->setValue(0);
    m_pbarPrimary->setTextVisible(false);
    m_pbarPrimary->setGeometry(logoRect.left(), 278, logoRect.width(), 16);
    m_pbarPrimary->hide();

    setFileName(QCoreApplication::applicationFilePath());

    // Without a primary screen the window keeps its initial position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QLabel* SplashForm::titleLabel(int pixelSize, bool bold, const QRect& geometry)
{
    auto* label = new QLabel(this);
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    label->hide();
    return label;
}

void SplashForm::setFileName(const QString& path)
{
    m_fileName = path;
    const VersionInfo version(path);
    const ApplicationInfo& info = applicationInfo();
    // A non-empty name from the application info wins; otherwise the program file's version
    // information supplies it.
    m_lblModuleName->setText(info.longGroupName.isEmpty() ? version.productName() : info.longGroupName);
    m_lblProgramGroup->setText(info.longName.isEmpty() ? version.fileDescription() : info.longName);
    m_lblVersionNo->setText(QStringLiteral("Version ") + version.fileVersion());
}

void SplashForm::primaryStepIt(const QString& caption)
{
    primaryStepIt(m_maxSteps, caption);
}

void SplashForm::primaryStepIt(int max, const QString& caption)
{
    if (m_stepCount == 0) {
        m_lblProgramGroup->show();
        m_lblModuleName->show();
        m_lblVersionNo->show();
        // Forced at once because start-up runs before the message loop, so nothing would paint the
        // newly shown labels otherwise.
        repaint();
    }
    ++m_stepCount;
    m_lblPrimaryCaption->setText(QStringLiteral("Initializing [") + caption.trimmed() + QStringLiteral("]..."));
    m_lblPrimaryCaption->repaint();
    m_pbarPrimary->setValue(progressFor(m_stepCount, max));
    // One pass of pending events per step is all the painting and input handling the window gets
    // between start-up stages.
    QCoreApplication::processEvents();
}

} // namespace ek
