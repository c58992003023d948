#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ek::tools {

// The random source of the sample data: the same seed gives the same data on every machine (a
// fixed generator and our own range mapping, nothing implementation-defined).
class SampleRandom
{
public:
    explicit SampleRandom(std::uint64_t seed);

    std::uint64_t next();
    // lo..hi, both included.
    int between(int lo, int hi);
    double between(double lo, double hi);
    bool chance(double probability);
    // An index drawn by the weights given.
    int weighted(const std::vector<int>& weights);
    template <typename List> const auto& pick(const List& list) { return list[between(0, int(list.size()) - 1)]; }

    // A UniqueKey-shaped key (22 characters, first one "0" to "3") made from this source.
    QString key();
    // A date-time between the two, to the second.
    QDateTime dateTimeBetween(const QDateTime& from, const QDateTime& to);
    QString digits(int count);
    QString letters(int count);

private:
    std::uint64_t m_state;
};

// Keys for rows made in bulk: ordered by time within a run and from run to run, as time-based
// GUIDs are, so that inserting them appends to the key indexes instead of touching pages all
// over them. Unique across runs by the start time and a random part.
class KeySequence
{
public:
    KeySequence();
    QString next();

private:
    std::uint64_t m_high;
    std::uint64_t m_counter = 0;
    SampleRandom m_random;
};

// The 22-character key of 128 bits (first character "0" to "3").
QString keyFromBits(std::uint64_t high, std::uint64_t low);

} // namespace ek::tools
