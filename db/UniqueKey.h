#pragma once

#include <QString>

#include <array>

// The 22-character key of every row the program inserts: the 128 bits of a fresh GUID written in a
// 64-character alphabet. Its first character is always one of "0" to "3".
namespace ek {

// "0"-"9", "A"-"Z", "a"-"z", "{", "|": a character's value is its position.
const QString& keyAlphabet();

QString newUniqueKey();

// The 128 bits of a GUID, in the order its text form writes them.
using GuidBytes = std::array<unsigned char, 16>;

// A new random GUID (version 4).
GuidBytes newGuidBytes();
// A GUID in its text form with braces and hyphens, upper-case.
QString guidText(const GuidBytes& guid);
// A new random GUID (version 4) in its text form.
QString newGuidText();
// The key of a GUID: the same as the key of its text form, without writing and reading the text.
QString uniqueKeyFromGuid(const GuidBytes& guid);

// The hexadecimal digits of a text, upper-cased; everything else dropped.
QString hexDigitsOnly(const QString& text);
// 32 hexadecimal digits as a key: from the right, each group of three digits becomes two key
// characters, and the two leftmost digits become the first two. Empty unless given 32 digits.
QString hexToKey(const QString& hexDigits);
// `value` as `digits` characters of the key alphabet, most significant first.
QString intToKeyDigits(int digits, int value);

// The key of a GUID given as text (any form with 32 hexadecimal digits); empty for anything else.
QString uniqueKeyFromGuid(const QString& guidText);

} // namespace ek
