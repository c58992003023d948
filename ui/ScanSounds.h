#pragma once

#include <QObject>

class QSoundEffect;

namespace ek {

// The two sounds that tell a scanning user, without looking, whether a scan was good: short bundled
// tones played asynchronously. A machine that cannot play them (no sound device) gets the system beep
// instead; a sound never blocks or fails a scan.
class ScanSounds : public QObject
{
    Q_OBJECT
public:
    explicit ScanSounds(QObject* parent = nullptr);

    void success();
    void error();

    // True when the tones go to a sound device; false when the system beep stands in for them.
    bool playsTones() const { return m_success != nullptr; }

private:
    void play(QSoundEffect* effect);

    QSoundEffect* m_success = nullptr;
    QSoundEffect* m_error = nullptr;
};

} // namespace ek
