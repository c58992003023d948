#pragma once

#include <QHash>
#include <QString>

namespace ek {

// The suite's ini format, read whole at once: "[Section]" lines open sections, "Key=Value" lines hold
// values, lines starting with ";" or "#" are comments. Sections and keys match without regard to
// letter case, names and values are trimmed, and the first of two equal keys wins.
class IniFile
{
  public:
    IniFile() = default;

    // Reads a file; false with a reason in `error` when it cannot be read. Text is UTF-8 (a byte-order
    // mark may say UTF-16), or Latin-1 when it is not valid UTF-8.
    bool load(const QString& path, QString* error = nullptr);
    static IniFile fromText(const QString& text);

    bool contains(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // An integer value; the default when the key is missing or its value is not an integer.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer value: 0 is false, any other integer true; otherwise the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

  private:
    void parse(const QString& text);
    static QString keyOf(const QString& section, const QString& key);

    QHash<QString, QString> m_values; // "section\nkey", case-folded -> value
};

} // namespace ek
