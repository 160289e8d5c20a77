/*
 * Drives InterfaceScan, the port list and interface search behind the window's buttons, against
 * the simulator on a fake clock, so timeouts and retries run in virtual time without real waits.
 * Each test builds a Rig and fills the port list with cbPortDropDown before choosing or scanning.
 * It then checks the log lines, the button states the scan announces, the last good port it saves
 * and that no timer is left pending. The scan cases cover both interface models, padding, extra
 * and missing characters, a 3F answer, silence, a refused port, a bus port slow to close, a pulled
 * adapter and a reply in pieces.
 */
#include "buslink/frames.h"
#include "buslink/interfacescan.h"
#include "common/operationlog.h"
#include "sim/qbxsimulator.h"
#include "sim/simlink.h"
#include "support/fakeclock.h"

#include <QtTest>

using sim::BoxConfig;
using sim::Command;
using sim::Fault;

namespace {

// Two links on one simulator, the way the window wires its bus port and
// its scan port, all on virtual time.
struct Rig {
    // One clock for both links and the scan, so a single advance moves time for all of them and
    // log times can be compared.
    FakeClock clock;
    OperationLog log;
    sim::QbxSimulator simulator;
    sim::SimLink port{simulator, clock};
    sim::SimLink scanPort{simulator, clock};
    InterfaceScan scan{log, port, scanPort, clock};
    // What the last-port store returns; 0 preselects offline, as the "last good port 0" row shows.
    int lastPort = 0;
    // Each port the scan stores as the last good one; in these tests only a found interface adds
    // one.
    QList<int> saved;
    // The latest enable state announced for each button; a button never announced is absent, so
    // checks pass a default that fails when no announcement came.
    QMap<InterfaceScan::Button, bool> buttons;
    // The virtual time of each log line, so timeouts can be measured on the fake clock.
    QList<QPair<qint64, QString>> timedLines;

    explicit Rig(QList<int> ports = {3, 7}, int simPort = 7)
    {
        for (auto *link : {&port, &scanPort}) {
            // The first list is the ports that exist, the second those that can be opened;
            // scanPortNotAccessible passes a shorter second list. The simulator sits on simPort, 7
            // by default, the port the scans choose.
            link->setPorts(ports, ports);
            link->setSimulatorPort(simPort);
        }
        scan.setLastPortStore([this]() { return lastPort; }, [this](int p) { saved.append(p); });
        QObject::connect(&scan, &InterfaceScan::buttonEnabled,
                         [this](InterfaceScan::Button b, bool on) { buttons[b] = on; });
        QObject::connect(&log, &OperationLog::lineAppended,
                         [this](const QString &line) { timedLines.append({clock.nowMs(), line}); });
    }

    // Selects an entry by its text; a text not in the list passes -1.
    void choose(const QString &entry) { scan.setCurrentIndex(int(scan.entries().indexOf(entry))); }
    QStringList linesSince(int from) const { return log.lines().mid(from); }
    // Returns the virtual time of the first line with this text, or -1 when it was never logged.
    qint64 timeOf(const QString &line) const
    {
        for (const auto &entry : timedLines) {
            if (entry.second == line)
                return entry.first;
        }
        return -1;
    }
    // The log without the send line, whose date and time vary.
    QStringList linesWithoutSend() const
    {
        QStringList out;
        for (const QString &line : log.lines()) {
            if (!line.contains(QLatin1String(" Sending: ")))
                out.append(line);
        }
        return out;
    }
};

} // namespace

class TestInterfaceScan : public QObject
{
    Q_OBJECT
private slots:
    void portListPreselection_data();
    void portListPreselection();
    void portListRebuiltOnlyBelowThreeEntries();
    void refreshEnumeratesAgain();
    void offlineClosesBusPort();
    void scanAnswers_data();
    void scanAnswers();
    void scanWhileOffline();
    void scanPortNotAccessible();
    void scanWaitsForBusPortToClose();
    void scanPortPulledDuringScan();
    void splitAnswerStillRead();
    void timingModeLine_data();
    void timingModeLine();
};

