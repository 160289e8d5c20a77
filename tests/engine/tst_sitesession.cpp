// Site files on a bus session: Find devices with a site file open, the
// backup before every write and the restore from it, against the simulator.
#include "memoryrig.h"
#include "settings/settingsineffect.h"
#include "site/sitefile.h"
#include "support/demoinstallation.h"

#include <QDir>
#include <QTemporaryDir>

using sim::Command;
using sim::Fault;

namespace
{

const QStringList DemoStations{QStringLiteral("main 74565 type=A08 version=012 "
                                              "params=0540778000010200"),
                               QStringLiteral("ext 703710 type=000 version=702"),
                               QStringLiteral("ext 703711 type=000 version=701")};
const QString PentryMain = QStringLiteral("main 74565 type=A10 version=010 params=0540778000010200");

Fault fault(Fault::Kind kind, QList<int> only = {})
{
    Fault f;
    f.kind = kind;
    f.only = only;
    return f;
}

// A memory rig whose settings keep their backups in a folder of its own.
struct SiteRig : MemoryRig {
    QTemporaryDir dir;
    SettingsInEffect settings;

    SiteRig()
    {
        session.useSettings(settings);
        session.setVerifyAfterWrite([this]() { return verifyOn; });
        setBackupFolder(dir.filePath(QStringLiteral("backups")));
    }

    void setBackupFolder(const QString &folder, bool on = true)
    {
        SettingsValues v = settings.values();
        v.backupPath = folder;
        v.backupBeforeWrite = on;
        settings.setValues(v);
    }

    QStringList backups() const
    {
        return QDir(dir.filePath(QStringLiteral("backups")))
            .entryList({QStringLiteral("*.qbxsite")}, QDir::Files, QDir::Name);
    }
    QString backupPath(int i) const
    {
        return QDir(dir.filePath(QStringLiteral("backups"))).filePath(backups().value(i));
    }

    // The demo installation found and set up as a technician would.
    bool demo()
    {
        return addStations(DemoStations) && find() &&
               SetDemoButtonCounts(tables.tblDeviceSerials());
    }

    QMap<quint32, QString> memories()
    {
        QMap<quint32, QString> out;
        for (const quint32 serial : {74565u, 703710u, 703711u})
            out.insert(serial, memoryOf(serial));
        return out;
    }

    int writesSince(int from) const
    {
        return int(matching(framesSince(from), QStringLiteral("WriteData"), 0).size());
    }

    bool mainCurrent()
    {
        return tables.tblDeviceSerials().locate(DeviceTable::SerialNo, 74565);
    }
};

// Frame bodies that begin like `prefix`, whatever their length.
int countFrames(const QStringList &frames, const QString &prefix)
{
    int n = 0;
    for (const QString &f : frames)
        n += f.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

class TestSiteSession : public QObject
{
    Q_OBJECT
private slots:
    void backupThenRestoreBringsMemoryBack_data();
    void backupThenRestoreBringsMemoryBack();
    void noBackupNoWrite_data();
    void noBackupNoWrite();
    void restoreRefused_data();
    void restoreRefused();
    void restoreInterruptedByPulledCable();
    void findDevicesKeepsSiteSettings_data();
    void findDevicesKeepsSiteSettings();
};

void TestSiteSession::backupThenRestoreBringsMemoryBack_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("done");
    QTest::addColumn<int>("regions");

    QTest::newRow("Send serials") << "Send serials"
                                  << "> Done: Send serials, 26 buttons on 2 door stations written."
                                  << 2;
    QTest::newRow("Send parameters")
        << "Send parameters"
        << "> Done: Send parameters, the parameter block of door station 74565 written." << 1;
    // The parameter block and the MAIN's phone serials.
    QTest::newRow("Init memory")
        << "Init memory"
        << "> Done: Init memory, the default parameters and the test phones 101 to 104 written to "
           "door station 74565."
        << 2;
}

void TestSiteSession::backupThenRestoreBringsMemoryBack()
{
    QFETCH(QString, action);
    QFETCH(QString, done);
    QFETCH(int, regions);

    SiteRig rig;
    const bool init = action == QLatin1String("Init memory");
    if (init) {
        QVERIFY(rig.install({PentryMain}, {2}));
    } else {
        QVERIFY(rig.demo());
    }
    // Something of the technician's own in the door stations first.
    rig.setBackupFolder(rig.dir.filePath(QStringLiteral("backups")), false);
    rig.tables.setTestData();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    QVERIFY(rig.backups().isEmpty());
    rig.setBackupFolder(rig.dir.filePath(QStringLiteral("backups")), true);
    const QMap<quint32, QString> before = rig.memories();

    const int from = rig.log.count();
    if (action == QLatin1String("Send serials")) {
        rig.tables.setTestData(); // PhoneSN2 2001... now
        rig.session.btnSendSNClick();
    } else if (action == QLatin1String("Send parameters")) {
        QVERIFY(rig.mainCurrent());
        rig.session.writeParams(QStringLiteral("0A40778000010200"));
    } else {
        QVERIFY(rig.mainCurrent());
        rig.session.initMemory();
    }
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.results(from), QStringList{done});
    QVERIFY(rig.memories() != before);

