#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QTemporaryDir>

namespace ek::test {

// Writes `text` to `path`, creating the folders; fails the test when it cannot.
void writeTextFile(const QString& path, const QString& text);

// Sets the desktop's message font for one test and puts the previous one back afterwards.
class SystemFontOverride
{
public:
    explicit SystemFontOverride(const QFont& font);
    ~SystemFontOverride();
    void set(const QFont& font);

private:
    QFont m_previous;
};

// Points the window geometry store at a temporary file for one test.
class TemporaryGeometryStore
{
public:
    TemporaryGeometryStore();
    ~TemporaryGeometryStore();
    QString path() const;

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

} // namespace ek::test
