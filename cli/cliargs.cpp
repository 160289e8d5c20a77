#include "cli/cliargs.h"

#include "common/buildinfo.h"

#include <QCommandLineParser>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace
{

const QString Ports = QStringLiteral("ports");
const QString Scan = QStringLiteral("scan");
const QString Find = QStringLiteral("find");
const QString Read = QStringLiteral("read");
const QString Write = QStringLiteral("write");
const QString Params = QStringLiteral("params");
const QString InitMemory = QStringLiteral("init-memory");
const QString Monitor = QStringLiteral("monitor");
const QString Backup = QStringLiteral("backup");
const QString Restore = QStringLiteral("restore");
const QString Report = QStringLiteral("report");

// Options every subcommand takes.
const QStringList CommonOptions{"--ini", "--log", "--json", "--quiet", "--help"};

// Further options per subcommand.
QStringList optionsOf(const QString &command)
{
    static const QMap<QString, QStringList> options{
        {Ports, {}},
        {Scan, {"--com"}},
        {Find, {"--com"}},
        {Read, {"--com", "--buttons", "--install", "--output", "--site"}},
        {Write, {"--com", "--buttons", "--install", "--site", "--verify", "--yes", "--no-backup"}},
        {Params, {"--com", "--serial", "--set", "--verify", "--no-backup"}},
        {InitMemory, {"--com", "--buttons", "--install", "--verify", "--yes", "--no-backup"}},
        {Monitor, {"--com", "--seconds"}},
        {Backup, {"--com", "--output"}},
        {Restore, {"--com", "--yes", "--no-backup"}},
        {Report, {"--output"}},
    };
    return options.value(command);
}

bool takesValue(const QString &option)
{
    static const QSet<QString> valued{"--ini",    "--log",    "--com", "--buttons", "--install",
                                      "--output", "--serial", "--set", "--seconds", "--site"};
    return valued.contains(option);
}

const QString Program = QStringLiteral("korvel-cli");
const QString Help = QStringLiteral("help");

// The parser only parses: UsageText is the help, so the options carry no
// descriptions.
void addOptions(QCommandLineParser &parser, const QStringList &options)
{
    for (const QString &option : options) {
        QStringList names{option.mid(2)};
        if (option == QLatin1String("--output"))
            names.prepend(QStringLiteral("o"));
        else if (option == QLatin1String("--help"))
            names.prepend(QStringLiteral("h"));
        QCommandLineOption parsed(names);
        if (takesValue(option))
            parsed.setValueName(QStringLiteral("VALUE"));
        parser.addOption(parsed);
    }
}

// An option as the parser found it, by its long name.
QString longName(const QString &name)
{
    if (name == QLatin1String("o"))
        return QStringLiteral("output");
    if (name == QLatin1String("h"))
        return Help;
    if (name == QLatin1String("v"))
        return QStringLiteral("version");
    return name;
}

// A name the parser did not know, with the dashes it was given with.
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What failed in a parse that met no unknown option. QCommandLineParser
// words it in its own way; scripts and the tests match these texts.
QString valueError(const QCommandLineParser &parser, const QStringList &args)
{
    // A value option without its value: it ended the arguments.
    QStringList found;
    for (const QString &name : parser.optionNames())
        found.append(longName(name));
    for (const QString &name : std::as_const(found)) {
        if (takesValue(QStringLiteral("--") + name) &&
            parser.values(name).size() < found.count(name))
            return QStringLiteral("--%1 needs a value").arg(name);
    }
    // Otherwise a flag came with "=VALUE"; the parser does not say which.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg.size() < 2 || !arg.startsWith(QLatin1Char('-')))
            continue;
        const QString option =
            QStringLiteral("--") + longName(arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1)
                                                .section(QLatin1Char('='), 0, 0));
        const bool inlineValue = arg.contains(QLatin1Char('='));
        if (takesValue(option)) {
            if (!inlineValue)
                ++i; // its value
        } else if (inlineValue) {
            return QStringLiteral("%1 takes no value").arg(option);
        }
    }
    return parser.errorText();
}

// The largest door-station serial: five hexadecimal digits on the bus.
constexpr int MaxStationSerial = 0xFFFFF;
constexpr int MaxButtonCount = 99;

