#include "tools/SampleRandom.h"

#include "db/UniqueKey.h"

#include <QRandomGenerator>
#include <numeric>

namespace ek::tools {

SampleRandom::SampleRandom(std::uint64_t seed) : m_state(seed) {}

// splitmix64: small, fast and of good quality for sample data.
std::uint64_t SampleRandom::next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int SampleRandom::between(int lo, int hi)
{
    if (hi <= lo)
        return lo;
    const std::uint64_t span = std::uint64_t(std::int64_t(hi) - lo) + 1;
    return int(lo + std::int64_t(next() % span));
}

double SampleRandom::between(double lo, double hi)
{
    return lo + (hi - lo) * double(next() >> 11) / double(1ULL << 53);
}

bool SampleRandom::chance(double probability)
{
    return between(0.0, 1.0) < probability;
}

int SampleRandom::weighted(const std::vector<int>& weights)
{
    const int total = std::accumulate(weights.begin(), weights.end(), 0);
    int roll = between(0, total - 1);
    for (int i = 0; i < int(weights.size()); ++i) {
        if (roll < weights[std::size_t(i)])
            return i;
        roll -= weights[std::size_t(i)];
    }
    return int(weights.size()) - 1;
}

QString SampleRandom::key()
{
    const std::uint64_t high = next();
    return keyFromBits(high, next());
}

// Written as the key routine writes a GUID: the top 8 bits as two characters, then every 12 bits
// as two characters; the same as hexToKey of the 32 hexadecimal digits, without going through text
// millions of times. The alphabet is in ascending character order, so keys sort as their bits do.
QString keyFromBits(std::uint64_t high, std::uint64_t low)
{
    const auto bits = [&](int shift, int count) {
        std::uint64_t v;
        if (shift >= 64)
            v = high >> (shift - 64);
        else if (shift == 0)
            v = low;
        else
            v = (high << (64 - shift)) | (low >> shift);
        return int(v & ((1ULL << count) - 1));
    };
    const QString& alphabet = keyAlphabet();
    QString key(22, Qt::Uninitialized);
    QChar* out = key.data();
    const auto put = [&](int value) {
        *out++ = alphabet[value >> 6];
        *out++ = alphabet[value & 63];
    };
    put(bits(120, 8));
    for (int shift = 108; shift >= 0; shift -= 12)
        put(bits(shift, 12));
    return key;
}

KeySequence::KeySequence() : m_random(QRandomGenerator::system()->generate64())
{
    // Milliseconds since the epoch in the top 48 bits, 16 random bits below them.
    m_high = (std::uint64_t(QDateTime::currentMSecsSinceEpoch()) << 16) | (m_random.next() & 0xFFFF);
}

QString KeySequence::next()
{
    // A counter above 24 random bits: strictly increasing within the run.
    return keyFromBits(m_high, (++m_counter << 24) | (m_random.next() & 0xFFFFFF));
}

QDateTime SampleRandom::dateTimeBetween(const QDateTime& from, const QDateTime& to)
{
    const qint64 span = from.secsTo(to);
    if (span <= 0)
        return from;
    return from.addSecs(qint64(next() % std::uint64_t(span + 1)));
}

QString SampleRandom::digits(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + between(0, 9));
    return s;
}

QString SampleRandom::letters(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'A' + between(0, 25));
    return s;
}

} // namespace ek::tools
