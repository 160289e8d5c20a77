#include "support/busrig.h"
#include "common/dialogs.h"
#include "common/hexutil.h"
#include "tables/installationtables.h"
#include "common/keynumberlist.h"
#include "engine/buttontest.h"
#include "engine/keypressmonitor.h"
#include "common/operationlog.h"
#include "tables/phonetable.h"
#include "sim/qbxsimulator.h"
#include "sim/simlink.h"
#include "support/fakeclock.h"
#include "support/scripteddialogs.h"

#include <QtTest>

#include <utility>

namespace
{

// The monitor with its inputs as plain values, read at every call.
struct Monitor {
    OperationLog log;
    ScriptedDialogs dialogs;
    PhoneTable phones;
    SortedStringList keyNumberList;
    KeyPressMonitor monitor{log, dialogs, phones, keyNumberList};
    bool showWarnings = true;
    bool detectDoubleKeyPress = false;

    Monitor()
    {
        monitor.setShowWarnings([this]() { return showWarnings; });
        monitor.setDetectDoubleKeyPress([this]() { return detectDoubleKeyPress; });
    }
    // Log lines written while the payloads are handled.
    QStringList feed(const QStringList &payloads)
    {
        const int before = log.count();
        for (const QString &payload : payloads)
            monitor.handleTelegram(payload);
        return log.lines().mid(before);
    }
    // A call press as the bus reports it: the telegram and its repeat.
    QStringList press(const QString &telegram) { return feed({telegram, telegram}); }
};

const QString Call74565 = QStringLiteral("0123458A"); // serial 74565, AS 10
const QString Line74565 = QStringLiteral("> Key: 74565; AS:10 [0123458A]");

} // namespace

class TestKeyPressMonitor : public QObject
{
    Q_OBJECT
private slots:
    void payloads_data();
    void payloads();
    void badPayloads_data();
    void badPayloads();
    void lightKeyKeepsAlternation();
    void doublePressWarning();
    void phoneTableLookup_data();
    void phoneTableLookup();
    void noTableWarning_data();
    void noTableWarning();
    void linesDuringWarningWaitInOrder();
    void pressesFromSimulatorAtIdle();
    void buttonTestTakesCalls_data();
    void buttonTestTakesCalls();
    void buttonTestProgress_data();
    void buttonTestProgress();
    void buttonTestNotInTableAndRestart();
};

void TestKeyPressMonitor::payloads_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("skipBefore");
    QTest::addColumn<QString>("line"); // empty: nothing logged
    QTest::addColumn<bool>("skipAfter");

    QTest::newRow("light 5") << "1205" << false << "> Key: Light; AS:5 [1205]" << false;
    QTest::newRow("light 63") << "123F" << false << "> Key: Light; AS:63 [123F]" << false;
    QTest::newRow("light, leading zeros")
        << "00001234" << false << "> Key: Light; AS:52 [00001234]" << false;
    QTest::newRow("light leaves skip set") << "1200" << true << "> Key: Light; AS:0 [1200]" << true;
    QTest::newRow("above light range") << "1240" << false << "" << false;
    QTest::newRow("below light range") << "11FF" << true << "" << true;
    QTest::newRow("long value, no overflow") << "100000001205" << false << "" << false;
    QTest::newRow("call key") << Call74565 << false << Line74565 << true;
    QTest::newRow("call key, repeat skipped") << Call74565 << true << "" << false;
    QTest::newRow("call key, AS 0")
        << "0FFFFF80" << false << "> Key: 1048575; AS:0 [0FFFFF80]" << true;
    QTest::newRow("call key, longer payload")
        << "0123458A77" << false << "> Key: 74565; AS:10 [0123458A77]" << true;
    QTest::newRow("init code 5802") << "00005802" << false << "" << true;
    QTest::newRow("init range end") << "0000580F" << false << "" << true;
    QTest::newRow("past init range")
        << "00005810" << false << "> Unknown data (press slower): 00005810" << true;
    QTest::newRow("unknown data") << "00001300" << false
                                  << "> Unknown data (press slower): 00001300" << true;
    QTest::newRow("just below call flag")
        << "0123457F" << false << "> Unknown data (press slower): 0123457F" << true;
    QTest::newRow("unknown data skipped") << "00001300" << true << "" << false;
}

