/*
 * Parses the command line, which accepts only an optional --ini value. Unknown options and any
 * positional argument raise an Error whose text is meant for the user.
 */
#include "app/StartupOptions.h"

#include "db/Error.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace ek {

StartupOptions parseStartupOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption ini(QStringLiteral("ini"),
                                 QStringLiteral("Use this configuration file instead of searching for it."),
                                 QStringLiteral("path"));
    parser.addOption(ini);
    if (!parser.parse(arguments))
        throw Error(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw Error(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst()));

    StartupOptions options;
    if (parser.isSet(ini)) {
        if (parser.value(ini).trimmed().isEmpty())
            throw Error(QStringLiteral("The option --ini needs the path of a configuration file."));
        // Made absolute against the current directory, so a relative path names the same file even
        // if the directory changes later.
        options.iniFile = QFileInfo(parser.value(ini)).absoluteFilePath();
    }
    return options;
}

} // namespace ek