void TestInterfaceScan::portListPreselection_data()
{
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<int>("lastPort");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("lines");

    // Entries are the found port numbers, then offline and refresh; the last good port is
    // preselected only when it is among them, otherwise offline.
    QTest::newRow("last good port found") << QList<int>{3, 7} << 7
                                          << QStringList{"3", "7", "offline", "refresh"} << "7"
                                          << QStringList{"> Found COM3", "> Found COM7"};
    QTest::newRow("last good port 0") << QList<int>{3, 7} << 0
                                      << QStringList{"3", "7", "offline", "refresh"} << "offline"
                                      << QStringList{"> Found COM3", "> Found COM7"};
    QTest::newRow("last good port gone") << QList<int>{3} << 7
                                         << QStringList{"3", "offline", "refresh"} << "offline"
                                         << QStringList{"> Found COM3"};
    // With no port only the two fixed entries remain, and an error line replaces the found lines.
    QTest::newRow("no port") << QList<int>{} << 7 << QStringList{"offline", "refresh"} << "offline"
                             << QStringList{"[ERROR] Ports do not exists: 0 found!"};
    // 12 comes before 100, so the order is numeric, not textual.
    QTest::newRow("high numbers sorted") << QList<int>{12, 100} << 100
                                         << QStringList{"12", "100", "offline", "refresh"} << "100"
                                         << QStringList{"> Found COM12", "> Found COM100"};
}

void TestInterfaceScan::portListPreselection()
{
    QFETCH(QList<int>, ports);
    QFETCH(int, lastPort);
    QFETCH(QStringList, entries);
    QFETCH(QString, selected);
    QFETCH(QStringList, lines);

    Rig rig(ports);
    rig.lastPort = lastPort;
    rig.scan.cbPortDropDown();
    QCOMPARE(rig.scan.entries(), entries);
    QCOMPARE(rig.scan.currentText(), selected);
    QCOMPARE(rig.log.lines(), lines);
}

void TestInterfaceScan::portListRebuiltOnlyBelowThreeEntries()
{
    Rig rig({3});
    // COM3 alone gives three entries.
    rig.scan.cbPortDropDown();
    QCOMPARE(rig.scan.entries().size(), 3);
    rig.port.setPorts({3, 4, 5}, {3, 4, 5});
    // While the list holds a port entry a new drop-down does not enumerate again: the new ports
    // are not shown and no second line is logged.
    rig.scan.cbPortDropDown();
    QCOMPARE(rig.scan.entries(), (QStringList{"3", "offline", "refresh"}));
    QCOMPARE(rig.log.count(), 1);

    // With only the two fixed entries every drop-down looks again.
    Rig empty(QList<int>{});
    empty.scan.cbPortDropDown();
    empty.port.setPorts({4}, {4});
    empty.scan.cbPortDropDown();
    QCOMPARE(empty.scan.entries(), (QStringList{"4", "offline", "refresh"}));
}

void TestInterfaceScan::refreshEnumeratesAgain()
{
    Rig rig({3, 7});
    rig.scan.cbPortDropDown();
    rig.port.setPorts({5}, {5});
    rig.lastPort = 5;
    // Choosing refresh enumerates even with three entries and preselects the stored port 5.
    rig.scan.cbPortSelect(int(rig.scan.entries().indexOf("refresh")));
    QCOMPARE(rig.scan.entries(), (QStringList{"5", "offline", "refresh"}));
    QCOMPARE(rig.scan.currentText(), QStringLiteral("5"));
}

