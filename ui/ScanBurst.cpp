#include "ui/ScanBurst.h"

#include <Qt>
#include <algorithm>

namespace ek {

namespace {

// Scanners end a barcode with Enter; the keypad's Enter counts too.
bool isCarriageReturn(int key, QStringView text)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || text == u"\r";
}

} // namespace

ScanBurst::ScanBurst(qsizetype maxLength) : m_maxLength(std::max<qsizetype>(maxLength, 1))
{
    m_buffer.reserve(64);
    m_keptDown.reserve(16);
}

void ScanBurst::setValidator(std::function<bool(const QString&)> validator)
{
    m_validator = std::move(validator);
}

ScanBurst::Verdict ScanBurst::press(int key, QStringView text, qint64 time, qint64 now)
{
    const qint64 gap = time - m_previousTime;
    const bool hadPrevious = m_hasPrevious;
    const bool sameKey = key == m_previousKey;
    m_previousKey = key;
    m_previousTime = time;
    m_previousSeen = now;
    m_hasPrevious = true;

    // A key struck after a pause ends the burst even when the timer has not come round yet (a busy
    // window), so that what counts as a scan does not depend on how late the timer fires.
    const bool paused = gap < 0 || gap > maxGapMs;
    if (m_inProgress && paused)
        return giveUp();

    if (!m_inProgress) {
        const bool fast = hadPrevious && !sameKey && gap >= 0 && gap < maxGapMs;
        if (!fast) {
            m_overlong = false;
            forget(key);
            return Verdict::Pass;
        }
        if (m_overlong) {
            forget(key);
            return Verdict::Pass;
        }
        m_inProgress = true;
        m_buffer.resize(0);
    }

    if (isCarriageReturn(key, text)) {
        // An Enter struck quickly after another key, with no characters before it, is typing: it must
        // reach the control rather than end in an empty scan.
        if (m_buffer.isEmpty())
            return giveUp();
        m_inProgress = false;
        m_heldCount = 0;
        m_keptDown.push_back(key);
        return Verdict::Complete;
    }

    if (!text.isEmpty()) {
        if (m_buffer.size() + text.size() > m_maxLength) {
            m_overlong = true;
            return giveUp();
        }
        m_buffer.append(text);
        if (m_validator && !m_validator(m_buffer))
            return giveUp();
    }
    return hold(key);
}

ScanBurst::Verdict ScanBurst::release(int key)
{
    const auto kept = std::find(m_keptDown.rbegin(), m_keptDown.rend(), key);
    if (kept == m_keptDown.rend())
        return Verdict::Pass;
    m_keptDown.erase(std::next(kept).base());
    if (!m_inProgress)
        return Verdict::Drop;
    return hold(0);
}

bool ScanBurst::tick(qint64 now)
{
    if (!m_inProgress || now - m_previousSeen <= maxGapMs)
        return false;
    giveUp();
    return true;
}

ScanBurst::Verdict ScanBurst::hold(int key)
{
    // Every character may come with a Shift press and both releases.
    if (m_heldCount >= 4 * m_maxLength) {
        m_overlong = true;
        return giveUp();
    }
    ++m_heldCount;
    if (key != 0)
        m_keptDown.push_back(key);
    return Verdict::Hold;
}

ScanBurst::Verdict ScanBurst::giveUp()
{
    m_inProgress = false;
    m_heldCount = 0;
    // Every held press goes back to its control, so their releases must follow them there.
    m_keptDown.clear();
    return Verdict::Abort;
}

void ScanBurst::forget(int key)
{
    // A key pressed again and passed on: a release still expected from an earlier scan was lost
    // (focus moved away), and this key's own release belongs to the control.
    const auto kept = std::find(m_keptDown.begin(), m_keptDown.end(), key);
    if (kept != m_keptDown.end())
        m_keptDown.erase(kept);
}

} // namespace ek
