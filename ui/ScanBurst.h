#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace ek {

// Tells a barcode scanner's burst of key strokes from a person's typing by the keys' timing alone, so
// that the rules can be tested and measured without windows. A burst starts when a key is pressed
// less than `maxGapMs` after a different key; from then on every key is held back until a carriage
// return completes the burst as a scan, or until a pause, a rejected text or an over-long burst shows
// that it was typing after all, and the held keys must be handed back in the order they came.
//
// Times are milliseconds of any clock that never goes back; only differences are used.
class ScanBurst
{
  public:
    enum class Verdict
    {
        Pass,     // hand the key on now
        Hold,     // keep the key back until the burst is decided
        Drop,     // the release of a key that a completed scan consumed: nobody sees it
        Complete, // the burst is a scan (text()); the held keys and this one are consumed
        Abort,    // the burst was typing: hand the held keys back in order, then this key
    };

    static constexpr qint64 maxGapMs = 50;
    static constexpr qsizetype defaultMaxLength = 1000;

    // A burst longer than `maxLength` characters is given up as typing, so that a stream of keys
    // that never ends cannot grow the buffer and the held keys without bound.
    explicit ScanBurst(qsizetype maxLength = defaultMaxLength);

    // Asked after every character with the burst so far; a rejection gives the burst up as typing.
    // An empty function accepts every text.
    void setValidator(std::function<bool(const QString&)> validator);

    // A key pressed: `key` its key code, `text` the characters it types (empty for Shift and other keys
    // that type nothing), `time` the moment it was struck (gaps between keys), `now` the moment it is
    // seen here, on the clock that tick() is given.
    Verdict press(int key, QStringView text, qint64 time, qint64 now);
    // A key released: held with the burst when its press was held, dropped when its press was consumed
    // by a scan, passed otherwise, so that no control sees a release without its press.
    Verdict release(int key);
    // Gives a burst up when more than maxGapMs have passed since its last key was seen; true when it
    // did, and the held keys must be handed back.
    bool tick(qint64 now);

    bool inProgress() const { return m_inProgress; }
    // The burst so far; after Complete the scanned text, until the next burst starts.
    const QString& text() const { return m_buffer; }
    qsizetype maxLength() const { return m_maxLength; }

  private:
    Verdict hold(int key);
    Verdict giveUp();
    void forget(int key);

    std::function<bool(const QString&)> m_validator;
    QString m_buffer;
    // Keys whose press was held or consumed and whose release is still to come.
    std::vector<int> m_keptDown;
    qsizetype m_maxLength;
    qsizetype m_heldCount = 0;
    qint64 m_previousTime = 0;
    qint64 m_previousSeen = 0;
    int m_previousKey = 0;
    bool m_hasPrevious = false;
    bool m_inProgress = false;
    // Set when a burst outgrew the limit: the rest of that stream is typing too, until a pause.
    bool m_overlong = false;
};

} // namespace ek