void TestKeyPressMonitor::payloads()
{
    QFETCH(QString, payload);
    QFETCH(bool, skipBefore);
    QFETCH(QString, line);
    QFETCH(bool, skipAfter);

    Monitor m;
    m.monitor.SkipNextKeyTelegram = skipBefore;
    const QStringList written = m.feed({payload});
    QCOMPARE(written, line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(m.monitor.SkipNextKeyTelegram, skipAfter);
    QVERIFY(m.dialogs.shown.isEmpty());
}

void TestKeyPressMonitor::badPayloads_data()
{
    QTest::addColumn<QString>("payload");
    QTest::newRow("empty") << "";
    QTest::newRow("not hex") << "X?7";
    QTest::newRow("call key with a bad digit") << "0123458G";
    QTest::newRow("blank inside") << "01234 8A";
    QTest::newRow("0 telegram, 1 character") << "0";
    QTest::newRow("0 telegram, 7 characters") << "0123458";
}

void TestKeyPressMonitor::badPayloads()
{
    QFETCH(QString, payload);
    for (bool skip : {false, true}) {
        Monitor m;
        m.detectDoubleKeyPress = true;
        QVERIFY(m.phones.appendRow(1, 1001, 2001));
        QVERIFY(m.phones.appendRow(2, 1002, 2002));
        m.phones.first();
        m.monitor.SkipNextKeyTelegram = skip;
        QCOMPARE(m.feed({payload}), QStringList{QStringLiteral("> Invalid reply: ") + payload});
        QCOMPARE(m.monitor.SkipNextKeyTelegram, skip);
        QCOMPARE(m.phones.currentPosition(), 0);
        QCOMPARE(m.keyNumberList.count(), 0);
        QVERIFY(m.dialogs.shown.isEmpty());
    }
}

void TestKeyPressMonitor::lightKeyKeepsAlternation()
{
    Monitor m;
    const QString other = QStringLiteral("00001300");
    QCOMPARE(
        m.feed({Call74565, "1205", Call74565, Call74565, other, "123F", other}),
        (QStringList{Line74565, "> Key: Light; AS:5 [1205]", Line74565,
                     "> Key: Light; AS:63 [123F]", "> Unknown data (press slower): " + other}));
    QVERIFY(m.monitor.SkipNextKeyTelegram);
}

void TestKeyPressMonitor::doublePressWarning()
{
    Monitor m;
    m.detectDoubleKeyPress = true;
    const QString pressedOnce = QStringLiteral("Serial number 74565 already pressed once!?");

    QCOMPARE(m.press(Call74565), QStringList{Line74565});
    QCOMPARE(m.press("0ABCDE8B"), QStringList{"> Key: 703710; AS:11 [0ABCDE8B]"});
    QVERIFY(m.dialogs.shown.isEmpty());
    QCOMPARE(m.keyNumberList.items(), (QStringList{"703710", "74565"}));

    // The second press is still logged; the warning follows it.
    QCOMPARE(m.press(Call74565), QStringList{Line74565});
    QCOMPARE(m.dialogs.shownTexts(), QStringList{pressedOnce});
    QCOMPARE(m.dialogs.shown.at(0).kind, Dialogs::Kind::Warning);
    QCOMPARE(m.dialogs.shown.at(0).buttons, Dialogs::Buttons::Ok);
    QCOMPARE(m.keyNumberList.count(), 2);

    // An emptied list (the box switched off and on) accepts the first press again.
    m.keyNumberList.clear();
    m.dialogs.shown.clear();
    m.press(Call74565);
    QVERIFY(m.dialogs.shown.isEmpty());
    m.press(Call74565);
    QCOMPARE(m.dialogs.shownTexts(), QStringList{pressedOnce});

    // With the mode off nothing is collected or checked.
    m.detectDoubleKeyPress = false;
    m.keyNumberList.clear();
    m.dialogs.shown.clear();
    m.press(Call74565);
    m.press(Call74565);
    QVERIFY(m.dialogs.shown.isEmpty());
    QCOMPARE(m.keyNumberList.count(), 0);
}

void TestKeyPressMonitor::phoneTableLookup_data()
{
    QTest::addColumn<QString>("telegram");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("row"); // -1: not in the table

    // Rows: (1, 1001, 74565), (2, 74565, 2002), (3, 3003, 4004).
    QTest::newRow("SerialNoRead1 before an earlier SerialNoRead2") << Call74565 << 2 << 1;
    QTest::newRow("SerialNoRead2 only") << "000FA480" << 0 << 2; // 4004
    QTest::newRow("first row") << "0003E981" << 2 << 0;          // 1001
    QTest::newRow("unknown serial") << "0186A081" << 1 << -1;    // 99999
}

void TestKeyPressMonitor::phoneTableLookup()
{
    QFETCH(QString, telegram);
    QFETCH(int, startRow);
    QFETCH(int, row);

    Monitor m;
    QVERIFY(m.phones.appendRow(1, 1001, 74565));
    QVERIFY(m.phones.appendRow(2, 74565, 2002));
    QVERIFY(m.phones.appendRow(3, 3003, 4004));
    QVERIFY(m.phones.setCurrentPosition(startRow));
    int moves = 0;
    connect(&m.phones, &MemTable::currentRowChanged, this, [&moves]() { ++moves; });

    QCOMPARE(m.press(telegram).size(), 1);
    if (row >= 0) {
        QCOMPARE(m.phones.currentPosition(), row);
        QCOMPARE(moves, 1);
        QVERIFY(m.dialogs.shown.isEmpty());
    } else {
        const QString serial = HexToDecimalText(telegram.mid(1, 5));
        QCOMPARE(m.phones.currentPosition(), startRow);
        QCOMPARE(m.dialogs.shownTexts(),
                 QStringList{"Serial number " + serial + " does not exist in table!?"});
        QCOMPARE(m.dialogs.shown.at(0).kind, Dialogs::Kind::Warning);
    }
}

void TestKeyPressMonitor::noTableWarning_data()
{
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<bool>("showWarnings");
    QTest::newRow("empty table") << true << true;
    QTest::newRow("Show warnings off") << false << false;
    QTest::newRow("empty table, Show warnings off") << true << false;
}

void TestKeyPressMonitor::noTableWarning()
{
    QFETCH(bool, emptyTable);
    QFETCH(bool, showWarnings);

    Monitor m;
    if (!emptyTable)
        QVERIFY(m.phones.appendRow(1, 1001, 2001));
    m.showWarnings = showWarnings;
    QCOMPARE(m.press(Call74565), QStringList{Line74565});
    QVERIFY(m.dialogs.shown.isEmpty());

    // The option is read at each press: switched on, the same press warns.
    if (!emptyTable) {
        m.showWarnings = true;
        m.press(Call74565);
        QCOMPARE(m.dialogs.shownTexts(),
                 QStringList{"Serial number 74565 does not exist in table!?"});
    }
}

void TestKeyPressMonitor::linesDuringWarningWaitInOrder()
{
    Monitor m;
    m.detectDoubleKeyPress = true;
    QVERIFY(m.phones.appendRow(1, 1001, 2001));
    QVERIFY(m.phones.appendRow(2, 1002, 2002));
    m.press(Call74565);
    m.dialogs.shown.clear();
    QVERIFY(m.phones.setCurrentPosition(1));

    // The second press warns twice (not in the table, pressed once). While
    // the first warning is open, its repeat, a light key and another press
    // arrive.
    QStringList logAtWarning;
    // Only the first warning's event loop lets them in.
    bool first = true;
    m.dialogs.whileShown = [&m, &logAtWarning, &first](const ScriptedDialogs::Shown &) {
        if (!std::exchange(first, false))
            return;
        m.monitor.handleTelegram(Call74565);
        m.monitor.handleTelegram(QStringLiteral("1205"));
        m.monitor.handleTelegram(QStringLiteral("0003E981")); // 1001, in the table
        logAtWarning = m.log.lines();
    };
    const QStringList written = m.feed({Call74565});
    // Nothing was handled while the warning was open.
    QCOMPARE(logAtWarning.last(), Line74565);
    QCOMPARE(m.dialogs.shownTexts(), (QStringList{"Serial number 74565 does not exist in table!?",
                                                  "Serial number 74565 already pressed once!?"}));
    // Afterwards, in arrival order: the repeat was skipped, none was lost.
    QCOMPARE(written,
             (QStringList{Line74565, "> Key: Light; AS:5 [1205]", "> Key: 1001; AS:1 [0003E981]"}));
    QCOMPARE(m.phones.currentPosition(), 0);
    QVERIFY(m.monitor.SkipNextKeyTelegram);
    QVERIFY(m.keyNumberList.contains("1001"));
}

void TestKeyPressMonitor::pressesFromSimulatorAtIdle()
{
    BusRig rig;
    FakeClock &clock = rig.clock;
    OperationLog &log = rig.log;
    sim::QbxSimulator &simulator = rig.simulator;
    QVERIFY(rig.addStations({QStringLiteral("main 74565 type=A08")}));
    QVERIFY(rig.find());
    QCOMPARE(rig.session.state().BusStep, Step::Idle);
    const int before = log.count();

    // One button at a time, as a technician presses them.
    QVERIFY(simulator.press(74565, 10));
    clock.advance(1000);
    QVERIFY(simulator.light(5));
    clock.advance(1000);
    QVERIFY(simulator.press(703710, 63));
    clock.advance(1000);
    QCOMPARE(log.lines().mid(before), (QStringList{Line74565, "> Key: Light; AS:5 [1205]",
                                                   "> Key: 703710; AS:63 [0ABCDEBF]"}));
    // Out of range: nothing goes on the bus.
    QVERIFY(!simulator.press(0, 1));
    QVERIFY(!simulator.press(1048576, 1));
    QVERIFY(!simulator.press(74565, 64));
    QVERIFY(!simulator.light(64));
    clock.advance(1000);
    QCOMPARE(log.count(), before + 3);
}

namespace
{

// "1|1001|" is button 1 with PhoneSN1 1001 and no PhoneSN2; an empty field
// is an empty value.
bool fillPhones(PhoneTable &phones, const QStringList &rows)
{
    const auto field = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<qint32>(text.toInt());
    };
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        if (f.size() != 3 || !phones.appendRow(field(f.at(0)), field(f.at(1)), field(f.at(2))))
            return false;
    }
    return true;
}

