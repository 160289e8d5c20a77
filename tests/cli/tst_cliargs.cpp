// The command line of korvel-cli: what is taken, and what is refused before
// anything reaches the bus.
#include "cli/cliargs.h"

#include <QtTest>

class TestCliArgs : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void helpAndVersion_data();
    void helpAndVersion();
    void paramSettings_data();
    void paramSettings();
    void installFile_data();
    void installFile();
};

void TestCliArgs::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("file");

    QTest::newRow("value after =") << QStringList{"scan", "--com=12"} << "" << 12 << "";
    QTest::newRow("write with its file after options")
        << QStringList{"write", "--buttons", "4", "--com", "3", "list.txt", "--verify"} << "" << 3
        << "list.txt";
    QTest::newRow("com out of range") << QStringList{"find", "--com", "257"}
                                      << "--com: \"257\" is not a port number 1..256" << 0 << "";
    QTest::newRow("value missing")
        << QStringList{"find", "--com"} << "--com needs a value" << 0 << "";
    QTest::newRow("flag with value") << QStringList{"write", "a", "--buttons", "4", "--verify=1"}
                                     << "--verify takes no value" << 0 << "";
    QTest::newRow("option twice") << QStringList{"scan", "--com", "1", "--com", "2"}
                                  << "--com given twice" << 0 << "";
    QTest::newRow("two files") << QStringList{"write", "a", "b", "--buttons", "4"}
                               << "write takes one phone-list file" << 0 << "";
    QTest::newRow("unreadable installation file")
        << QStringList{"read", "--buttons", "4", "--install", "/nonexistent/x"}
        << "/nonexistent/x: No such file or directory" << 0 << "";
    QTest::newRow("negative count") << QStringList{"read", "--buttons", "4,-1"}
                                    << "--buttons: \"-1\" is not a button count 0..99" << 0 << "";
    QTest::newRow("verify without --set")
        << QStringList{"params", "--verify"} << "--verify applies to params --set only" << 0 << "";
    QTest::newRow("argument of a command without one")
        << QStringList{"find", "extra"} << "find takes no argument \"extra\"" << 0 << "";
    // A site file brings its own counts.
    QTest::newRow("write --site") << QStringList{"write", "--site", "a.qbxsite", "--no-backup"}
                                  << "" << 0 << "";
    QTest::newRow("write --site and a list")
        << QStringList{"write", "list.txt", "--site", "a.qbxsite"}
        << "write takes the phone list FILE or --site, not both" << 0 << "";
    QTest::newRow("write --site and counts")
        << QStringList{"write", "--site", "a.qbxsite", "--buttons", "4"}
        << "write --site takes the button counts from the site file; give no --buttons or "
           "--install"
        << 0 << "";
    QTest::newRow("read --site without counts") << QStringList{"read", "--site", "a.qbxsite"}
                                                << "" << 0 << "";
    QTest::newRow("backup without -o")
        << QStringList{"backup", "--com", "7"} << "backup needs -o FILE" << 0 << "";
    QTest::newRow("restore") << QStringList{"restore", "b.qbxsite", "--yes", "--com", "2"} << ""
                             << 2 << "b.qbxsite";
    QTest::newRow("restore without its file")
        << QStringList{"restore", "--yes"} << "restore needs the backup file" << 0 << "";
    QTest::newRow("report takes no port")
        << QStringList{"report", "a.qbxsite", "-o", "r.pdf", "--com", "7"}
        << "report takes no option --com" << 0 << "";
    QTest::newRow("no backup on a read")
        << QStringList{"read", "--buttons", "4", "--no-backup"} << "read takes no option --no-backup"
        << 0 << "";
    QTest::newRow("--quiet on any subcommand") << QStringList{"ports", "--quiet"} << "" << 0 << "";
    QTest::newRow("--quiet with a value")
        << QStringList{"find", "--quiet=1"} << "--quiet takes no value" << 0 << "";

    // A value out of range names the range.
    QTest::newRow("count above the largest")
        << QStringList{"write", "a", "--buttons", "10,100"}
        << "--buttons: \"100\" is not a button count 0..99" << 0 << "";
    QTest::newRow("no seconds") << QStringList{"monitor", "--seconds", "0"}
                                << "--seconds: \"0\" is not a number of seconds 1..86400" << 0
                                << "";
    QTest::newRow("more than a day")
        << QStringList{"monitor", "--seconds", "86401"}
        << "--seconds: \"86401\" is not a number of seconds 1..86400" << 0 << "";
    QTest::newRow("serial of six hex digits")
        << QStringList{"params", "--serial", "1048576"}
        << "--serial: \"1048576\" is not a door station serial 1..1048575" << 0 << "";
    QTest::newRow("largest serial")
        << QStringList{"params", "--serial", "1048575"} << "" << 0 << "";
    QTest::newRow("AS address") << QStringList{"params", "--set", "as-address=99"}
                                << "--set: \"as-address=99\" is not a valid setting: as-address "
                                   "takes 0..63"
                                << 0 << "";
    QTest::newRow("AS address not a number")
        << QStringList{"params", "--set", "as-address=five"}
        << "--set: \"as-address=five\" is not a valid setting: as-address takes 0..63" << 0 << "";
    QTest::newRow("R contact time") << QStringList{"params", "--set", "light=1,r-time=8"}
                                    << "--set: \"r-time=8\" is not a valid setting: r-time takes "
                                       "0..7 seconds"
                                    << 0 << "";
    QTest::newRow("indoor device time")
        << QStringList{"params", "--set", "device-time=8"}
        << "--set: \"device-time=8\" is not a valid setting: device-time takes 0..7.5 seconds in "
           "steps of 0.5"
        << 0 << "";
    QTest::newRow("flag") << QStringList{"params", "--set", "AS-Fixed=2"}
                          << "--set: \"AS-Fixed=2\" is not a valid setting: as-fixed takes 0 or 1"
                          << 0 << "";
    QTest::newRow("no value at all") << QStringList{"params", "--set", "light"}
                                     << "--set: \"light\" is not a valid setting" << 0 << "";

    // Options before the subcommand, -o and --output as one option, "--".
    QTest::newRow("common option before the subcommand")
        << QStringList{"--json", "scan", "--com", "5"} << "" << 5 << "";
    QTest::newRow("common option on both sides")
        << QStringList{"--quiet", "scan", "--quiet"} << "--quiet given twice" << 0 << "";
    QTest::newRow("subcommand option before the subcommand")
        << QStringList{"--com", "5", "scan"} << "--com comes after the subcommand" << 0 << "";
    QTest::newRow("unknown option before the subcommand")
        << QStringList{"--erase", "scan"} << "unknown option --erase" << 0 << "";
    QTest::newRow("value missing before the subcommand")
        << QStringList{"--log"} << "--log needs a value" << 0 << "";
    QTest::newRow("flag with value before the subcommand")
        << QStringList{"--json=yes", "scan"} << "--json takes no value" << 0 << "";
    QTest::newRow("no subcommand after options")
        << QStringList{"--json"} << "no subcommand given" << 0 << "";
    QTest::newRow("-o and --output")
        << QStringList{"backup", "-o", "a", "--output", "b"} << "--output given twice" << 0 << "";
    QTest::newRow("unknown short option")
        << QStringList{"find", "-x"} << "find takes no option -x" << 0 << "";
    QTest::newRow("a file named like an option after --")
        << QStringList{"write", "--buttons", "4", "--", "--list.txt"} << "" << 0 << "--list.txt";
    QTest::newRow("a value like a flag with a value")
        << QStringList{"write", "--site", "--json=1", "--verify=1"} << "--verify takes no value"
        << 0 << "";
    QTest::newRow("--version after the subcommand")
        << QStringList{"scan", "--version"} << "scan takes no option --version" << 0 << "";
}