    // The backup came first and is named in the log.
    QCOMPARE(rig.backups().size(), 1);
    const QString backupPath = rig.backupPath(0);
    QVERIFY(rig.backups().first().endsWith(QLatin1String("_74565.qbxsite")));
    QVERIFY(rig.log.lines().mid(from).contains(QStringLiteral("> Backup saved: ") +
                                                 QDir::toNativeSeparators(backupPath)));
    SiteFile backup;
    QStringList warnings;
    QString error;
    QVERIFY2(ReadSiteFile(backupPath, backup, warnings, error), qPrintable(error));
    int held = 0;
    for (const SiteDoorStation *d : backup.withMemory())
        held += int(d->memory.size());
    QCOMPARE(held, regions);

    // Restore: asked, backed up once more, written and compared.
    const int restoreFrom = rig.log.count();
    rig.dialogs.shown.clear();
    rig.session.restore(backup);
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.dialogs.shown.size(), 1);
    QVERIFY(rig.dialogs.shown.first().text.startsWith(QLatin1String("Restore from backup of ")));
    QVERIFY(rig.dialogs.shown.first().text.contains(QLatin1String("MAIN 74565")));
    QCOMPARE(rig.results(restoreFrom).size(), 1);
    QVERIFY2(rig.results(restoreFrom).first().startsWith(QLatin1String("> Done: Restore, ")),
             qPrintable(rig.results(restoreFrom).first()));
    QVERIFY(rig.results(restoreFrom).first().endsWith(QLatin1String(" written back and verified.")));
    QCOMPARE(rig.memories(), before);
    QCOMPARE(rig.backups().size(), 2);
}

void TestSiteSession::noBackupNoWrite_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("result");

    const QString unwritable = QStringLiteral("folder cannot be created");
    const QString silent = QStringLiteral("no reply to any read");
    const QString pressed = QStringLiteral("a key press in every read");
    for (const QString &action : {QStringLiteral("Send serials"), QStringLiteral("Send parameters")}) {
        QTest::newRow(qPrintable(action + QStringLiteral(", ") + unwritable))
            << action << unwritable
            << action + QStringLiteral(": the backup before writing cannot be saved (the folder ");
        QTest::newRow(qPrintable(action + QStringLiteral(", ") + silent))
            << action << silent
            << action + QStringLiteral(": the backup read before writing failed: door station "
                                       "74565 did not answer; nothing was written.");
        // Not "Read again": that would replace the table about to be sent.
        QTest::newRow(qPrintable(action + QStringLiteral(", ") + pressed))
            << action << pressed
            << action + QStringLiteral(": the backup read before writing failed: the bus was not "
                                       "quiet while door station 74565 was read (buttons "
                                       "pressed?); nothing was written. Try again when no one "
                                       "uses the door stations.");
    }
}