const QString Call4660 = QStringLiteral("0012348A"); // serial 4660, AS 10

} // namespace

void TestKeyPressMonitor::buttonTestTakesCalls_data()
{
    QTest::addColumn<bool>("testing");
    QTest::addColumn<bool>("showWarnings");
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<QStringList>("boxes");

    const QStringList missing{"Serial number 4660 does not exist in table!?"};
    QTest::newRow("test on: no box") << true << true << false << QStringList();
    QTest::newRow("test on, empty table") << true << true << true << QStringList();
    QTest::newRow("test off: the box as before") << false << true << false << missing;
    QTest::newRow("test off, warnings off") << false << false << false << QStringList();
}

void TestKeyPressMonitor::buttonTestTakesCalls()
{
    QFETCH(bool, testing);
    QFETCH(bool, showWarnings);
    QFETCH(bool, emptyTable);
    QFETCH(QStringList, boxes);

    Monitor m;
    m.showWarnings = showWarnings;
    if (!emptyTable)
        QVERIFY(fillPhones(m.phones, {"1|1001|2001", "2|1002|74565"}));
    m.phones.first();
    QList<qint32> called;
    m.monitor.setButtonTest([testing]() { return testing; },
                            [&called](qint32 serial) { called << serial; });

    // Every call is logged as before, whatever the test does with it.
    QCOMPARE(m.press(Call4660), QStringList{"> Key: 4660; AS:10 [0012348A]"});
    QCOMPARE(m.dialogs.shownTexts(), boxes);
    QCOMPARE(m.press(Call74565), QStringList{Line74565});
    const QList<qint32> taken = testing ? QList<qint32>{4660, 74565} : QList<qint32>();
    QCOMPARE(called, taken);
    // The grid follows the presses during the test too.
    if (!emptyTable && (testing || showWarnings))
        QCOMPARE(m.phones.currentPosition(), 1);

    // "Detect double key press" keeps its own warning in the test.
    m.dialogs.shown.clear();
    m.detectDoubleKeyPress = true;
    m.press(Call74565);
    m.press(Call74565);
    QCOMPARE(m.dialogs.shownTexts(), QStringList{"Serial number 74565 already pressed once!?"});
}

