#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ek {

// A program file or shared library mapped into the running process.
struct LoadedModule
{
    QString name;     // the file name without its version ("libQt6Core.so")
    QString version;  // from the file name ("6.4.2"); the program's own file version for the program
    QString path;     // the full path of the file mapped

    bool operator==(const LoadedModule&) const = default;
};

// The files mapped into a process, each once, in the order of their first mapping, from the text of
// its memory map (/proc/<pid>/maps). Anonymous and special mappings ("[heap]", deleted files) are left out.
QStringList mappedFiles(const QByteArray& processMaps);

// Splits a library's file name into its name and the version that follows ".so."
// ("libQt6Core.so.6.4.2" -> "libQt6Core.so", "6.4.2"). Other names keep their whole name and no version.
LoadedModule moduleFromPath(const QString& path);

// The program and libraries loaded in this process (mapped files that are executables or shared
// objects); nothing when the process map cannot be read.
std::optional<QList<LoadedModule>> loadedModules(const QString& processMapsPath = QStringLiteral("/proc/self/maps"));

} // namespace ek
