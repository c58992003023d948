/*
 * Parses a command's arguments into positional values, named option values and switches, and gives
 * typed access to them. parse() checks every argument against the options that the command
 * declares, so an unknown option, a repeated value option, a missing value or a wrong positional
 * count raises UsageError at once. required() and number() then read values, each with its own
 * check.
 */
#pragma once

#include "db/Error.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cstdint>

namespace ek::tools {

// A command line that does not fit the command: ekadmin answers it with the usage text.
class UsageError : public Error
{
  public:
    using Error::Error;
};

// A command's arguments: positional ones, options with a value ("--items 5000" or "--items=5000")
// and switches ("--force").
struct CommandLine
{
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> switches;

    static CommandLine parse(const QStringList& args, const QStringList& valueOptions,
                             const QStringList& switchOptions, int positionalCount)
    {
        CommandLine line;
        for (int i = 0; i < args.size(); ++i) {
            const QString& arg = args[i];
            // Anything that does not start with "--" is positional, a lone "-" included.
            if (!arg.startsWith(QLatin1String("--"))) {
                line.positional << arg;
                continue;
            }
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? arg.mid(2) : arg.mid(2, eq - 2);
            // A switch never takes "=value": "--force=1" falls through and is refused unless force
            // is also a value option.
            if (switchOptions.contains(name) && eq < 0) {
                line.switches.insert(name);
            } else if (valueOptions.contains(name)) {
                // A repeated value option is refused rather than overwritten.
                if (line.values.contains(name))
                    throw UsageError(QStringLiteral("--%1 is given twice.").arg(name));
                if (eq >= 0)
                    line.values.insert(name, arg.mid(eq + 1));
                else if (i + 1 < args.size())
                    line.values.insert(name, args[++i]);
                else
                    throw UsageError(QStringLiteral("--%1 needs a value.").arg(name));
            } else {
                throw UsageError(QStringLiteral("Unknown option '%1'.").arg(arg));
            }
        }
        // When no positionals are expected, the message names the first extra one.
        if (line.positional.size() != positionalCount)
            throw UsageError(positionalCount == 0
                                 ? QStringLiteral("Unexpected argument '%1'.").arg(line.positional.value(0))
                                 : QStringLiteral("Expected %1 argument(s), got %2.")
                                       .arg(positionalCount)
                                       .arg(line.positional.size()));
        return line;
    }

    QString required(const QString& name) const
    {
        const QString v = values.value(name);
        // An empty value counts as missing, so "--to=" is refused.
        if (v.isEmpty())
            throw UsageError(QStringLiteral("--%1 is required.").arg(name));
        return v;
    }

    qint64 number(const QString& name, qint64 defaultValue, qint64 minimum) const
    {
        if (!values.contains(name))
            return defaultValue;
        bool ok = false;
        const qint64 n = values.value(name).toLongLong(&ok);
        // Text such as "5k" fails toLongLong; with a minimum of 1, "--items=0" is refused.
        if (!ok || n < minimum)
            throw UsageError(
                QStringLiteral("--%1 needs a whole number of at least %2.").arg(name).arg(minimum));
        return n;
    }

    // The seed defaults to 1, and 0 is allowed.
    std::uint64_t seed() const { return std::uint64_t(number(QStringLiteral("seed"), 1, 0)); }
};

} // namespace ek::tools