bool parsePositive(const QString &text, int max, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= 1 && value <= max;
}

bool parseFlag(const QString &text, bool &value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("on") ||
        t == QLatin1String("true")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("no") || t == QLatin1String("off") ||
        t == QLatin1String("false")) {
        value = false;
        return true;
    }
    return false;
}

} // namespace

QStringList CliCommands()
{
    return {Ports, Scan, Find, Read, Write, Params, InitMemory, Monitor, Backup, Restore, Report};
}

QString HalfSecondsText(int halfSeconds)
{
    return halfSeconds % 2 ? QStringLiteral("%1.5").arg(halfSeconds / 2)
                           : QString::number(halfSeconds / 2);
}

bool ParseButtonList(const QString &text, QList<int> &counts, QString &error)
{
    counts.clear();
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int count = part.trimmed().toInt(&ok);
        if (!ok || count < 0 || count > MaxButtonCount) {
            error = QStringLiteral("--buttons: \"%1\" is not a button count 0..%2")
                        .arg(part.trimmed())
                        .arg(MaxButtonCount);
            return false;
        }
        counts.append(count);
    }
    return true;
}

bool ParseInstallText(const QString &text, QList<StationCount> &stations, QString &error)
{
    stations.clear();
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields =
            line.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
        const auto fail = [&](const QString &why) {
            error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        };
        StationCount station;
        bool ok = false;
        station.serial = fields.at(0).toInt(&ok);
        if (!ok || station.serial <= 0 || station.serial > MaxStationSerial)
            return fail(QStringLiteral("\"%1\" is not a door station serial 1..%2")
                            .arg(fields.at(0))
                            .arg(MaxStationSerial));
        if (fields.size() < 2)
            return fail(QStringLiteral("door station %1 has no button count").arg(station.serial));
        station.count = fields.at(1).toInt(&ok);
        if (!ok || station.count < 0 || station.count > MaxButtonCount)
            return fail(QStringLiteral("\"%1\" is not a button count 0..%2")
                            .arg(fields.at(1))
                            .arg(MaxButtonCount));
        for (const QString &flag : fields.mid(2)) {
            if (flag.compare(QLatin1String("video"), Qt::CaseInsensitive) == 0)
                station.video = true;
            else if (flag.compare(QLatin1String("Korvel"), Qt::CaseInsensitive) == 0)
                station.series = QStringLiteral("Korvel");
            else if (flag.compare(QLatin1String("Pentry"), Qt::CaseInsensitive) == 0)
                station.series = QStringLiteral("Pentry");
            else
                return fail(QStringLiteral("unknown flag \"%1\"").arg(flag));
        }
        for (const StationCount &other : std::as_const(stations)) {
            if (other.serial == station.serial)
                return fail(QStringLiteral("door station %1 twice").arg(station.serial));
        }
        stations.append(station);
    }
    return true;
}

bool ReadInstallFile(const QString &path, QList<StationCount> &stations, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    if (!ParseInstallText(QString::fromLocal8Bit(file.readAll()), stations, error)) {
        error = path + QStringLiteral(", ") + error;
        return false;
    }
    return true;
}

