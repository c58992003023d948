/*
 * Splits saved-search text at STX, ETX and US while counting nesting depth, so a nested entry's
 * separators stay inside the entry or piece that holds it.
 */
#include "search/StateString.h"

namespace ek::statestring {

Split entries(const QString& text)
{
    Split result;
    QString buffer;
    int depth = 0;
    for (QChar c : text) {
        // At depth 0 an STX starts a new entry and drops any text gathered outside entries. Deeper
        // STX characters are kept as part of the body.
        if (c == QChar(kStx)) {
            if (depth > 0)
                buffer += c;
            else
                buffer.clear();
            ++depth;
        } else if (c == QChar(kEtx)) {
            // Only the ETX that brings depth back to 0 completes an entry. Inner ones stay in the
            // body for a later pieces() call.
            if (depth == 1)
                result.entries << buffer;
            else if (depth > 1)
                buffer += c;
            // A stray ETX outside every entry is text outside entries: ignored.
            if (depth > 0)
                --depth;
        } else {
            buffer += c;
        }
    }
    result.incomplete = depth > 0;
    return result;
}

QStringList pieces(const QString& text)
{
    QStringList result;
    QString piece;
    int depth = 0;
    for (QChar c : text) {
        if (c == QChar(kStx))
            ++depth;
        else if (c == QChar(kEtx) && depth > 0)
            --depth;
        // Only a US at depth 0 splits. For example, "a US STX b US c ETX" gives two pieces, and
        // the second keeps its inner US.
        if (c == QChar(kUs) && depth == 0) {
            if (!piece.isEmpty())
                result << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        result << piece;
    return result;
}

} // namespace ek::statestring