void TestInterfaceScan::offlineClosesBusPort()
{
    Rig rig;
    rig.scan.cbPortDropDown();
    // Not open: nothing happens.
    int before = rig.log.count();
    // Choosing offline while the bus port is closed logs nothing.
    rig.scan.cbPortSelect(int(rig.scan.entries().indexOf("offline")));
    QCOMPARE(rig.log.count(), before);

    // Once the bus port is open, choosing offline closes it and logs the close line.
    QVERIFY(OpenDPXPort(rig.port, 3, rig.log, rig.clock));
    QCOMPARE(rig.log.lastLine(), QStringLiteral("Port COM3 is opened"));
    rig.scan.cbPortSelect(int(rig.scan.entries().indexOf("offline")));
    QVERIFY(!rig.port.isOpen());
    QCOMPARE(rig.log.lastLine(), QStringLiteral("Port: COM3 is closed."));
}

void TestInterfaceScan::scanAnswers_data()
{
    QTest::addColumn<QString>("box");           // simulator's box, or "garble:<payload>"
    QTest::addColumn<QStringList>("expected");  // log after the scan, send line left out
    QTest::addColumn<bool>("found");

    // Every scan first opens COM7 and logs the search; `closed` is the scan port's own close line,
    // written differently from the bus port's.
    const QStringList head{"Port COM7 is opened", "> Searching Interface on COM7..."};
    const QString closed = "> Port COM7 is closed.";

    // The five reply characters read as hex give the serial: 0ABCD is 43981 and 1ABCD is 109517,
    // and a leading 0 or 1 goes with KDI3300 or KDI3310.
    QTest::newRow("KDI3300")
        << "KDI3300:43981"
        << head + QStringList{"> Received data: 0ABCD", "> Interface found on COM7",
                              "> Interface type: KDI3300", "> Interface serial number: 43981",
                              closed}
        << true;
    // 18 is 0x12, which the box pads to five digits as 00012.
    QTest::newRow("KDI3300 small serial padded by the box")
        << "KDI3300:18"
        << head + QStringList{"> Received data: 00012", "> Interface found on COM7",
                              "> Interface type: KDI3300", "> Interface serial number: 18",
                              closed}
        << true;
    QTest::newRow("KDI3310")
        << "KDI3310:109517"
        << head + QStringList{"> Received data: 1ABCD", "> Interface found on COM7",
                              "> Interface type: KDI3310", "> Interface serial number: 109517",
                              closed}
        << true;
    // Only the first five characters are read, so 0ABCDE still gives 43981.
    QTest::newRow("KDI3300 extra characters ignored")
        << "garble:0ABCDE"
        << head + QStringList{"> Received data: 0ABCDE", "> Interface found on COM7",
                              "> Interface type: KDI3300", "> Interface serial number: 43981",
                              closed}
        << true;
    // A 3F answer logs its own not-found line and closes the port before the ">>" line, while
    // silence logs the ">>" line before the close.
    QTest::newRow("absent: 3F")
        << "absent"
        << head + QStringList{"> Response to SearchInterface 3F", "> Interface not found on COM7",
                              closed, ">> Interface not found on COM7"}
        << false;
    QTest::newRow("silent") << "silent"
                            << head + QStringList{">> Interface not found on COM7", closed}
                            << false;
    // Text that is not hex, empty, or shorter than five characters is logged as invalid and gives
    // no ">>" line.
    QTest::newRow("garbled") << "garble:X?7"
                             << head + QStringList{"> Invalid reply: X?7", closed} << false;
    QTest::newRow("empty payload") << "garble:"
                                   << head + QStringList{"> Invalid reply: ", closed} << false;
    QTest::newRow("KDI3300 too short") << "garble:0AB"
                                       << head + QStringList{"> Invalid reply: 0AB", closed}
                                       << false;
    QTest::newRow("KDI3310 not hex") << "garble:1ABZD"
                                     << head + QStringList{"> Invalid reply: 1ABZD", closed}
                                     << false;
}