bool ParseParamChanges(const QString &text, ParamChanges &out, QString &error)
{
    out = ParamChanges();
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString value = item.section(QLatin1Char('='), 1).trimmed();
        // What the key takes, so that a refused value names its range.
        const auto bad = [&](const QString &takes) {
            error = QStringLiteral("--set: \"%1\" is not a valid setting").arg(item.trimmed());
            if (!takes.isEmpty())
                error += QStringLiteral(": %1 takes %2").arg(key, takes);
            return false;
        };
        if (!item.contains(QLatin1Char('=')))
            return bad(QString());
        bool ok = false;
        if (key == ParamKey::AsAddress) {
            const int v = value.toInt(&ok);
            if (!ok || v < 0 || v > 63)
                return bad(QStringLiteral("0..63"));
            out.asAddress = v;
        } else if (key == ParamKey::RContactTime) {
            const int v = value.toInt(&ok);
            if (!ok || v < 0 || v > 7)
                return bad(QStringLiteral("0..7 seconds"));
            out.rContactTime = v;
        } else if (key == ParamKey::IndoorDeviceTime) {
            // Seconds in half steps, as the dialog offers them; the comma
            // separates settings, so the decimal mark is a full stop.
            const double v = value.toDouble(&ok);
            const double halves = v * 2;
            if (!ok || halves < 0 || halves > 15 || halves != double(int(halves)))
                return bad(QStringLiteral("0..7.5 seconds in steps of 0.5"));
            out.indoorDeviceTime = int(halves);
        } else if (key == ParamKey::AsFixed || key == ParamKey::UseAsLight) {
            bool flag = false;
            if (!parseFlag(value, flag))
                return bad(QStringLiteral("0 or 1"));
            (key == ParamKey::AsFixed ? out.asFixed : out.useAsLight) = flag;
        } else {
            error = QStringLiteral("--set: unknown setting \"%1\" (known: %2)")
                        .arg(key, QStringList{ParamKey::AsAddress, ParamKey::AsFixed,
                                              ParamKey::RContactTime, ParamKey::IndoorDeviceTime,
                                              ParamKey::UseAsLight}
                                      .join(QStringLiteral(", ")));
            return false;
        }
    }
    if (!out.any()) {
        error = QStringLiteral("--set: no setting given");
        return false;
    }
    return true;
}