void TestKeyPressMonitor::buttonTestProgress_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<qint32>>("called");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ticked"); // rows, from 0

    QStringList door;
    for (int b = 1; b <= 26; ++b)
        door << QStringLiteral("%1|%2|").arg(b).arg(1000 + b);
    QList<qint32> allBut7And19;
    QList<int> rowsBut7And19;
    for (int b = 1; b <= 26; ++b) {
        if (b != 7 && b != 19) {
            allBut7And19 << 1000 + b;
            rowsBut7And19 << b - 1;
        }
    }
    QTest::newRow("two left") << door << allBut7And19
                              << "24 of 26 buttons tested; not yet: 7, 19" << rowsBut7And19;
    QTest::newRow("runs shortened") << door << QList<qint32>{1010}
                                    << "1 of 26 buttons tested; not yet: 1-9, 11-26"
                                    << QList<int>{9};
    QTest::newRow("all") << QStringList{"1|1001|", "2|1002|"} << QList<qint32>{1002, 1001}
                         << "2 of 2 buttons tested" << QList<int>{0, 1};
    QTest::newRow("second phone of a button")
        << QStringList{"1|1001|2001", "2|1002|"} << QList<qint32>{2001}
        << "1 of 2 buttons tested; not yet: 2" << QList<int>{0};
    QTest::newRow("one serial on two buttons")
        << QStringList{"1|1001|", "2|3001|1001", "3|1003|"} << QList<qint32>{1001}
        << "2 of 3 buttons tested; not yet: 3" << QList<int>{0, 1};
    QTest::newRow("buttons without a phone do not count")
        << QStringList{"1|1001|", "2||", "3|0|", "4|1004|"} << QList<qint32>{0, 4660}
        << "0 of 2 buttons tested; not yet: 1, 4" << QList<int>();
    QTest::newRow("a row without a button number")
        << QStringList{"1|1001|", "|1002|"} << QList<qint32>{1001}
        << "1 of 2 buttons tested; not yet: row 2" << QList<int>{0};
    QTest::newRow("no serials") << QStringList{"1||"} << QList<qint32>{1001}
                                << "No phone serials in the table to test." << QList<int>();
}

