#pragma once

#include <QString>
#include <QStringList>

// The separators of saved searches: STX opens a filter entry, ETX closes it, US separates the pieces
// inside one. Entries nest (a sub-query filter's piece holds its children's entries).
namespace ek::statestring {

constexpr char16_t kStx = 2;
constexpr char16_t kEtx = 3;
constexpr char16_t kUs = 31;

struct Split
{
    QStringList entries; // complete top-level entries, without their STX and ETX
    bool incomplete = false; // an entry was opened and never closed (a cut-off text)
};
// The top-level entries; text outside entries is ignored.
Split entries(const QString& text);
// The pieces of one entry's body, split at US characters outside nested entries; empty pieces dropped.
QStringList pieces(const QString& text);

} // namespace ek::statestring