void TestSiteSession::noBackupNoWrite()
{
    QFETCH(QString, action);
    QFETCH(QString, failure);
    QFETCH(QString, result);

    SiteRig rig;
    QVERIFY(rig.demo());
    rig.tables.setTestData();
    if (failure.startsWith(QLatin1String("folder"))) {
        // Under a file: no one can make that folder.
        QFile blocker(rig.dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        rig.setBackupFolder(rig.dir.filePath(QStringLiteral("file/backups")));
    } else if (failure == QLatin1String("no reply to any read")) {
        rig.simulator.setFault(Command::ReadLocation, fault(Fault::Kind::Drop));
    } else {
        rig.simulator.setFault(Command::ReadLocation, fault(Fault::Kind::Telegram));
    }
    const QMap<quint32, QString> before = rig.memories();
    const int from = rig.log.count();
    const int frames = int(rig.simulator.received.size());
    if (action == QLatin1String("Send serials")) {
        rig.session.btnSendSNClick();
    } else {
        QVERIFY(rig.mainCurrent());
        rig.session.writeParams(QStringLiteral("0A40778000010200"));
    }
    QVERIFY(rig.runToIdle());

    QCOMPARE(rig.results(from).size(), 1);
    QVERIFY2(rig.results(from).first().startsWith(QStringLiteral("> FAILED: ") + result),
             qPrintable(rig.results(from).first()));
    QCOMPARE(countFrames(rig.framesSince(frames), QStringLiteral("WriteData")), 0);
    QCOMPARE(rig.memories(), before);
    QVERIFY(rig.backups().isEmpty());
    // The window's buttons come back.
    QCOMPARE(rig.session.status().caption(BusOperation::SendSerials), QStringLiteral("Send serials"));
}

void TestSiteSession::restoreRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("a site file, no backup") << "no memory" << "holds no door-station memory";
    QTest::newRow("another door station")
        << "serial 703710 to 703799"
        << "door station 703799 of the backup was not found on the bus";
    QTest::newRow("MAIN in the backup, EXT on the bus")
        << "703710 as MAIN" << "door station 703710 is EXT on the bus but MAIN in the backup";
    QTest::newRow("memory where nothing is written")
        << "EXT region to 84A0" << "where this program never writes";
    QTest::newRow("before Find devices") << "no search" << "press \"Find devices\" first";
    QTest::newRow("technician says no") << "answer no" << "not confirmed; nothing was written.";
}

void TestSiteSession::restoreRefused()
{
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    // A backup of the demo installation, as korvel-cli backup makes it.
    SiteRig rig;
    QVERIFY(rig.demo());
    const QString path = rig.dir.filePath(QStringLiteral("all.qbxsite"));
    rig.session.backupToFile(path);
    QVERIFY(rig.runToIdle());
    SiteFile backup;
    QStringList warnings;
    QString error;
    QVERIFY2(ReadSiteFile(path, backup, warnings, error), qPrintable(error));
    QCOMPARE(backup.withMemory().size(), 3);

    SiteDoorStation &ext = backup.doorStations[1];
    QCOMPARE(ext.serial, 703710);
    if (change == QLatin1String("no memory")) {
        for (SiteDoorStation &d : backup.doorStations)
            d.memory.clear();
    } else if (change.startsWith(QLatin1String("serial"))) {
        ext.serial = 703799;
    } else if (change.endsWith(QLatin1String("as MAIN"))) {
        ext.deviceType = 0;
    } else if (change.startsWith(QLatin1String("EXT region"))) {
        ext.memory.first().digits += QStringLiteral("00000000");
    } else if (change == QLatin1String("answer no")) {
        rig.dialogs.answers = {Dialogs::Answer::No};
    }
    std::unique_ptr<SiteRig> fresh;
    SiteRig *target = &rig;
    if (change == QLatin1String("no search")) {
        fresh = std::make_unique<SiteRig>();
        QVERIFY(fresh->addStations(DemoStations));
        target = fresh.get();
    }
    const QMap<quint32, QString> before = target->memories();
    const int from = target->log.count();
    const int frames = int(target->simulator.received.size());
    target->session.restore(backup);
    QVERIFY(target->runToIdle());

    QCOMPARE(target->results(from).size(), 1);
    const QString line = target->results(from).first();
    QVERIFY2(line.startsWith(QLatin1String("> FAILED: Restore: ")) && line.contains(refusal),
             qPrintable(line));
    QCOMPARE(target->simulator.received.size(), frames);
    QCOMPARE(target->memories(), before);
}

