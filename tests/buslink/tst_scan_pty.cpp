// The interface search end to end: the real serial port code on a
// pseudo-terminal served by the simulator.
#include "buslink/comports.h"
#include "buslink/frames.h"
#include "buslink/interfacescan.h"
#include "common/operationlog.h"
#include "sim/ptyserver.h"
#include "sim/qbxsimulator.h"
#include "buslink/qtseriallink.h"

#include <QElapsedTimer>
#include <QtTest>

using sim::BoxConfig;
using sim::Command;
using sim::Fault;

// All test functions share one simulator and one pseudo-terminal; only the box and its faults
// change between rows.
class TestScanPty : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void comNumberMapsToTerminal();
    void scan_data();
    void scan();
    void pulledAdapterWhileOpen();

private:
    sim::QbxSimulator m_simulator;
    // Created in initTestCase with the test object as parent, so every later test depends on it
    // having started.
    sim::PtyServer *m_server = nullptr;
};

void TestScanPty::initTestCase()
{
    m_server = new sim::PtyServer(m_simulator, this);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    // Maps COM7 to the pseudo-terminal through the environment, where ComPortDevice looks first.
    qputenv("KORVEL_COM7", m_server->devicePath().toLocal8Bit());
}

void TestScanPty::comNumberMapsToTerminal()
{
    QCOMPARE(ComPortDevice(7), m_server->devicePath());
    QVERIFY(ComPortExists(7));
    QVERIFY(ExistingComPorts().contains(7));
    // An override that names a missing device makes the port count as absent.
    qputenv("KORVEL_COM9", "/nonexistent/tty");
    QVERIFY(!ComPortExists(9));
    qunsetenv("KORVEL_COM9");
    // Without an override, COM9 is ttyS8, COM33 the first ttyUSB device, COM65 the first ttyACM
    // device, and COM97 has no device.
    QCOMPARE(ComPortDevice(9), QStringLiteral("/dev/ttyS8"));
    QCOMPARE(ComPortDevice(33), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(ComPortDevice(65), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(ComPortDevice(97), QString());
}

void TestScanPty::scan_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("garble");
    QTest::addColumn<QStringList>("wanted");  // lines that must appear, in this order
    QTest::addColumn<bool>("found");

    QTest::newRow("KDI3300") << "KDI3300:43981" << QString()
                             << QStringList{"> Received data: 0ABCD", "> Interface found on COM7",
                                            "> Interface type: KDI3300",
                                            "> Interface serial number: 43981",
                                            "> Port COM7 is closed."}
                             << true;
    QTest::newRow("KDI3310") << "KDI3310:109517" << QString()
                             << QStringList{"> Received data: 1ABCD", "> Interface type: KDI3310",
                                            "> Interface serial number: 109517"}
                             << true;
    QTest::newRow("3F") << "absent" << QString()
                        << QStringList{"> Response to SearchInterface 3F",
                                       "> Interface not found on COM7", "> Port COM7 is closed.",
                                       ">> Interface not found on COM7"}
                        << false;
    QTest::newRow("silence") << "silent" << QString()
                             << QStringList{">> Interface not found on COM7",
                                            "> Port COM7 is closed."}
                             << false;
    // A working box whose SearchInterface reply is replaced by garbled text.
    QTest::newRow("garbled") << "KDI3300:43981" << "Q#Z"
                             << QStringList{"> Invalid reply: Q#Z", "> Port COM7 is closed."}
                             << false;
}

void TestScanPty::scan()
{
    QFETCH(QString, box);
    QFETCH(QString, garble);
    QFETCH(QStringList, wanted);
    QFETCH(bool, found);

    BoxConfig config;
    QVERIFY(BoxConfig::parse(box, config));
    m_simulator.setBox(config);
    // Faults from an earlier row are cleared, as the simulator is shared.
    m_simulator.clearFaults();
    if (!garble.isEmpty()) {
        Fault fault;
        fault.kind = Fault::Kind::Garble;
        fault.garbleText = garble;
        m_simulator.setFault(Command::SearchInterface, fault);
    }

    RealClock clock;
    OperationLog log;
    QtSerialLink port;
    QtSerialLink scanPort;
    InterfaceScan scan(log, port, scanPort, clock);
    QList<int> saved;
    // The store always returns 7, so the drop-down preselects the terminal's port.
    scan.setLastPortStore([]() { return 7; }, [&saved](int p) { saved.append(p); });
    bool scanEnabled = true;
    bool findEnabled = false;
    connect(&scan, &InterfaceScan::buttonEnabled, this, [&](InterfaceScan::Button b, bool on) {
        if (b == InterfaceScan::Button::ScanPort)
            scanEnabled = on;
        if (b == InterfaceScan::Button::FindDevices)
            findEnabled = on;
    });
    QElapsedTimer sinceSend;
    qint64 timeoutAt = -1;
    connect(&log, &OperationLog::lineAppended, this, [&](const QString &line) {
        // Timing starts at the logged SearchInterface send and stops at the ">>" line, in real
        // milliseconds.
        if (line.contains(" Sending: .3F"))
            sinceSend.start();
        if (line.startsWith(">> "))
            timeoutAt = sinceSend.elapsed();
    });

    scan.cbPortDropDown();
    QCOMPARE(scan.currentText(), QStringLiteral("7"));
    scan.btnScanPortClick();
    QVERIFY(!scanEnabled);

    const QString last = wanted.last();
    // In real time: up to six seconds for the last wanted line, then up to three for the scan
    // button to come back.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(last), 6000);
    QTRY_VERIFY_WITH_TIMEOUT(scanEnabled, 3000);
    if (box == "silent" || box == "absent")
        QVERIFY2(timeoutAt >= 1900 && timeoutAt < 3500, qPrintable(QString::number(timeoutAt)));

    int from = 0;
    // Each wanted line must come after the one before it; other lines may appear in between.
    for (const QString &line : wanted) {
        const int at = int(log.lines().indexOf(line, from));
        QVERIFY2(at >= 0, qPrintable(line + "\n" + log.lines().join('\n')));
        from = at + 1;
    }
    QCOMPARE(findEnabled, found);
    QCOMPARE(saved, found ? QList<int>{7} : QList<int>{});
    QVERIFY(!scanPort.isOpen());
}

void TestScanPty::pulledAdapterWhileOpen()
{
    RealClock clock;
    OperationLog log;
    QtSerialLink port;
    QtSerialLink scanPort;
    InterfaceScan scan(log, port, scanPort, clock);
    bool refreshed = false;
    connect(&scan, &InterfaceScan::buttonStatesChanged, this, [&]() { refreshed = true; });

    QVERIFY(OpenDPXPort(port, 7, log, clock));
    QCOMPARE(log.lastLine(), QStringLiteral("Port COM7 is opened"));
    // Hangs up the terminal while the bus port is open, as if the adapter were pulled.
    m_server->hangUp();
    // The link must notice by itself, close, log an error and ask for the buttons to be refreshed.
    QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), 5000);
    QVERIFY2(log.lastLine().startsWith("[ERROR] Port COM7"), qPrintable(log.lastLine()));
    QVERIFY(refreshed);
    // Sending now is refused and reported, nothing crashes.
    QVERIFY(!SendFrame(log, port, SearchDeviceFrame()));
    QVERIFY(log.lastLine().startsWith("[ERROR] Port COM7"));
}

QTEST_GUILESS_MAIN(TestScanPty)
#include "tst_scan_pty.moc"