bool ParseCliArgs(const QStringList &args, CliOptions &out, QString &error)
{
    out = CliOptions();
    // The top level takes its options up to the subcommand and leaves the
    // rest to the subcommand's own parser.
    QCommandLineParser top;
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption version = top.addVersionOption();
    addOptions(top, CommonOptions);
    const bool topParsed = top.parse(QStringList{Program} + args);
    const QStringList rest = top.positionalArguments();
    const QString command = rest.value(0);
    const bool known = CliCommands().contains(command);

    // An unknown subcommand still gets the common options, so that its
    // --help shows the program's help.
    QCommandLineParser sub;
    addOptions(sub, CommonOptions + optionsOf(command));
    const bool subParsed = sub.parse(QStringList{Program} + rest.mid(1));

    // --help wins over every other check, which would only be in its way.
    if (top.isSet(Help) || sub.isSet(Help)) {
        out.help = true;
        if (known)
            out.command = command;
        return true;
    }
    if (top.isSet(version)) {
        out.version = true;
        return true;
    }
    if (!topParsed) {
        if (!top.unknownOptionNames().isEmpty()) {
            const QString name = top.unknownOptionNames().first();
            const QString option = dashed(name);
            const QStringList commands = CliCommands();
            const bool ofASubcommand =
                std::any_of(commands.cbegin(), commands.cend(), [&](const QString &c) {
                    return optionsOf(c).contains(QStringLiteral("--") + longName(name));
                });
            error = ofASubcommand ? QStringLiteral("%1 comes after the subcommand").arg(option)
                                  : QStringLiteral("unknown option %1").arg(option);
        } else {
            error = valueError(top, args);
        }
        return false;
    }
    if (command.isEmpty()) {
        error = QStringLiteral("no subcommand given");
        return false;
    }
    out.command = command;
    if (!known) {
        error = QStringLiteral("unknown subcommand \"%1\"").arg(out.command);
        return false;
    }
    if (!subParsed) {
        error = sub.unknownOptionNames().isEmpty()
                    ? valueError(sub, rest.mid(1))
                    : QStringLiteral("%1 takes no option %2")
                          .arg(out.command, dashed(sub.unknownOptionNames().first()));
        return false;
    }

    // Both levels together, in the order given; -o counts as --output.
    QStringList found;
    for (const QString &name : top.optionNames() + sub.optionNames())
        found.append(QStringLiteral("--") + longName(name));
    for (const QString &option : std::as_const(found)) {
        if (found.count(option) > 1) {
            error = QStringLiteral("%1 given twice").arg(option);
            return false;
        }
    }
    for (const QString &option : std::as_const(found)) {
        const QString name = option.mid(2);
        const QString value = top.optionNames().contains(name) ? top.value(name) : sub.value(name);
        if (option == QLatin1String("--com")) {
            if (!parsePositive(value, 256, out.com)) {
                error = QStringLiteral("--com: \"%1\" is not a port number 1..256").arg(value);
                return false;
            }
        } else if (option == QLatin1String("--seconds")) {
            if (!parsePositive(value, 24 * 3600, out.seconds)) {
                error = QStringLiteral("--seconds: \"%1\" is not a number of seconds 1..%2")
                            .arg(value)
                            .arg(24 * 3600);
                return false;
            }
        } else if (option == QLatin1String("--serial")) {
            int serial = 0;
            if (!parsePositive(value, MaxStationSerial, serial)) {
                error = QStringLiteral("--serial: \"%1\" is not a door station serial 1..%2")
                            .arg(value)
                            .arg(MaxStationSerial);
                return false;
            }
            out.serial = serial;
        } else if (option == QLatin1String("--buttons")) {
            QList<int> counts;
            if (!ParseButtonList(value, counts, error))
                return false;
            out.buttons = counts;
        } else if (option == QLatin1String("--install")) {
            QList<StationCount> stations;
            if (!ReadInstallFile(value, stations, error))
                return false;
            out.install = stations;
        } else if (option == QLatin1String("--set")) {
            ParamChanges changes;
            if (!ParseParamChanges(value, changes, error))
                return false;
            out.set = changes;
        } else if (option == QLatin1String("--ini")) {
            out.iniPath = value;
        } else if (option == QLatin1String("--log")) {
            out.logPath = value;
        } else if (option == QLatin1String("--output")) {
            out.output = value;
        } else if (option == QLatin1String("--site")) {
            out.site = value;
        } else if (option == QLatin1String("--no-backup")) {
            out.noBackup = true;
        } else if (option == QLatin1String("--verify")) {
            out.verify = true;
        } else if (option == QLatin1String("--yes")) {
            out.yes = true;
        } else if (option == QLatin1String("--json")) {
            out.json = true;
        } else if (option == QLatin1String("--quiet")) {
            out.quiet = true;
        }
    }

    const QStringList positional = sub.positionalArguments();
    if (out.command == Write && !out.site.isEmpty()) {
        if (!positional.isEmpty()) {
            error = QStringLiteral("write takes the phone list FILE or --site, not both");
            return false;
        }
    } else if (out.command == Write || out.command == Restore || out.command == Report) {
        const QString what = out.command == Write ? QStringLiteral("phone-list file")
                             : out.command == Restore ? QStringLiteral("backup file")
                                                      : QStringLiteral("site file");
        if (positional.size() != 1) {
            error = positional.isEmpty() ? QStringLiteral("%1 needs the %2").arg(out.command, what)
                                         : QStringLiteral("%1 takes one %2").arg(out.command, what);
            return false;
        }
        out.file = positional.first();
    } else if (!positional.isEmpty()) {
        error = QStringLiteral("%1 takes no argument \"%2\"").arg(out.command, positional.first());
        return false;
    }
    if (out.buttons && out.install) {
        error = QStringLiteral("give --buttons or --install, not both");
        return false;
    }
    if (!out.site.isEmpty() && out.command == Write && (out.buttons || out.install)) {
        error = QStringLiteral("write --site takes the button counts from the site file; give "
                               "no --buttons or --install");
        return false;
    }
    if ((out.command == Backup || out.command == Report) && out.output.isEmpty()) {
        error = QStringLiteral("%1 needs -o FILE").arg(out.command);
        return false;
    }
    // A site file brings its own button counts.
    const bool needsCounts =
        (out.command == Read || out.command == Write || out.command == InitMemory) &&
        out.site.isEmpty();
    if (needsCounts && !out.buttons && !out.install) {
        error =
            QStringLiteral("%1 needs the button counts: --buttons or --install").arg(out.command);
        return false;
    }
    if (out.verify && out.command == Params && !out.set) {
        error = QStringLiteral("--verify applies to params --set only");
        return false;
    }
    return true;
}