void TestInterfaceScan::scanAnswers()
{
    QFETCH(QString, box);
    QFETCH(QStringList, expected);
    QFETCH(bool, found);

    Rig rig;
    rig.lastPort = 7;
    rig.scan.cbPortDropDown();
    // "garble:" replaces the SearchInterface reply with the text after its seven-character prefix;
    // any other text configures the simulated box.
    if (box.startsWith("garble:")) {
        Fault fault;
        fault.kind = Fault::Kind::Garble;
        fault.garbleText = box.mid(7);
        rig.simulator.setFault(Command::SearchInterface, fault);
    } else {
        BoxConfig config;
        QVERIFY(BoxConfig::parse(box, config));
        rig.simulator.setBox(config);
    }
    // The lines written while building the list are skipped, so only the scan's lines are
    // compared.
    const int listLines = rig.log.count();

    rig.scan.btnScanPortClick();
    // The default of true fails these checks unless the click announced each button as disabled.
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::ScanPort, true), false);
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::FindDevices, true), false);
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::SendSerials, true), false);
    // The frame goes out on the scan port, not the bus port, before any virtual time passes.
    QCOMPARE(rig.scanPort.sent, QList<QByteArray>{SearchInterfaceFrame()});
    // Moves virtual time well past the 2000 ms at which a silent scan gives up.
    rig.clock.advance(5000);

    QStringList lines = rig.linesWithoutSend().mid(listLines);
    // The scan's result line comes last.
    QVERIFY(!lines.isEmpty());
    const QString result = lines.takeLast();
    // A found interface ends with a Done line, every other outcome here with a FAILED line.
    QVERIFY2(result.startsWith(found ? QLatin1String("> Done: Scan Port, ")
                                     : QLatin1String("> FAILED: Scan Port: ")),
             qPrintable(result));
    QCOMPARE(lines, expected);
    QVERIFY(!rig.scanPort.isOpen());
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::ScanPort), true);
    // FindDevices is enabled only after an interface was found.
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::FindDevices, false), found);
    QCOMPARE(rig.scan.interfaceFound(), found);
    // What a front end without the log reports: the same model and serial.
    QCOMPARE(rig.scan.interfaceModel().isEmpty(), !found);
    QCOMPARE(rig.scan.interfaceSerial().isEmpty(), !found);
    if (found) {
        QVERIFY(lines.contains("> Interface type: " + rig.scan.interfaceModel()));
        QVERIFY(lines.contains("> Interface serial number: " + rig.scan.interfaceSerial()));
    }
    // Only a found interface stores COM7 as the last good port.
    QCOMPARE(rig.saved, found ? QList<int>{7} : QList<int>{});
    // No timer may still be pending once the scan is over.
    QCOMPARE(rig.clock.pendingCount(), 0);
    if (box == "silent" || box == "absent")
        QCOMPARE(rig.timeOf(">> Interface not found on COM7"), qint64(2000));
}

void TestInterfaceScan::scanWhileOffline()
{
    Rig rig;
    rig.scan.cbPortDropDown();
    rig.choose("offline");
    // In offline mode the scan stops before sending anything or announcing any button.
    rig.scan.btnScanPortClick();
    QCOMPARE(rig.log.lines().mid(rig.log.count() - 2),
             (QStringList{"ERROR: You are in offline mode!",
                          "> FAILED: Scan Port: offline mode; choose a COM port first."}));
    QVERIFY(rig.buttons.isEmpty());
    QVERIFY(rig.scanPort.sent.isEmpty());
}

void TestInterfaceScan::scanPortNotAccessible()
{
    Rig rig({3, 7});
    rig.scanPort.setPorts({3, 7}, {7});  // COM3 is held by another program
    rig.scan.cbPortDropDown();
    rig.choose("3");
    // The scan button goes off at once and comes back only after 300 virtual ms, with FindDevices
    // announced off.
    rig.scan.btnScanPortClick();
    QCOMPARE(rig.log.lastLine(), QStringLiteral("[ERROR] Port COM3 is not accessible!"));
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::ScanPort), false);
    rig.clock.advance(300);
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::ScanPort), true);
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::FindDevices), false);
    QCOMPARE(rig.clock.pendingCount(), 0);
}

