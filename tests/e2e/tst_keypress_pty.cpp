// A button press typed into the qbxsim program reaches the window's log over
// a pseudo-terminal and the real serial port code.
#include "tables/devicetable.h"
#include "common/dialogs.h"
#include "tables/installationtables.h"
#include "ui/mainwindow.h"
#include "support/demoinstallation.h"
#include "support/steptimers.h"
#include "common/operationlog.h"
#include "common/platformservices.h"
#include "buslink/qtseriallink.h"
#include "support/scripteddialogs.h"
#include "support/recordingplatformservices.h"

#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Starts qbxsim with the demo installation and makes its terminal COM7.
bool startSimulator(QProcess &qbxsim)
{
    qbxsim.start(QStringLiteral(QBXSIM), {"--com", "7", "--install", QStringLiteral(DEMO_INSTALL)});
    if (!qbxsim.waitForStarted())
        return false;
    QString device;
    while (device.isEmpty() && qbxsim.waitForReadyRead(10000)) {
        while (qbxsim.canReadLine()) {
            const QString line = QString::fromLocal8Bit(qbxsim.readLine()).trimmed();
            if (line.startsWith(QLatin1String("export KORVEL_COM7=")))
                device = line.section(QLatin1Char('='), 1);
        }
    }
    qputenv("KORVEL_COM7", device.toLocal8Bit());
    return !device.isEmpty();
}

// The window on the real serial port code, remembering COM7 as its port.
struct Window {
    OperationLog log;
    RealClock clock;
    QtSerialLink port;
    QtSerialLink scanPort;
    ScriptedDialogs dialogs;
    RecordingPlatformServices platform;
    TForm1 form{{log, clock, port, scanPort, dialogs, platform}};

    Window() { form.scan().setLastPortStore([]() { return 7; }, [](int) {}); }
};

} // namespace

class TestKeyPressPty : public QObject
{
    Q_OBJECT
private slots:
    void pressInSimulatorIsLoggedOnce();
    void pressesTypedDuringReadSerials();
};

void TestKeyPressPty::pressInSimulatorIsLoggedOnce()
{
    QProcess qbxsim;
    QVERIFY2(startSimulator(qbxsim), "qbxsim printed no terminal");

    Window w;
    OperationLog &log = w.log;
    TForm1 &form = w.form;
    ScriptedDialogs &dialogs = w.dialogs;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.btnFindMAIN->isEnabled(), 10000);
    form.btnFindMAIN->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.session().searchRunning(), 20000);
    QVERIFY(log.contains("> Door station, serial number: 74565;"));

    // Counted after the engine has handled each line (connected later).
    int lines = 0;
    connect(&w.port, &SerialLink::dataAvailable, this, [&lines]() { ++lines; });
    qbxsim.readAll();
    qbxsim.write("press 74565 10\n");
    // The telegram and its repeat, both handled.
    QTRY_COMPARE_WITH_TIMEOUT(lines, 2, 10000);
    QCOMPARE(log.lines().count(QStringLiteral("> Key: 74565; AS:10 [0123458A]")), 1);
    QVERIFY(qbxsim.readAll().contains("pressed: 0123458A"));
    QVERIFY(dialogs.shown.isEmpty());

    qbxsim.write("quit\n");
    QVERIFY(qbxsim.waitForFinished(5000));
}

// Buttons pressed at the door station while the technician reads: the
// phone table comes back right, or unchanged with the ERROR line that says so.
void TestKeyPressPty::pressesTypedDuringReadSerials()
{
    QProcess qbxsim;
    QVERIFY2(startSimulator(qbxsim), "qbxsim printed no terminal");

    Window w;
    OperationLog &log = w.log;
    TForm1 &form = w.form;
    // The memory steps at a brisk pace: the pseudo-terminal answers at once.
    SetMemoryStepIntervals(form.engineTimers(), 60);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.btnFindMAIN->isEnabled(), 10000);
    form.btnFindMAIN->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.session().idle(), 20000);
    DeviceTable &devices = form.tables().tblDeviceSerials();
    QVERIFY(SetDemoButtonCounts(devices));
    form.btnSetTestData->click();
    const PhoneTable &phones = form.tables().tblPhoneSerials();
    auto rows = [&phones]() {
        QStringList out;
        for (int i = 0; i < phones.recordCount(); ++i)
            out << phones.valueAt(i, PhoneTable::SerialNoRead1).toString();
        return out;
    };
    const QStringList written = rows();
    form.btnSendSN->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.session().idle(), 60000);
    QVERIFY(log.lastLine().startsWith(QLatin1String("> Done: Send serials")));
    form.btnClearData->click();
    const QStringList cleared = rows();

    const int from = log.count();
    QTimer presses;
    int typed = 0;
    connect(&presses, &QTimer::timeout, this, [&]() {
        qbxsim.write(QStringLiteral("press %1 3\n").arg(500001 + typed++).toLatin1());
    });
    presses.start(700);
    form.btnReadSN->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.session().idle(), 120000);
    presses.stop();
    QVERIFY(typed > 0);
    const QStringList lines = log.lines().mid(from);
    QStringList results;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("> Done: ")) || line.startsWith(QLatin1String("> FAILED: ")))
            results << line;
    }
    QCOMPARE(results.size(), 1);
    // No telegram reached the key-press monitor while the read ran.
    const QStringList during = lines.mid(0, lines.indexOf(results.first()));
    QVERIFY(!during.join('\n').contains(QLatin1String("> Key:")));
    if (results.first().startsWith(QLatin1String("> Done: "))) {
        QCOMPARE(rows(), written);
    } else {
        QCOMPARE(rows(), cleared);
        QVERIFY(lines.join('\n').contains(QLatin1String("nothing was changed.")));
    }
    qbxsim.write("quit\n");
    QVERIFY(qbxsim.waitForFinished(5000));
}

QTEST_MAIN(TestKeyPressPty)
#include "tst_keypress_pty.moc"