void TestKeyPressMonitor::buttonTestProgress()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<qint32>, called);
    QFETCH(QString, text);
    QFETCH(QList<int>, ticked);

    PhoneTable phones;
    QVERIFY(fillPhones(phones, rows));
    ButtonTest test(phones);
    test.setRunning(true);
    for (const qint32 serial : called)
        test.called(serial, QTime(10, 41));
    QCOMPARE(test.progressText(), text);
    QList<int> tested;
    for (int row = 0; row < phones.recordCount(); ++row) {
        if (test.rowTested(row))
            tested << row;
    }
    QCOMPARE(tested, ticked);
}

void TestKeyPressMonitor::buttonTestNotInTableAndRestart()
{
    PhoneTable phones;
    QVERIFY(fillPhones(phones, {"1|1001|", "2|1002|"}));
    ButtonTest test(phones);
    // Off, calls are not taken.
    test.called(1001, QTime(10, 40));
    test.setRunning(true);
    QVERIFY(!test.rowTested(0));

    test.called(4660, QTime(10, 41));
    test.called(1001, QTime(10, 42));
    test.called(4660, QTime(10, 43)); // once in the list, at its first call
    test.called(777, QTime(9, 5));
    QCOMPARE(test.notInTable().size(), 2);
    QCOMPARE(ButtonTest::notInTableText(test.notInTable().at(0)),
             QStringLiteral("not in table: 4660 at 10:41"));
    QCOMPARE(ButtonTest::notInTableText(test.notInTable().at(1)),
             QStringLiteral("not in table: 777 at 09:05"));
    QVERIFY(test.rowTested(0));

    // A serial typed into the table later ticks its row at once.
    QVERIFY(phones.setCurrentPosition(1));
    QVERIFY(SetFieldValue(phones, PhoneTable::SerialNoRead2, 4660));
    QCOMPARE(test.progressText(), QStringLiteral("2 of 2 buttons tested"));

    // Off keeps nothing new; on again starts afresh.
    test.setRunning(false);
    test.called(1002, QTime(11, 0));
    test.setRunning(true);
    QVERIFY(test.notInTable().isEmpty());
    QCOMPARE(test.progressText(), QStringLiteral("0 of 2 buttons tested; not yet: 1, 2"));
}

QTEST_GUILESS_MAIN(TestKeyPressMonitor)
#include "tst_keypressmonitor.moc"