void TestInterfaceScan::scanWaitsForBusPortToClose()
{
    Rig rig;
    rig.lastPort = 7;
    rig.scan.cbPortDropDown();
    QVERIFY(OpenDPXPort(rig.port, 3, rig.log, rig.clock));
    // The first two closes of the bus port fail, so the scan must retry before it can use the scan
    // port.
    rig.port.failNextCloses(2);
    const qint64 start = rig.clock.nowMs();
    // The click returns only once the bus port is closed; on the fake clock the two failed closes
    // take 600 ms inside the call.
    rig.scan.btnScanPortClick();
    QVERIFY(!rig.port.isOpen());
    QCOMPARE(rig.clock.nowMs() - start, qint64(600));
    const QStringList lines = rig.linesWithoutSend();
    // No line comes between detecting the open port and the successful close.
    const int at = int(lines.indexOf("> Detected open port for DPX search"));
    QVERIFY(at >= 0);
    QCOMPARE(lines.at(at + 1), QStringLiteral("Port: COM3 is closed."));
    // The search itself then finishes within another virtual second.
    rig.clock.advance(1000);
    QVERIFY(rig.scan.interfaceFound());
}

void TestInterfaceScan::scanPortPulledDuringScan()
{
    Rig rig;
    rig.lastPort = 7;
    rig.scan.cbPortDropDown();
    Fault pull;
    // The scan port drops when the SearchInterface frame arrives.
    pull.kind = Fault::Kind::Disconnect;
    rig.simulator.setFault(Command::SearchInterface, pull);
    rig.scan.btnScanPortClick();
    rig.clock.advance(5000);
    QVERIFY(std::any_of(rig.log.lines().begin(), rig.log.lines().end(), [](const QString &l) {
        return l.startsWith("[ERROR] Port COM7");
    }));
    QVERIFY(!rig.scanPort.isOpen());
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::ScanPort), true);
    QCOMPARE(rig.buttons.value(InterfaceScan::Button::FindDevices), false);
    // The drop ends the scan with an error instead of a timeout.
    QVERIFY(!rig.log.contains(">> Interface not found on COM7"));

    // The program stays usable: the next scan finds the box.
    rig.simulator.clearFaults();
    // The same rig is reused, so nothing left open or pending by the failed scan may block this
    // one.
    rig.scan.btnScanPortClick();
    rig.clock.advance(1000);
    QVERIFY(rig.scan.interfaceFound());
}

void TestInterfaceScan::splitAnswerStillRead()
{
    Rig rig;
    rig.lastPort = 7;
    rig.scan.cbPortDropDown();
    Fault split;
    // The reply arrives in pieces that the link must join before the payload is read.
    split.kind = Fault::Kind::Split;
    rig.simulator.setFault(Command::SearchInterface, split);
    rig.scan.btnScanPortClick();
    rig.clock.advance(1000);
    QVERIFY(rig.scan.interfaceFound());
    // The unconfigured box answers with serial 43981.
    QVERIFY(rig.log.contains("> Interface serial number: 43981"));
}

void TestInterfaceScan::timingModeLine_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("line");
    // The bounds: 200 to 499 gives the USB line, 500 to 999 the RS232 line, and 199 or 1000 no
    // line.
    QTest::newRow("199") << 199 << QString();
    QTest::newRow("200") << 200 << "QBXBUS USB speed is set!";
    QTest::newRow("300") << 300 << "QBXBUS USB speed is set!";
    QTest::newRow("499") << 499 << "QBXBUS USB speed is set!";
    QTest::newRow("500") << 500 << "RS232 speed is set!";
    QTest::newRow("999") << 999 << "RS232 speed is set!";
    QTest::newRow("1000") << 1000 << QString();
}

void TestInterfaceScan::timingModeLine()
{
    QFETCH(int, interval);
    QFETCH(QString, line);
    QCOMPARE(TimingModeLine(interval), line);
}

QTEST_GUILESS_MAIN(TestInterfaceScan)
#include "tst_interfacescan.moc"