QString UsageText(const QString &command)
{
    const QString common =
        QStringLiteral("Options of every subcommand:\n") +
        (KORVEL_PACKAGED
             ? QStringLiteral("  --ini FILE     settings file (default: "
                              "~/.config/Korvel/Korvel.x64.ini)\n")
             : QStringLiteral("  --ini FILE     settings file (default: Korvel.x64.ini beside the "
                              "program)\n")) +
        QStringLiteral(
        "  --log FILE     write the operation log to FILE instead of standard error\n"
        "  --json         print the result as one JSON object\n"
        "  --quiet        no progress line on standard error\n"
        "  --help         this help\n");
    const QString com = QStringLiteral(
        "  --com N        COM port of the interface box (default: the last good port of the\n"
        "                 settings file; on Linux KORVEL_COM<N> may name its device)\n");
    const QString counts = QStringLiteral(
        "  --buttons LIST button count of each door station found, in bus order: MAIN first,\n"
        "                 then the EXT stations by order; 0 leaves a door station out\n"
        "  --install FILE one door station per line: serial, button count, optionally\n"
        "                 \"video\" and a series (Korvel, Pentry); 0 buttons leaves it out\n");
    const QString exits = QStringLiteral(
        "Exit codes: 0 done, 1 the operation failed on the bus (time-out, retries used up,\n"
        "verify mismatch), 2 bad usage or bad input, 3 no interface box or door station.\n");

    if (command == Ports)
        return QStringLiteral("Usage: korvel-cli ports [options]\n\n"
                              "Lists the COM ports as the window's port list shows them.\n\n") +
               common;
    if (command == Scan)
        return QStringLiteral("Usage: korvel-cli scan [--com N] [options]\n\n"
                              "Asks the interface box on the port for its model and serial.\n\n") +
               com + common + QLatin1Char('\n') + exits;
    if (command == Find)
        return QStringLiteral(
                   "Usage: korvel-cli find [--com N] [options]\n\n"
                   "Finds the interface box and the door stations on the bus. Prints one line\n"
                   "per door station: serial, MAIN or EXT, series, order, and \"video\" for a\n"
                   "video MAIN.\n\n") +
               com + common + QLatin1Char('\n') + exits;
    const QString noBackup = QStringLiteral(
        "  --no-backup    write without reading the memory into the backup folder first\n"
        "                 (default: a backup when the settings file says so, as the window)\n");
    if (command == Read)
        return QStringLiteral(
                   "Usage: korvel-cli read [--com N] (--buttons LIST | --install FILE)\n"
                   "                 [-o FILE] [--site SITE]\n\n"
                   "Finds the door stations and reads the phone serials of every active one\n"
                   "into a phone list.\n\n") +
               com + counts +
               QStringLiteral("  -o, --output FILE  write the phone list to FILE (default: "
                              "standard output)\n"
                              "  --site SITE    save what was read as a site file; an existing "
                              "SITE gives\n"
                              "                 the button counts when none are given\n") +
               common + QLatin1Char('\n') + exits;
    if (command == Write)
        return QStringLiteral(
                   "Usage: korvel-cli write FILE [--com N] (--buttons LIST | --install FILE)\n"
                   "                  [--verify] [--yes] [--no-backup]\n"
                   "       korvel-cli write --site SITE [--com N] [--verify] [--yes] "
                   "[--no-backup]\n\n"
                   "Finds the door stations and writes the phone list FILE to them; line n is\n"
                   "call button n. With --site, the site file's phone table is written with\n"
                   "its own button counts, series and order.\n\n") +
               com + counts +
               QStringLiteral(
                   "  --site SITE    the site file to write\n"
                   "  --verify       read every door station back and compare (also on when\n"
                   "                 the settings file has aVerifyWrite=1)\n"
                   "  --yes          answer the window's questions with yes (default: no), and\n"
                   "                 write a list with fields that are not phone serials, those\n"
                   "                 fields left empty (default: refused with exit code 2)\n") +
               noBackup + common + QLatin1Char('\n') + exits;
    if (command == Params)
        return QStringLiteral(
                   "Usage: korvel-cli params [--com N] [--serial S] [--set KEY=VALUE,...]\n"
                   "                  [--verify]\n\n"
                   "Reads the MAIN's parameter block and prints its five settings:\n"
                   "  as-address   AS address, 0..63\n"
                   "  as-fixed     fixed AS address, 0 or 1\n"
                   "  r-time       R contact time in seconds, 0..7\n"
                   "  device-time  indoor device time in seconds, 0..7.5 in half seconds\n"
                   "  light        use the door opener protocol as light, 0 or 1\n"
                   "With --set the given settings are written over the block read (the other\n"
                   "bits of the block are kept).\n\n") +
               com +
               QStringLiteral("  --serial S     the MAIN door station (default: the MAIN found)\n"
                              "  --set LIST     settings to write, e.g. as-address=5,light=1\n"
                              "  --verify       read the block back after writing and compare\n") +
               noBackup + common + QLatin1Char('\n') + exits;
    if (command == InitMemory)
        return QStringLiteral(
                   "Usage: korvel-cli init-memory [--com N] (--buttons LIST | --install FILE)\n"
                   "                  [--verify] [--yes]\n\n"
                   "\"Init memory\" for a Pentry MAIN: writes the default parameter block, then\n"
                   "four buttons with the phones 101 to 104.\n\n") +
               com + counts +
               QStringLiteral("  --verify       read back and compare after writing\n"
                              "  --yes          answer the window's questions with yes\n") +
               noBackup + common + QLatin1Char('\n') + exits;
    if (command == Monitor)
        return QStringLiteral(
                   "Usage: korvel-cli monitor [--com N] [--seconds T]\n\n"
                   "Finds the door stations, then prints every button press the box reports\n"
                   "until T seconds have passed or the program is interrupted (Ctrl-C).\n\n") +
               com +
               QStringLiteral("  --seconds T    stop after T seconds (default: run until "
                              "interrupted)\n") +
               common + QLatin1Char('\n') + exits;
    if (command == Backup)
        return QStringLiteral(
                   "Usage: korvel-cli backup [--com N] -o FILE\n\n"
                   "Finds the door stations and reads the phone serials of every one with a\n"
                   "known layout, and the MAIN's parameter block, into the site file FILE.\n"
                   "Nothing is written to the door stations.\n\n") +
               com + QStringLiteral("  -o, --output FILE  the backup file (.qbxsite)\n") + common +
               QLatin1Char('\n') + exits;
    if (command == Restore)
        return QStringLiteral(
                   "Usage: korvel-cli restore FILE [--com N] [--yes] [--no-backup]\n\n"
                   "Finds the door stations and writes the memory held in the backup FILE\n"
                   "back, byte for byte, then reads it back and compares. Only to the door\n"
                   "stations it was read from; it asks first (--yes answers yes).\n\n") +
               com +
               QStringLiteral("  --yes          restore without asking (default: the answer is "
                              "no)\n") +
               noBackup + common + QLatin1Char('\n') + exits;
    if (command == Report)
        return QStringLiteral("Usage: korvel-cli report FILE -o REPORT.pdf\n\n"
                              "Writes the report for the customer of the site file FILE as a "
                              "PDF:\nthe site, the door stations, every button with its phones "
                              "and name,\nthe parameters and the last verify.\n\n") +
               common + QLatin1Char('\n') + exits;
    return QStringLiteral(
               "Usage: korvel-cli SUBCOMMAND [options]\n\n"
               "The bus operations of Korvel from the command line. Log lines go to standard\n"
               "error (or --log FILE), results to standard output. While the door stations'\n"
               "memory is read or written, a progress line goes to standard error at most\n"
               "once a second (--quiet leaves it out).\n\n"
               "Subcommands:\n"
               "  ports        list the COM ports\n"
               "  scan         model and serial of the interface box\n"
               "  find         the door stations on the bus\n"
               "  read         read the phone serials into a phone list\n"
               "  write FILE   write a phone list to the door stations\n"
               "  params       read (or with --set write) the MAIN's parameters\n"
               "  init-memory  \"Init memory\" for a Pentry MAIN\n"
               "  monitor      print the button presses on the bus\n"
               "  backup       read the door stations' memory into a site file\n"
               "  restore FILE write a backup back to the door stations\n"
               "  report FILE  the customer's report of a site file as a PDF\n\n"
               "korvel-cli SUBCOMMAND --help describes one.\n\n"
               "Options before the subcommand: those of every subcommand, and\n"
               "  --version      print the program's version\n\n") +
           common + QLatin1Char('\n') + exits;
}