void TestSiteSession::restoreInterruptedByPulledCable()
{
    SiteRig rig;
    QVERIFY(rig.demo());
    rig.tables.setTestData();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.backups().size(), 1);
    const QString path = rig.backupPath(0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    SiteFile backup;
    QStringList warnings;
    QString error;
    QVERIFY(ReadSiteFile(path, backup, warnings, error));

    rig.simulator.setFault(Command::WriteData, fault(Fault::Kind::Disconnect, {12}));
    const int from = rig.log.count();
    rig.session.restore(backup);
    QVERIFY(rig.runToIdle());
    const QStringList lines = rig.log.lines().mid(from);
    QVERIFY(lines.contains(QStringLiteral("> ERROR: The bus port was lost; the operation is "
                                          "stopped.")));
    QVERIFY(lines.contains(QStringLiteral("> ERROR: Memory of door station 74565 may be "
                                          "incomplete.")));
    QCOMPARE(rig.results(from).size(), 1);
    QVERIFY2(rig.results(from).first().startsWith(
                 QLatin1String("> FAILED: Restore: the bus port was lost; door station 74565 may "
                               "be incomplete; not written: 703710. Reconnect the cable, scan the "
                               "port and restore again.")),
             qPrintable(rig.results(from).first()));
    // The backup restored from is as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestSiteSession::findDevicesKeepsSiteSettings_data()
{
    QTest::addColumn<QStringList>("bus");
    QTest::addColumn<QStringList>("siteLines");
    QTest::addColumn<int>("phoneRows");

    QTest::newRow("the same bus") << DemoStations
                                  << QStringList{"> Site file: 3 of 3 door stations keep their "
                                                 "settings."}
                                  << 26;
    QTest::newRow("an EXT gone, another new")
        << QStringList{DemoStations.at(0), DemoStations.at(2),
                       QStringLiteral("ext 703799 type=000 version=702")}
        << QStringList{"> Site file: door station 703799 (EXT) is new; it is not in the site "
                       "file.",
                       "> Site file: door station 703710 (EXT) was not found on the bus.",
                       "> Site file: 2 of 3 door stations keep their settings."}
        << 26;
    QTest::newRow("the MAIN reports another series")
        << QStringList{PentryMain, DemoStations.at(1), DemoStations.at(2)}
        << QStringList{"> Site file: door station 74565 (MAIN) reports Pentry; the site file says "
                       "Korvel.",
                       "> Site file: 3 of 3 door stations keep their settings."}
        << 26;
}

void TestSiteSession::findDevicesKeepsSiteSettings()
{
    QFETCH(QStringList, bus);
    QFETCH(QStringList, siteLines);
    QFETCH(int, phoneRows);

    // Last visit: the demo set up by hand, the old EXT given its series,
    // test phones and two names, saved.
    QByteArray json;
    {
        SiteRig visit;
        QVERIFY(visit.demo());
        DeviceTable &d = visit.tables.tblDeviceSerials();
        QVERIFY(d.locate(DeviceTable::SerialNo, 703711));
        QVERIFY(SetFieldValue(d, DeviceTable::SeriesTypeStr, QStringLiteral("Korvel")));
        visit.tables.setTestData();
        visit.tables.setButtonName(1, QStringLiteral("Caretaker"));
        visit.tables.setButtonName(26, QStringLiteral("Flat 4.2"));
        SiteDetails details;
        details.name = QStringLiteral("Lindenhof 3");
        visit.session.setSiteDetails(details);
        json = SiteFileJson(visit.session.currentSite());
    }
    SiteFile site;
    QStringList warnings;
    QString error;
    QVERIFY2(ParseSiteFile(json, site, warnings, error), qPrintable(error));
    QCOMPARE(site.doorStations.first().reportedType, QStringLiteral("A08"));
    QCOMPARE(site.doorStations.first().reportedVersion, QStringLiteral("012"));

    // Next visit: the window starts with "on find device clear table" on.
    SiteRig rig;
    rig.session.setClearPhoneTblOption([]() { return true; });
    QVERIFY(rig.addStations(bus));
    QVERIFY(rig.session.openSite(site));
    QCOMPARE(rig.tables.tblPhoneSerials().recordCount(), 26);
    const int from = rig.log.count();
    QVERIFY(rig.find());
    QStringList logged;
    for (const QString &line : rig.log.lines().mid(from)) {
        if (line.startsWith(QLatin1String("> Site file: ")))
            logged << line;
    }
    QCOMPARE(logged, siteLines);
    QCOMPARE(rig.tables.tblPhoneSerials().recordCount(), phoneRows);
    QCOMPARE(rig.tables.buttonName(1), QStringLiteral("Caretaker"));
    QCOMPARE(rig.tables.buttonName(26), QStringLiteral("Flat 4.2"));
    QCOMPARE(rig.session.siteDetails().name, QStringLiteral("Lindenhof 3"));

    DeviceTable &d = rig.tables.tblDeviceSerials();
    if (bus == DemoStations) {
        // Counts, the hand-picked series and the inactive row: as saved.
        QVERIFY(d.locate(DeviceTable::SerialNo, 74565));
        QCOMPARE(d.intValue(DeviceTable::DeviceKeyNo), 10);
        QVERIFY(d.boolValue(DeviceTable::IsVideoMain));
        QVERIFY(d.locate(DeviceTable::SerialNo, 703710));
        QCOMPARE(d.intValue(DeviceTable::DeviceKeyNo), 16);
        QVERIFY(d.locate(DeviceTable::SerialNo, 703711));
        QCOMPARE(d.textValue(DeviceTable::SeriesTypeStr), QStringLiteral("Korvel"));
        QVERIFY(!d.boolValue(DeviceTable::DeviceActive));

        // Then Send serials, with nothing typed: the door stations hold the
        // site's phones, as a read shows.
        const QStringList phones = rig.phoneRows();
        rig.session.btnSendSNClick();
        QVERIFY(rig.runToIdle());
        QCOMPARE(rig.results(from).last(),
                 QStringLiteral("> Done: Send serials, 26 buttons on 2 door stations written."));
        rig.tables.clearPhoneTable();
        rig.session.btnReadSNClick();
        QVERIFY(rig.runToIdle());
        QCOMPARE(rig.phoneRows(), phones);
    } else if (bus.contains(PentryMain)) {
        QVERIFY(d.locate(DeviceTable::SerialNo, 74565));
        QCOMPARE(d.textValue(DeviceTable::SeriesTypeStr), QStringLiteral("Pentry"));
    } else {
        // The new EXT comes after the site's own, with no buttons yet.
        QVERIFY(d.locate(DeviceTable::SerialNo, 703799));
        QCOMPARE(d.intValue(DeviceTable::DeviceOrder), 3);
        QCOMPARE(d.intValue(DeviceTable::DeviceKeyNo), 0);
    }

    // Closed, the clearing rule holds again.
    rig.session.closeSite();
    QVERIFY(rig.find());
    QCOMPARE(rig.tables.tblPhoneSerials().recordCount(), 0);
}

QTEST_MAIN(TestSiteSession)
#include "tst_sitesession.moc"