void TestCliArgs::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(int, com);
    QFETCH(QString, file);

    CliOptions options;
    QString message;
    QCOMPARE(ParseCliArgs(args, options, message), error.isEmpty());
    QCOMPARE(message, error);
    if (error.isEmpty()) {
        QCOMPARE(options.com, com);
        QCOMPARE(options.file, file);
    }
}

void TestCliArgs::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<QString>("command"); // whose help

    QTest::newRow("--help") << QStringList{"--help"} << true << false << "";
    QTest::newRow("-h") << QStringList{"-h"} << true << false << "";
    QTest::newRow("help of a subcommand")
        << QStringList{"write", "--help"} << true << false << "write";
    QTest::newRow("-h of a subcommand") << QStringList{"params", "-h"} << true << false << "params";
    QTest::newRow("help before the subcommand")
        << QStringList{"--help", "monitor"} << true << false << "monitor";
    // --help answers whatever else is wrong.
    QTest::newRow("help with a bad option")
        << QStringList{"report", "--com", "7", "--help"} << true << false << "report";
    QTest::newRow("help with a missing value")
        << QStringList{"find", "--help", "--com"} << true << false << "find";
    QTest::newRow("help of an unknown subcommand")
        << QStringList{"erase", "--help"} << true << false << "";
    QTest::newRow("--version") << QStringList{"--version"} << false << true << "";
    QTest::newRow("-v") << QStringList{"-v"} << false << true << "";
    QTest::newRow("--version before a subcommand")
        << QStringList{"--version", "scan", "--com", "7"} << false << true << "";
}

