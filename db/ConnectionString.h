#pragma once

#include <QString>
#include <QStringList>

// The suite's connection strings: "Name=Value;Name=Value", names compared without regard to case.
namespace ek::connstr {

// Splits at every ";": a trailing ";" adds no empty entry, an empty text gives one empty entry.
QStringList splitEntries(const QString& text);
QString entryName(const QString& entry);
QString entryValue(const QString& entry);

// The value of the first entry with this name, or empty.
QString value(const QString& connectionString, const QString& name);

// Lays the overlay's entries over the base: a non-empty value replaces or appends, an empty value
// deletes the base entry of that name. Joined with ";" and no trailing ";".
QString applyOverlay(const QString& base, const QString& overlay);

// The connection string with every password value replaced, for messages and logs.
QString redacted(const QString& connectionString);

} // namespace ek::connstr
