#pragma once

#include <QString>
#include <QStringList>

namespace ek {

// What the command line tells the program.
struct StartupOptions
{
    // --ini PATH: the host names the suite's configuration file, and no search is made.
    QString iniFile;
};

// Reads the program's arguments (the first is the program itself). Raises Error with a message for
// the user when they cannot be understood.
StartupOptions parseStartupOptions(const QStringList& arguments);

} // namespace ek
