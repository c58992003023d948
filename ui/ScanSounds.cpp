#include "ui/ScanSounds.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

// The resources live in a static library: nothing would pull them into the program unless asked for.
static void initScanSoundResources()
{
    Q_INIT_RESOURCE(ScanSounds);
}

namespace ek {

namespace {

QSoundEffect* loadTone(const QString& resource, QObject* parent)
{
    auto* effect = new QSoundEffect(parent);
    effect->setSource(QUrl(QStringLiteral("qrc") + resource));
    return effect;
}

} // namespace

ScanSounds::ScanSounds(QObject* parent) : QObject(parent)
{
    initScanSoundResources();
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    m_success = loadTone(QStringLiteral(":/sounds/scan-success.wav"), this);
    m_error = loadTone(QStringLiteral(":/sounds/scan-error.wav"), this);
}

void ScanSounds::success()
{
    play(m_success);
}

void ScanSounds::error()
{
    play(m_error);
}

void ScanSounds::play(QSoundEffect* effect)
{
    // A tone still loading plays once it is loaded; one that cannot be played falls back.
    if (effect == nullptr || effect->status() == QSoundEffect::Error)
        QApplication::beep();
    else
        effect->play();
}

} // namespace ek