void TestCliArgs::helpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(QString, command);

    CliOptions options;
    QString message;
    QVERIFY2(ParseCliArgs(args, options, message), qPrintable(message));
    QCOMPARE(options.help, help);
    QCOMPARE(options.version, version);
    QCOMPARE(options.command, command);
}

void TestCliArgs::paramSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("changed"); // the changes as key=value, in key order

    QTest::newRow("all five") << "as-address=63,as-fixed=yes,r-time=7,device-time=7.5,light=1"
                              << true << "a63 f1 r7 d15 l1";
    QTest::newRow("comma decimal: the comma separates settings")
        << "device-time=2,5" << false << "";
    QTest::newRow("half second") << "device-time=0.5" << true << "d1";
    QTest::newRow("quarter second") << "device-time=2.25" << false << "";
    QTest::newRow("AS address too high") << "as-address=64" << false << "";
    QTest::newRow("R contact time too high") << "r-time=8" << false << "";
    QTest::newRow("flag word") << "light=off" << true << "l0";
    QTest::newRow("flag not a flag") << "as-fixed=2" << false << "";
    QTest::newRow("unknown key") << "volume=3" << false << "";
    QTest::newRow("nothing") << "," << false << "";
}

void TestCliArgs::paramSettings()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, changed);

    ParamChanges changes;
    QString error;
    QCOMPARE(ParseParamChanges(text, changes, error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        return;
    QStringList got;
    if (changes.asAddress)
        got << QStringLiteral("a%1").arg(*changes.asAddress);
    if (changes.asFixed)
        got << QStringLiteral("f%1").arg(*changes.asFixed ? 1 : 0);
    if (changes.rContactTime)
        got << QStringLiteral("r%1").arg(*changes.rContactTime);
    if (changes.indoorDeviceTime)
        got << QStringLiteral("d%1").arg(*changes.indoorDeviceTime);
    if (changes.useAsLight)
        got << QStringLiteral("l%1").arg(*changes.useAsLight ? 1 : 0);
    QCOMPARE(got.join(' '), changed);
}

void TestCliArgs::installFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stations"); // serial:count[:video][:series], or the error

    QTest::newRow("comments, blank lines, flags")
        << "# demo\n74565 10 video\r\n\n703710,16 # first EXT\n703711 4 pentry\n"
        << "74565:10:video 703710:16 703711:4:Pentry";
    QTest::newRow("left out") << "74565 4\n703711 0\n"
                              << "74565:4 703711:0";
    QTest::newRow("no count") << "74565\n"
                              << "line 1: door station 74565 has no button count";
    QTest::newRow("unknown flag") << "74565 10 colour\n"
                                  << "line 1: unknown flag \"colour\"";
    QTest::newRow("twice") << "74565 10\n74565 4\n"
                           << "line 2: door station 74565 twice";
    QTest::newRow("not a serial") << "MAIN 10\n"
                                  << "line 1: \"MAIN\" is not a door station serial 1..1048575";
    QTest::newRow("serial too large") << "74565 10\n1048576 4\n"
                                      << "line 2: \"1048576\" is not a door station serial "
                                         "1..1048575";
    QTest::newRow("count too large") << "74565 100\n"
                                     << "line 1: \"100\" is not a button count 0..99";
}

void TestCliArgs::installFile()
{
    QFETCH(QString, text);
    QFETCH(QString, stations);

    QList<StationCount> parsed;
    QString error;
    if (!ParseInstallText(text, parsed, error)) {
        QCOMPARE(error, stations);
        return;
    }
    QStringList got;
    for (const StationCount &s : std::as_const(parsed)) {
        QString item = QStringLiteral("%1:%2").arg(s.serial).arg(s.count);
        if (s.video)
            item += QStringLiteral(":video");
        if (!s.series.isEmpty())
            item += QLatin1Char(':') + s.series;
        got << item;
    }
    QCOMPARE(got.join(' '), stations);
}

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
