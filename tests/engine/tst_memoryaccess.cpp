#include "memoryrig.h"

#include "memimage/paramblock.h"
#include "memimage/phoneserialcodec.h"

using sim::Command;
using sim::Fault;

namespace {

const QString KorvelMain = QStringLiteral("main 74565 type=A00 version=010");
const QString KorvelVideoMain = QStringLiteral("main 74565 type=A08 version=012");
const QString PentryMain = QStringLiteral("main 74565 type=A10 version=010");
const QString Ext1 = QStringLiteral("ext 703710 type=000 version=702");
const QString Ext2 = QStringLiteral("ext 703712 type=000 version=702");

Fault fault(Fault::Kind kind, QList<int> only = {}, int delayMs = 0, const QString &garble = {})
{
    Fault f;
    f.kind = kind;
    f.only = only;
    f.delayMs = delayMs;
    if (!garble.isEmpty())
        f.garbleText = garble;
    return f;
}

int indexOfLine(const QStringList &lines, const QString &start, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(start))
            return i;
    }
    return -1;
}

void press(MemoryRig &rig, BusOperation button)
{
    switch (button) {
    case BusOperation::ReadSerials:
        rig.session.btnReadSNClick();
        break;
    case BusOperation::SendSerials:
        rig.session.btnSendSNClick();
        break;
    default:
        rig.session.btnParamsClick();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(sim::Fault)

class TestMemoryAccess : public QObject
{
    Q_OBJECT
private slots:
    void writeThenReadGivesTableBack_data();
    void writeThenReadGivesTableBack();
    void commandsAndProgress_data();
    void commandsAndProgress();
    void faults_data();
    void faults();
    void readsGoOutOneAtATime_data();
    void readsGoOutOneAtATime();
    void keyPressDuringReadIsNeverDecoded_data();
    void keyPressDuringReadIsNeverDecoded();
    void abortDuringRead();
    void abortDuringWrite_data();
    void abortDuringWrite();
    void replyInFlightAtAbortStaysWithTheAbortedOperation_data();
    void replyInFlightAtAbortStaysWithTheAbortedOperation();
    void findDevicesWaitsForTheReset();
    void spentBudgetNamesEveryDoorStationNotWritten();
    void selectInDoubtIsSentAgainBeforeWriting();
    void parameterRead_data();
    void parameterRead();
    void parameterWriteWritesTheBlockOnly();
    void initMemoryOnPentry();
    void initMemoryRefusals_data();
    void initMemoryRefusals();
    void verifyAfterWrite_data();
    void verifyAfterWrite();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void monitorNeverTakesALineOfAnOperation();
    void portGoneBeforeTheFirstFrame_data();
    void portGoneBeforeTheFirstFrame();
    void findDevicesEnteredOnce();
    void workEstimate_data();
    void workEstimate();
    void workFollowsTheOperation_data();
    void workFollowsTheOperation();
    void workDuringFindDevices();
};

void TestMemoryAccess::writeThenReadGivesTableBack_data()
{
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("written");  // the result line of the write
    QTest::newRow("Korvel MAIN 10, plain")
        << QStringList{KorvelMain} << QList<int>{10}
        << "> Done: Send serials, 10 buttons on 1 door station written.";
    QTest::newRow("Korvel MAIN 12, video")
        << QStringList{KorvelVideoMain} << QList<int>{12}
        << "> Done: Send serials, 12 buttons on 1 door station written.";
    QTest::newRow("Pentry MAIN 4") << QStringList{PentryMain} << QList<int>{4}
                                   << "> Done: Send serials, 4 buttons on 1 door station written.";
    QTest::newRow("MAIN 20, EXT 16, EXT 26")
        << QStringList{KorvelMain, Ext1, Ext2} << QList<int>{20, 16, 26}
        << "> Done: Send serials, 62 buttons on 3 door stations written.";
}

void TestMemoryAccess::writeThenReadGivesTableBack()
{
    QFETCH(QStringList, stations);
    QFETCH(QList<int>, keys);
    QFETCH(QString, written);
    MemoryRig rig;
    QVERIFY(rig.install(stations, keys));
    // Second serials too, and the last row of each list one without a phone.
    rig.tables.setTestData();
    rig.tables.setTestData();
    PhoneTable &phones = rig.tables.tblPhoneSerials();
    phones.last();
    SetFieldValue(phones, PhoneTable::SerialNoRead1, QVariant());
    SetFieldValue(phones, PhoneTable::SerialNoRead2, QVariant());
    // The technician stands on the last door station.
    DeviceTable &devices = rig.tables.tblDeviceSerials();
    devices.last();
    const MemTable::Bookmark current = devices.bookmark();
    const QStringList table = rig.phoneRows();

    rig.session.btnSendSNClick();
    QCOMPARE(rig.session.status().caption(BusOperation::SendSerials), QStringLiteral("Abort"));
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.tail(2), (QStringList{"> Reset device", written}));
    QCOMPARE(rig.session.status().caption(BusOperation::SendSerials), QStringLiteral("Send serials"));
    QCOMPARE(rig.session.status().progressPosition(), 0);
    QCOMPARE(rig.session.state().BusStep, Step::Idle);
    // The images are used up.
    QVERIFY(rig.session.extImage().isEmpty());
    QVERIFY(!devices.isFiltered());
    QCOMPARE(devices.bookmark(), current);

    rig.tables.clearPhoneData();
    QVERIFY(rig.phoneRows() != table);
    rig.session.btnReadSNClick();
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.tail(2).first(), QStringLiteral("Serials writed in read column!"));
    QVERIFY(rig.log.lastLine().startsWith(QLatin1String("> Done: Read serials, ")));
    QCOMPARE(rig.phoneRows(), table);
    QCOMPARE(phones.currentPosition(), 0);
    QCOMPARE(devices.bookmark(), current);
    QVERIFY(!rig.log.lines().join('\n').contains(QLatin1String("ERROR")));
}

void TestMemoryAccess::commandsAndProgress_data()
{
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QStringList>("addresses");  // first and last address per door station

    QTest::newRow("read MAIN 10 + EXT 16")
        << QStringList{KorvelMain, Ext1} << QList<int>{10, 16} << false << 69
        << QStringList{"8408", "847C", "8400", "8498"};
    QTest::newRow("write MAIN 10 + EXT 16")
        << QStringList{KorvelMain, Ext1} << QList<int>{10, 16} << true << 138
        << QStringList{"8208", "827E", "8200", "829A"};
    QTest::newRow("read Pentry MAIN") << QStringList{PentryMain} << QList<int>{4} << false << 8
                                      << QStringList{"8408", "8424"};
    QTest::newRow("write Pentry MAIN") << QStringList{PentryMain} << QList<int>{4} << true << 16
                                       << QStringList{"8208", "8226"};
}

void TestMemoryAccess::commandsAndProgress()
{
    QFETCH(QStringList, stations);
    QFETCH(QList<int>, keys);
    QFETCH(bool, write);
    QFETCH(int, maximum);
    QFETCH(QStringList, addresses);
    MemoryRig rig;
    QVERIFY(rig.install(stations, keys));
    rig.tables.setTestData();
    const int from = rig.simulator.received.size();
    int highest = 0;
    QObject::connect(&rig.session.status(), &OperationStatus::progressChanged,
                     [&](int position, int) { highest = qMax(highest, position); });

    write ? rig.session.btnSendSNClick() : rig.session.btnReadSNClick();
    QCOMPARE(rig.session.status().progressMaximum(), maximum);
    QVERIFY(rig.runToIdle());
    QCOMPARE(highest, maximum);

    // Per door station: initialisation (MAIN, then EXT), selection, then
    // the address range in steps of 4 (read) or 2 (write).
    const QStringList frames = rig.framesSince(from);
    QStringList inits;
    for (const QString &f : frames) {
        if (f == QLatin1String("5802") || f == QLatin1String("5803"))
            inits << f;
    }
    QCOMPARE(inits.size(), keys.size());
    QCOMPARE(inits.first(), QStringLiteral("5802"));
    const QStringList data = write ? MemoryRig::matching(frames, QStringLiteral("82"), 8)
                                   : MemoryRig::matching(frames, QStringLiteral("84"), 4);
    QCOMPARE(data.size(), maximum);
    int at = 0;
    for (int d = 0; d < addresses.size() / 2; ++d) {
        const uint first = addresses.at(2 * d).toUInt(nullptr, 16);
        const uint last = addresses.at(2 * d + 1).toUInt(nullptr, 16);
        const uint step = write ? 2 : 4;
        for (uint address = first; address <= last; address += step, ++at)
            QCOMPARE(data.at(at).left(4), QString::number(address, 16).toUpper());
    }
    QCOMPARE(at, data.size());
    if (write) {
        // The first write of the MAIN carries the front of its image.
        const int firstWrite = indexOfLine(rig.log.lines(), QStringLiteral("> Location to write data: "));
        QCOMPARE(rig.log.lines().at(firstWrite), QStringLiteral("> Location to write data: 8208"));
        const int ack = indexOfLine(rig.log.lines(), QStringLiteral("> Response to WriteData OK!"));
        QCOMPARE(rig.log.lines().at(ack),
                 QStringLiteral("> Response to WriteData OK!, Part: ") + data.first().mid(4));
    }
}

void TestMemoryAccess::faults_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("command");
    QTest::addColumn<Fault>("injected");
    QTest::addColumn<QStringList>("lastLines");  // prefixes of the last log lines
    QTest::addColumn<bool>("waiting");           // waits for Abort, the button shows "Abort"
    QTest::addColumn<QString>("memory");          // "written", "unchanged" or "partial"

    auto row = [](const char *name, bool write, Command c, Fault f, QStringList last, bool waiting,
                  const char *memory) {
        QTest::newRow(name) << write << int(c) << f << last << waiting << QString::fromLatin1(memory);
    };
    using K = Fault::Kind;
    const QString sent = QStringLiteral("> Done: Send serials, 10 buttons on 1 door station written.");
    const QStringList written{"> Reset device", sent};
    // Writes: one Korvel MAIN of 10 buttons, 60 writes from 8208.
    row("write: init refused", true, Command::InitBus, fault(K::Negative, {1}),
        {"> Response to InitQBXBUS Failed!",
         "> ERROR: The interface box refused the bus initialisation. Press Abort"},
        true, "unchanged");
    row("write: init acknowledgement lost", true, Command::InitBus, fault(K::Drop, {1}), written,
        false, "written");
    row("write: select refused four times", true, Command::SelMemAccess,
        fault(K::Negative, {1, 2, 3, 4}),
        {"> Response to SelMemAccess Failed!",
         "> ERROR: Door station 74565 refused the memory selection four times. Press Abort"},
        true, "unchanged");
    row("write: select refused three times", true, Command::SelMemAccess,
        fault(K::Negative, {1, 2, 3}), written, false, "written");
    row("write: parts 5, 20 and 40 refused once", true, Command::WriteData,
        fault(K::Negative, {5, 21, 42}), written, false, "written");
    // Each refusal is repeated with success: the budget is the address's.
    row("write: four scattered refusals", true, Command::WriteData,
        fault(K::Negative, {5, 21, 42, 50}), written, false, "written");
    row("write: one address refused four times", true, Command::WriteData,
        fault(K::Negative, {5, 6, 7, 8}),
        {"> Response to WriteData Failed!",
         "> ERROR: Door station 74565 did not take the write at address 8210 (refused 4 times); "
         "its memory may be incomplete.",
         "> Reset device",
         "> FAILED: Send serials: door station 74565 did not take the write at address 8210; its "
         "memory may be incomplete."},
        false, "partial");
    // A lost acknowledgement is sent again after the drain; the door station
    // stored the first one already, which is harmless.
    row("write: acknowledgement lost", true, Command::WriteData, fault(K::Drop, {7}), written,
        false, "written");
    row("write: acknowledgement lost four times", true, Command::WriteData,
        fault(K::Drop, {7, 8, 9, 10}),
        {">> Request timed out!",
         "> ERROR: Door station 74565 did not take the write at address 8214 (no answer 4 times)",
         "> Reset device", "> FAILED: Send serials: door station 74565 did not take the write"},
        false, "partial");
    row("write: acknowledgement late past the time-out", true, Command::WriteData,
        fault(K::Late, {7}, 3100), written, false, "written");
    row("write: key press before an acknowledgement", true, Command::WriteData,
        fault(K::Telegram, {7}), written, false, "written");
    row("write: reply delayed within the interval", true, Command::WriteData,
        fault(K::Delay, {3, 4}, 200), written, false, "written");
    row("write: garbled acknowledgement is a refusal", true, Command::WriteData,
        fault(K::Garble, {9}), written, false, "written");
    row("write: split line", true, Command::WriteData, fault(K::Split, {2, 3}), written, false,
        "written");
    row("write: cable pulled", true, Command::WriteData, fault(K::Disconnect, {10}),
        {"> ERROR: The bus port was lost",
         "> ERROR: Memory of door station 74565 may be incomplete.",
         "> FAILED: Send serials: the bus port was lost; door station 74565 may be incomplete."},
        false, "partial");

    // Reads: 30 reads from 8408, the phone table as it was unless Done.
    const QStringList read{"Serials writed in read column!",
                           "> Done: Read serials, 10 buttons read from 1 door station."};
    const QString unchanged = QStringLiteral("; the phone table is unchanged.");
    row("read: init refused", false, Command::InitBus, fault(K::Negative, {1}),
        {"> Response to InitQBXBUS Failed!",
         "> ERROR: The interface box refused the bus initialisation. Press Abort"},
        true, "");
    row("read: select refused four times", false, Command::SelMemAccess,
        fault(K::Negative, {1, 2, 3, 4}),
        {"> Response to SelMemAccess Failed!", "> ERROR: Door station 74565 refused the memory "
                                               "selection four times. Press Abort"},
        true, "");
    row("read: garbled data line, once", false, Command::ReadLocation,
        fault(K::Garble, {3}, 0, "X?7"), read, false, "");
    row("read: garbled data line in both attempts", false, Command::ReadLocation,
        fault(K::Garble, {3, 6}, 0, "X?7"),
        {"> ERROR: Door station 74565: a reply was not eight hexadecimal digits; nothing was "
         "changed.",
         "> FAILED: Read serials: the replies of door station 74565 could not be used" + unchanged},
        false, "");
    row("read: short data line", false, Command::ReadLocation,
        fault(K::Garble, {4}, 0, "10FFFF0"), read, false, "");
    row("read: reply dropped", false, Command::ReadLocation, fault(K::Drop, {5}), read, false, "");
    row("read: reply dropped in both attempts", false, Command::ReadLocation,
        fault(K::Drop, {5, 10}),
        {"> ERROR: Door station 74565: a request got no reply; nothing was changed.",
         "> FAILED: Read serials: door station 74565 did not answer" + unchanged +
             " Check the cable and read again."},
        false, "");
    row("read: key press before a reply", false, Command::ReadLocation, fault(K::Telegram, {5}),
        read, false, "");
    row("read: key presses in both attempts", false, Command::ReadLocation,
        fault(K::Telegram, {5, 8}),
        {"> FAILED: Read serials: the bus was not quiet while door station 74565 was read"},
        false, "");
    row("read: reply late past the time-out", false, Command::ReadLocation,
        fault(K::Late, {5}, 3100), read, false, "");
    // Later than the drain: it lands in the repetition, which then fails too.
    row("read: reply later than the drain", false, Command::ReadLocation,
        fault(K::Late, {5}, 4500), {"> FAILED: Read serials: "}, false, "");
    row("read: reply delayed past the interval", false, Command::ReadLocation,
        fault(K::Delay, {5}, 400), read, false, "");
    row("read: split line", false, Command::ReadLocation, fault(K::Split, {6}), read, false, "");
    row("read: cable pulled", false, Command::ReadLocation, fault(K::Disconnect, {6}),
        {"> ERROR: The bus port was lost", "> FAILED: Read serials: the bus port was lost" + unchanged},
        false, "");
}

void TestMemoryAccess::faults()
{
    QFETCH(bool, write);
    QFETCH(int, command);
    QFETCH(Fault, injected);
    QFETCH(QStringList, lastLines);
    QFETCH(bool, waiting);
    QFETCH(QString, memory);

    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain}, {10}));
    rig.tables.setTestData();
    const QStringList sent = rig.phoneRows();
    if (!write) {
        // Something to read, then a table that a failed read must leave alone.
        rig.session.btnSendSNClick();
        QVERIFY(rig.runToIdle());
        rig.tables.clearPhoneData();
    }
    const QStringList table = rig.phoneRows();
    const QString before = rig.memoryOf(74565);
    rig.simulator.setFault(Command(command), injected);
    const int from = rig.log.count();
    write ? rig.session.btnSendSNClick() : rig.session.btnReadSNClick();
    const BusOperation op = write ? BusOperation::SendSerials : BusOperation::ReadSerials;
    if (waiting) {
        rig.clock.advance(60000);
        QVERIFY(rig.session.memoryBusy());
        QVERIFY(rig.session.waitingForAbort());
        QCOMPARE(rig.session.status().caption(op), QStringLiteral("Abort"));
    } else {
        QVERIFY(rig.runToIdle());
        QVERIFY(rig.port.isOpen() || injected.kind == Fault::Kind::Disconnect);
    }
    const QStringList lines = rig.log.lines().mid(from);
    QVERIFY(lines.size() >= lastLines.size());
    const QStringList last = lines.mid(lines.size() - lastLines.size());
    for (int i = 0; i < lastLines.size(); ++i)
        QVERIFY2(last.at(i).startsWith(lastLines.at(i)), qPrintable(last.join('\n')));

    const QString image = rig.memoryOf(74565);
    if (memory == QLatin1String("unchanged"))
        QCOMPARE(image, before);
    else if (memory == QLatin1String("partial"))
        QVERIFY(image != before);
    if (!write) {
        const bool read = rig.results(from).value(0).startsWith(QLatin1String("> Done:"));
        QCOMPARE(rig.phoneRows(), read ? sent : table);
    }
    if (!waiting) {
        // Every action ends with exactly one result line.
        QCOMPARE(rig.results(from).size(), 1);
    }
    if (memory == QLatin1String("written")) {
        // What is stored reads back as the table that was sent.
        rig.tables.clearPhoneData();
        rig.simulator.clearFaults();
        rig.session.btnReadSNClick();
        QVERIFY(rig.runToIdle());
        QCOMPARE(rig.phoneRows(), sent);
    }
    if (waiting) {
        // The Abort press ends the wait; nothing was written.
        write ? rig.session.btnSendSNClick() : rig.session.btnReadSNClick();
        QCOMPARE(rig.session.status().caption(op), OperationStatus::idleCaption(op));
        QVERIFY(rig.runToIdle());
        QVERIFY(!rig.tables.tblDeviceSerials().isFiltered());
        QVERIFY(rig.log.lastLine().startsWith(QLatin1String("> FAILED: ") +
                                              OperationStatus::idleCaption(op) +
                                              QLatin1String(": aborted")));
        QCOMPARE(rig.results(from).size(), 1);
    }
}

// Reads never overlap: the next goes out one interval after the previous
// one or when its reply is in, whichever is later; at reply speed, as soon
// as the reply is in.
void TestMemoryAccess::readsGoOutOneAtATime_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("replyDelay");
    QTest::addColumn<int>("gap");  // between two read commands, in ms
    QTest::newRow("interval longer than the reply") << false << 5 << 300;
    QTest::newRow("reply longer than the interval") << false << 450 << 450;
    QTest::newRow("at reply speed") << true << 5 << 5;
}

void TestMemoryAccess::readsGoOutOneAtATime()
{
    QFETCH(bool, fast);
    QFETCH(int, replyDelay);
    QFETCH(int, gap);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain}, {10}));
    rig.simulator.setReplyDelay(replyDelay);
    rig.session.setFastRead([fast]() { return fast; });
    QList<qint64> sentAt;
    int outstanding = 0;
    int most = 0;
    QObject::connect(&rig.log, &OperationLog::lineAppended, [&](const QString &line) {
        if (line.startsWith(QLatin1String("> EEPROM Location: "))) {
            sentAt << rig.clock.nowMs();
            most = qMax(most, ++outstanding);
        } else if (line.startsWith(QLatin1String("> Received data part("))) {
            --outstanding;
        }
    });
    rig.session.btnReadSNClick();
    QVERIFY(rig.runToIdle());
    QVERIFY(rig.log.lastLine().startsWith(QLatin1String("> Done: Read serials")));
    QCOMPARE(sentAt.size(), 30);
    QCOMPARE(most, 1);
    for (int i = 1; i < sentAt.size(); ++i)
        QCOMPARE(sentAt.at(i) - sentAt.at(i - 1), qint64(gap));
}

// A call telegram looks like data: a read with one more line than it asked
// for is never decoded. The door station is read once more by itself; a
// second such read fails with nothing changed.
void TestMemoryAccess::keyPressDuringReadIsNeverDecoded_data()
{
    QTest::addColumn<bool>("params");
    QTest::addColumn<QList<int>>("pressedAt");  // read commands with a key press before the reply
    QTest::addColumn<bool>("decoded");
    // The MAIN takes reads 1 to 30, the EXT 31 to 69.
    QTest::newRow("serials, EXT once") << false << QList<int>{35} << true;
    QTest::newRow("serials, EXT twice") << false << QList<int>{35, 40} << false;
    QTest::newRow("parameters, once") << true << QList<int>{2} << true;
    QTest::newRow("parameters, twice") << true << QList<int>{2, 4} << false;
}

void TestMemoryAccess::keyPressDuringReadIsNeverDecoded()
{
    QFETCH(bool, params);
    QFETCH(QList<int>, pressedAt);
    QFETCH(bool, decoded);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain + QStringLiteral(" params=8570775004010200"), Ext1}, {10, 16}));
    rig.tables.setTestData();
    const QStringList sent = rig.phoneRows();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    rig.tables.clearPhoneData();
    const QStringList cleared = rig.phoneRows();

    rig.simulator.setFault(Command::ReadLocation, fault(Fault::Kind::Telegram, pressedAt));
    const int from = rig.log.count();
    const int frames = rig.simulator.received.size();
    rig.tables.tblDeviceSerials().first();
    params ? rig.session.btnParamsClick() : rig.session.btnReadSNClick();
    QVERIFY(rig.runToIdle());
    rig.clock.advance(1);
    const QStringList lines = rig.log.lines().mid(from);
    QVERIFY(lines.join('\n').contains(QLatin1String("> ERROR: Door station ")));
    QCOMPARE(rig.results(from).size(), 1);
    QCOMPARE(rig.results(from).first().startsWith(QLatin1String("> Done: ")), decoded);
    // The key-press monitor never saw the telegrams.
    QVERIFY(!lines.join('\n').contains(QLatin1String("> Key:")));
    if (params) {
        QCOMPARE(rig.paramsShown, decoded ? 1 : 0);
        if (decoded)
            QCOMPARE(rig.paramsFilledWith, QStringLiteral("8570775004010200"));
        else
            QVERIFY(rig.session.state().ParamImage.isEmpty());
        return;
    }
    QCOMPARE(rig.phoneRows(), decoded ? sent : cleared);
    // Only the door station in doubt was read again.
    int mainSelects = 0;
    int extSelects = 0;
    for (const QString &f : rig.framesSince(frames)) {
        if (f.startsWith(QLatin1String("810")))
            (f.endsWith(QLatin1String("12345")) ? mainSelects : extSelects)++;
    }
    QCOMPARE(mainSelects, 1);
    QCOMPARE(extSelects, 2);
}

void TestMemoryAccess::abortDuringRead()
{
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1}, {10, 16}));
    rig.tables.setTestData();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    rig.tables.clearPhoneData();
    const QStringList table = rig.phoneRows();
    DeviceTable &devices = rig.tables.tblDeviceSerials();
    devices.first();
    const MemTable::Bookmark current = devices.bookmark();

    rig.session.btnReadSNClick();
    QVERIFY(rig.clock.advanceUntil(
        [&]() { return rig.log.lastLine().endsWith(QLatin1String(" Sending: 8420")) ||
                       rig.log.lastLine() == QLatin1String("> EEPROM Location: 8420"); },
        20000));
    const int from = rig.log.count();
    rig.session.btnReadSNClick();  // Abort
    QCOMPARE(rig.session.status().caption(BusOperation::ReadSerials), QStringLiteral("Read serials"));
    QVERIFY(!devices.isFiltered());
    QCOMPARE(devices.bookmark(), current);
    // The buttons stay off until the line is quiet.
    QVERIFY(!rig.idle());
    QVERIFY(rig.runToIdle(20000));
    const QStringList after = rig.log.lines().mid(from);
    // The reply still on its way belongs to no running read.
    QVERIFY(after.join('\n').contains(QLatin1String("> Received: ")));
    QVERIFY(!after.join('\n').contains(QLatin1String("EEPROM Location")));
    QCOMPARE(after.last(),
             QStringLiteral("> FAILED: Read serials: aborted; the phone table is unchanged."));
    QCOMPARE(rig.phoneRows(), table);
}

void TestMemoryAccess::abortDuringWrite_data()
{
    QTest::addColumn<QString>("abortAfter");
    // A WriteData on its way, and between an acknowledgement and the next
    // write: the door station is reset after the drain either way.
    QTest::newRow("write outstanding") << QStringLiteral(" Sending: 8210");
    QTest::newRow("nothing outstanding") << QStringLiteral("> Response to WriteData OK!, Part: ");
}

void TestMemoryAccess::abortDuringWrite()
{
    QFETCH(QString, abortAfter);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1}, {10, 16}));
    rig.tables.setTestData();
    rig.session.btnSendSNClick();
    QVERIFY(rig.clock.advanceUntil(
        [&]() { return rig.log.count() > 0 && rig.log.lastLine().contains(abortAfter); }, 20000));
    rig.session.btnSendSNClick();  // Abort
    QCOMPARE(rig.session.status().caption(BusOperation::SendSerials), QStringLiteral("Send serials"));
    const int from = rig.log.count();
    QVERIFY(rig.runToIdle(20000));
    const QStringList after = rig.log.lines().mid(from);
    QVERIFY(!after.join('\n').contains(QLatin1String("Location to write data")));
    QCOMPARE(after.mid(after.size() - 2),
             (QStringList{"> Reset device",
                          "> FAILED: Send serials: aborted; door station 74565 may be incomplete; "
                          "not written: 703710. Send again."}));
    QVERIFY(rig.log.lines().contains(
        "> ERROR: The write was aborted; the memory of door station 74565 may be incomplete."));
    QVERIFY(rig.log.lines().contains("> ERROR: Door stations not written in this operation: 703710."));
    QVERIFY(!rig.tables.tblDeviceSerials().isFiltered());
    QCOMPARE(rig.simulator.selectedSerial(), 0u);
}

// A reply on its way when Abort is pressed is drained: the next operation
// can only start once the line is quiet, and takes nothing of the old one.
void TestMemoryAccess::replyInFlightAtAbortStaysWithTheAbortedOperation_data()
{
    QTest::addColumn<BusOperation>("aborted");
    QTest::addColumn<int>("command");
    QTest::addColumn<BusOperation>("next");
    QTest::addColumn<int>("lateMs");  // how late the reply on its way is
    for (int late : {500, 1000}) {
        // 500 ms lands in the drain; 1000 ms after it, inside the next
        // operation, which must see it as a line too many.
        QTest::addRow("read, then send, %d ms", late)
            << BusOperation::ReadSerials << int(Command::ReadLocation) << BusOperation::SendSerials
            << late;
        QTest::addRow("send, then read, %d ms", late)
            << BusOperation::SendSerials << int(Command::WriteData) << BusOperation::ReadSerials
            << late;
        QTest::addRow("parameters, then send, %d ms", late)
            << BusOperation::ReadParams << int(Command::ReadLocation) << BusOperation::SendSerials
            << late;
    }
}

void TestMemoryAccess::replyInFlightAtAbortStaysWithTheAbortedOperation()
{
    QFETCH(BusOperation, aborted);
    QFETCH(int, command);
    QFETCH(BusOperation, next);
    QFETCH(int, lateMs);

    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain}, {10}));
    rig.tables.setTestData();
    const QStringList table = rig.phoneRows();
    if (next == BusOperation::ReadSerials) {
        // Something to read back.
        rig.session.btnSendSNClick();
        QVERIFY(rig.runToIdle());
    }
    rig.simulator.setFault(Command(command), fault(Fault::Kind::Delay, {2}, lateMs));
    const int sentBefore = rig.simulator.received.size();
    press(rig, aborted);
    const bool writes = command == int(Command::WriteData);
    QVERIFY(rig.clock.advanceUntil(
        [&]() {
            return MemoryRig::matching(rig.framesSince(sentBefore),
                                       writes ? QStringLiteral("82") : QStringLiteral("84"),
                                       writes ? 8 : 4)
                       .size() == 2;
        },
        20000));
    rig.clock.advance(20);
    press(rig, aborted);  // Abort, with the reply on its way
    const int from = rig.log.count();
    press(rig, next);     // at once: refused, the bus is still draining
    QCOMPARE(rig.log.lastLine(), QStringLiteral("> FAILED: ") + OperationStatus::idleCaption(next) +
                                     QStringLiteral(": another operation still holds the bus; "
                                                    "nothing was sent."));
    QVERIFY(rig.runToIdle(20000));
    const bool drained = lateMs < 600;
    QCOMPARE(rig.log.lines().mid(from).join('\n').contains(QLatin1String("> Received: ")), drained);
    rig.simulator.clearFaults();
    const int started = rig.log.count();
    if (next == BusOperation::ReadSerials)
        rig.tables.clearPhoneData();
    press(rig, next);
    QVERIFY(rig.runToIdle());
    const QStringList results = rig.results(started);
    QCOMPARE(results.size(), 1);
    QVERIFY2(results.first().startsWith(QLatin1String("> Done: ")), qPrintable(results.first()));
    if (drained) {
        QCOMPARE(rig.log.lines().mid(started).count(
                     QStringLiteral("> Selecting device for mem access, Page 0...")),
                 1);
    }
    if (next == BusOperation::SendSerials) {
        // What the write stored reads back as the table.
        rig.tables.clearPhoneData();
        rig.session.btnReadSNClick();
        QVERIFY(rig.runToIdle());
    }
    QCOMPARE(rig.phoneRows(), table);
}

// Find devices while a write's reset is pending: refused, then possible
// once the reset is out.
void TestMemoryAccess::findDevicesWaitsForTheReset()
{
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain}, {10}));
    rig.tables.setTestData();
    rig.session.btnSendSNClick();
    const int writes = 60;
    QVERIFY(rig.clock.advanceUntil(
        [&]() { return rig.session.status().progressPosition() == writes; }, 60000));
    QVERIFY(!rig.session.idle());
    rig.session.btnFindMAINClick();
    QVERIFY(!rig.session.searchRunning());
    QCOMPARE(rig.log.lastLine(), QStringLiteral("> FAILED: Find devices: another operation still "
                                                "holds the bus; wait for it to end."));
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.tail(2).first(), QStringLiteral("> Reset device"));
    rig.session.btnFindMAINClick();
    QVERIFY(rig.session.searchRunning());
    QVERIFY(rig.clock.advanceUntil([&]() { return !rig.session.searchRunning(); }, 30000));
    QVERIFY(rig.log.lastLine().startsWith(QLatin1String("> Done: Find devices, 1 door station")));
}

// The budget of one door station spent: every door station after it is
// named as not written, and the reset ends the write.
void TestMemoryAccess::spentBudgetNamesEveryDoorStationNotWritten()
{
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1, Ext2}, {10, 16, 26}));
    rig.tables.setTestData();
    const QStringList table = rig.phoneRows();
    const QString ext2Before = rig.memoryOf(703712);
    // The MAIN takes writes 1 to 60; the first EXT's fifth write is the 65th.
    rig.simulator.setFault(Command::WriteData, fault(Fault::Kind::Negative, {65, 66, 67, 68}));
    const int from = rig.log.count();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    const QStringList lines = rig.log.lines().mid(from);
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{"> ERROR: Door station 703710 did not take the write at address 8208 "
                          "(refused 4 times); its memory may be incomplete.",
                          "> ERROR: Door stations not written in this operation: 703712.",
                          "> Reset device",
                          "> FAILED: Send serials: door station 703710 did not take the write at "
                          "address 8208; its memory may be incomplete. Check the door station and "
                          "the cable, then send again. Not written: 703712."}));
    QCOMPARE(rig.memoryOf(703712), ext2Before);
    // The MAIN holds what it was sent.
    rig.simulator.clearFaults();
    DeviceTable &devices = rig.tables.tblDeviceSerials();
    for (int row : {1, 2}) {
        devices.setCurrentPosition(row);
        SetFieldValue(devices, DeviceTable::DeviceActive, false);
    }
    rig.tables.clearPhoneTable();
    rig.session.btnReadSNClick();
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.phoneRows(), table.mid(0, 10));
}

// A refused selection followed by a "1" that belonged to an earlier command:
// the surplus refusal shows the "1" in doubt, and the door station is
// selected again before anything is written to it.
void TestMemoryAccess::selectInDoubtIsSentAgainBeforeWriting()
{
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1}, {10, 16}));
    rig.tables.setTestData();
    const QStringList table = rig.phoneRows();
    // The EXT's selection is refused, and the box keeps the MAIN selected.
    rig.simulator.setFault(Command::SelMemAccess, fault(Fault::Kind::Negative, {2}));
    bool injected = false;
    QObject::connect(&rig.log, &OperationLog::lineAppended, [&](const QString &line) {
        if (!injected && line.endsWith(QLatin1String(" Sending: 810ABCDE"))) {
            injected = true;
            rig.clock.callAfter(1, [&]() { rig.port.inject(sim::QbxSimulator::replyLine("1")); });
        }
    });
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    QVERIFY(injected);
    QVERIFY(rig.log.contains(
        QStringLiteral("> The acknowledgement of SelMemAccess is in doubt; it is sent again.")));
    QVERIFY(rig.log.lastLine().startsWith(QLatin1String("> Done: Send serials")));
    // Both door stations hold their own lists: nothing of the EXT's went to the MAIN.
    QCOMPARE(rig.memoryOf(74565, 0x8400, 16), QStringLiteral("0040778000010200"));
    rig.tables.clearPhoneData();
    rig.session.btnReadSNClick();
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.phoneRows(), table);
}

void TestMemoryAccess::parameterRead_data()
{
    QTest::addColumn<QList<int>>("garbled");  // read commands answered with 7 digits
    QTest::addColumn<bool>("shown");
    QTest::newRow("8 and 8 digits") << QList<int>{} << true;
    QTest::newRow("7 digits once: read again") << QList<int>{2} << true;
    QTest::newRow("7 digits in both attempts") << QList<int>{2, 4} << false;
}

void TestMemoryAccess::parameterRead()
{
    QFETCH(QList<int>, garbled);
    QFETCH(bool, shown);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain + QStringLiteral(" params=8570775004010200")}, {10}));
    if (!garbled.isEmpty())
        rig.simulator.setFault(Command::ReadLocation,
                               fault(Fault::Kind::Garble, garbled, 0, QStringLiteral("0001020")));
    rig.session.btnParamsClick();
    QCOMPARE(rig.session.status().caption(BusOperation::ReadParams), QStringLiteral("Abort"));
    QCOMPARE(rig.session.status().progressMaximum(), 2);
    QVERIFY(rig.runToIdle());
    rig.clock.advance(1);
    const QStringList frames = MemoryRig::matching(rig.simulator.received, QStringLiteral("84"), 4);
    QCOMPARE(frames.mid(0, 2), (QStringList{"8400", "8404"}));
    QCOMPARE(rig.session.status().caption(BusOperation::ReadParams), QStringLiteral("Parameters"));
    QCOMPARE(rig.paramsShown, shown ? 1 : 0);
    if (shown) {
        QCOMPARE(rig.tail(2), (QStringList{"Received all parameters!",
                                            "> Done: Parameters, the parameter block of door "
                                            "station 74565 read."}));
        QCOMPARE(rig.paramsFilledWith, QStringLiteral("8570775004010200"));
        QVERIFY(rig.log.contains(QStringLiteral("> Received param part(2): 04010200")));
    } else {
        QCOMPARE(rig.tail(2).first(), QStringLiteral("> ERROR: wrong length in parameters!"));
        QVERIFY(rig.log.lastLine().startsWith(QLatin1String("> FAILED: Parameters: ")));
    }
}

void TestMemoryAccess::parameterWriteWritesTheBlockOnly()
{
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain + QStringLiteral(" params=0040778000010200")}, {10}));
    const QString serialsBefore = rig.memoryOf(74565, 0x8408, 240);
    rig.session.writeParams(QStringLiteral("8570775004010200"));
    QVERIFY(rig.session.memoryBusy());
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.tail(2), (QStringList{"> Reset device",
                                        "> Done: Send parameters, the parameter block of door "
                                        "station 74565 written."}));
    const QStringList writes = MemoryRig::matching(rig.simulator.received, QStringLiteral("82"), 8);
    QCOMPARE(writes, (QStringList{"82008570", "82027750", "82040401", "82060200"}));
    QCOMPARE(rig.memoryOf(74565, 0x8400, 16), QStringLiteral("8570775004010200"));
    // Nothing beyond the block.
    QCOMPARE(rig.memoryOf(74565, 0x8408, 240), serialsBefore);
}

void TestMemoryAccess::initMemoryOnPentry()
{
    MemoryRig rig;
    QVERIFY(rig.install({PentryMain}, {2}));
    rig.tables.tblDeviceSerials().first();
    rig.session.initMemory();
    QVERIFY(rig.clock.advanceUntil(
        [&]() { return rig.log.contains(QStringLiteral("> Reset device")); }, 20000));
    // Button count 4 and the four test phones, before Send serials starts.
    DeviceTable &devices = rig.tables.tblDeviceSerials();
    QCOMPARE(devices.valueAt(0, DeviceTable::DeviceKeyNo).toInt(), 4);
    QCOMPARE(rig.phoneRows(), (QStringList{"1:101|", "2:102|", "3:103|", "4:104|"}));
    QCOMPARE(rig.session.status().caption(BusOperation::SendSerials), QStringLiteral("Abort"));
    QVERIFY(rig.runToIdle());
    QVERIFY(!rig.session.state().InitMemoryMode);
    const QStringList writes = MemoryRig::matching(rig.simulator.received, QStringLiteral("82"), 8);
    QCOMPARE(writes.size(), 4 + 16);
    QCOMPARE(writes.at(0).left(4), QStringLiteral("8200"));
    QCOMPARE(writes.at(3).left(4), QStringLiteral("8206"));
    QCOMPARE(writes.at(4).left(4), QStringLiteral("8208"));
    QCOMPARE(rig.log.lines().count(QStringLiteral("> Reset device")), 2);
    // One result line for the whole action.
    QCOMPARE(rig.results(), (QStringList{"> Done: Find devices, 1 door station found: MAIN 74565 (Pentry).",
                                         "> Done: Init memory, the default parameters and the test "
                                         "phones 101 to 104 written to door station 74565."}));
    QCOMPARE(rig.memoryOf(74565, 0x8400, 16), QStringLiteral("0040778000010200"));
    // Pentry, 4 buttons: button 1 in slot 1 ... button 4 in slot 4.
    QCOMPARE(rig.memoryOf(74565, 0x8408 + 6, 12), EncodeSlot(101, 0));
    QCOMPARE(rig.memoryOf(74565, 0x8408 + 24, 12), EncodeSlot(104, 0));
}

// Every check Init memory's Send serials will make runs before its first
// frame; a refusal says why and leaves nothing behind for a later write.
void TestMemoryAccess::initMemoryRefusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("while a read runs")
        << "busy" << "Init memory: another operation still holds the bus; nothing was sent.";
    QTest::newRow("current row is an EXT")
        << "ext row"
        << "Init memory: the current row of the device table is not a MAIN door station; "
           "nothing was sent.";
    QTest::newRow("an EXT still active")
        << "ext active" << "Sum of device keys[20] is not the same as record count[4] in phone table!";
}

void TestMemoryAccess::initMemoryRefusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    MemoryRig rig;
    QVERIFY(rig.install({PentryMain, Ext1}, {4, 16}));
    DeviceTable &devices = rig.tables.tblDeviceSerials();
    if (situation != QLatin1String("ext active")) {
        devices.setCurrentPosition(1);
        SetFieldValue(devices, DeviceTable::DeviceActive, false);
    }
    devices.setCurrentPosition(situation == QLatin1String("ext row") ? 1 : 0);
    rig.tables.setTestData();
    if (situation == QLatin1String("busy")) {
        rig.session.btnReadSNClick();
        rig.clock.advance(100);
    }
    const int frames = rig.simulator.received.size();
    const int from = rig.log.count();
    rig.session.initMemory();
    QVERIFY(!rig.dialogs.shown.isEmpty());
    QCOMPARE(rig.dialogs.shown.last().kind, Dialogs::Kind::Error);
    QCOMPARE(rig.dialogs.shown.last().text, message);
    QVERIFY(!rig.session.state().InitMemoryMode);
    QVERIFY(rig.results(from).value(0).startsWith(QLatin1String("> FAILED: Init memory: ")));
    if (situation != QLatin1String("busy"))
        QCOMPARE(rig.simulator.received.size(), frames);
    QVERIFY(rig.runToIdle());

    // A later Send serials is its own action, not Init memory's follow-up.
    devices.setCurrentPosition(0);
    if (situation == QLatin1String("ext active")) {
        devices.setCurrentPosition(1);
        SetFieldValue(devices, DeviceTable::DeviceActive, false);
    }
    rig.tables.clearPhoneTable();
    rig.tables.setTestData();
    const int sendFrom = rig.log.count();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    QCOMPARE(rig.results(sendFrom),
             QStringList{"> Done: Send serials, 4 buttons on 1 door station written."});
    QVERIFY(!rig.log.lines().mid(sendFrom).contains(
        QStringLiteral("> Init memory did not complete; Send serials is not started.")));
}

void TestMemoryAccess::verifyAfterWrite_data()
{
    QTest::addColumn<bool>("params");
    QTest::addColumn<QList<int>>("corruptWrites");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("result");
    QTest::newRow("serials, OK") << false << QList<int>{} << QStringLiteral("> Verify OK: 703710")
                                 << "> Done: Send serials, 26 buttons on 2 door stations written "
                                    "and verified.";
    // The 7th write of the MAIN (address 0x8214) stores a different byte.
    QTest::newRow("serials, one byte differs")
        << false << QList<int>{7} << QStringLiteral("> ERROR: Verify 74565: address 8414 written ")
        << "> FAILED: Send serials: the memory read back differs from what was written on door "
           "station 74565.";
    QTest::newRow("parameters, OK")
        << true << QList<int>{} << QStringLiteral("> Verify OK: 74565")
        << "> Done: Send parameters, the parameter block of door station 74565 written and "
           "verified.";
    QTest::newRow("parameters, one byte differs")
        << true << QList<int>{2}
        << QStringLiteral("> ERROR: Verify 74565: address 8402 written 7750, read 6750")
        << "> FAILED: Send parameters: the memory read back differs";
}

void TestMemoryAccess::verifyAfterWrite()
{
    QFETCH(bool, params);
    QFETCH(QList<int>, corruptWrites);
    QFETCH(QString, expected);
    QFETCH(QString, result);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1}, {10, 16}));
    rig.tables.setTestData();
    rig.verifyOn = true;
    if (!corruptWrites.isEmpty())
        rig.simulator.setFault(Command::WriteData, fault(Fault::Kind::Corrupt, corruptWrites));
    const QStringList table = rig.phoneRows();
    bool finishedOk = false;
    QObject::connect(&rig.session, &BusSession::operationFinished,
                     [&](BusOperation op, bool ok) {
                         if (op == BusOperation::Verify)
                             finishedOk = ok;
                     });
    const int from = rig.log.count();
    if (params) {
        rig.tables.tblDeviceSerials().first();
        rig.session.writeParams(QStringLiteral("8570775004010200"));
    } else {
        rig.session.btnSendSNClick();
    }
    QVERIFY(rig.runToIdle());
    QVERIFY2(rig.log.lines().join('\n').contains(expected), qPrintable(rig.tail(5).join('\n')));
    QCOMPARE(finishedOk, corruptWrites.isEmpty());
    // The read-back follows the reset and never touches the phone table.
    const int reset = rig.log.lines().lastIndexOf(QStringLiteral("> Reset device"));
    QVERIFY(reset >= 0);
    QVERIFY(indexOfLine(rig.log.lines(), QStringLiteral("> Verify"), reset) > reset ||
            indexOfLine(rig.log.lines(), QStringLiteral("> ERROR: Verify"), reset) > reset);
    QCOMPARE(rig.phoneRows(), table);
    QCOMPARE(rig.session.status().caption(BusOperation::SendSerials), QStringLiteral("Send serials"));
    QCOMPARE(rig.results(from).size(), 1);
    QVERIFY2(rig.results(from).first().startsWith(result), qPrintable(rig.results(from).first()));
}

void TestMemoryAccess::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("mainWithoutSeries");
    QTest::addColumn<QString>("message");
    QTest::newRow("write to an EXT without layout")
        << true << false
        << QStringLiteral("Device 703711 (EXT, Unsupported, 16 buttons) has no known memory layout!");
    QTest::newRow("read of a MAIN without series")
        << false << true
        << QStringLiteral("Device 74565 (MAIN, Unsupported) has no known memory layout!\r\n"
                          "Serials can not be read.");
    QTest::newRow("write to a MAIN without series")
        << true << true
        << QStringLiteral("Device 74565 (MAIN, Unsupported) has no known memory layout!\r\n"
                          "Serials can not be sent.");
}

void TestMemoryAccess::refusedBeforeAnythingIsSent()
{
    QFETCH(bool, write);
    QFETCH(bool, mainWithoutSeries);
    QFETCH(QString, message);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, QStringLiteral("ext 703711 type=000 version=701")}, {10, 16}));
    if (mainWithoutSeries)
        rig.setSeries(0, QStringLiteral("Unsupported"));
    const int from = rig.simulator.received.size();
    const int logFrom = rig.log.count();
    write ? rig.session.btnSendSNClick() : rig.session.btnReadSNClick();
    QVERIFY(rig.idle());
    QVERIFY(!rig.dialogs.shown.isEmpty());
    QCOMPARE(rig.dialogs.shown.last().kind, Dialogs::Kind::Error);
    QVERIFY2(rig.dialogs.shown.last().text.startsWith(message), qPrintable(rig.dialogs.shown.last().text));
    QCOMPARE(rig.results(logFrom),
             QStringList{QStringLiteral("> FAILED: ") +
                         (write ? QStringLiteral("Send serials") : QStringLiteral("Read serials")) +
                         QStringLiteral(": not started (see the message); nothing was sent.")});
    rig.clock.advance(5000);
    QCOMPARE(rig.simulator.received.size(), from);
    QVERIFY(!rig.tables.tblDeviceSerials().isFiltered());
}

// Key presses while a write runs, with warnings whose boxes keep the
// events running: the monitor only ever gets the lines of an idle bus, and
// the write takes none of them for a reply.
void TestMemoryAccess::monitorNeverTakesALineOfAnOperation()
{
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1}, {10, 16}));
    rig.tables.setTestData();
    const QStringList table = rig.phoneRows();
    bool warnedWhileBusy = false;
    rig.dialogs.whileShown = [&](const ScriptedDialogs::Shown &) {
        warnedWhileBusy = warnedWhileBusy || !rig.idle();
        rig.clock.advance(700);  // the technician reads the warning
    };
    // Unknown phones are pressed before, during and after the write.
    for (int at = 0; at < 60000; at += 1700)
        rig.clock.callAfter(at, [&rig, at]() { rig.simulator.press(quint32(500000 + at), 3); });
    const int from = rig.log.count();
    rig.session.btnSendSNClick();
    QVERIFY(rig.runToIdle());
    rig.clock.advance(60000);
    QVERIFY(!warnedWhileBusy);
    QVERIFY(rig.dialogs.shown.size() > 0);
    QCOMPARE(rig.results(from),
             QStringList{"> Done: Send serials, 26 buttons on 2 door stations written."});
    QCOMPARE(rig.phoneRows(), table);
}

// The port closed since the search: the initialisation finds it so, and the
// result line says what to do about the port, not that someone aborted.
void TestMemoryAccess::portGoneBeforeTheFirstFrame_data()
{
    QTest::addColumn<BusOperation>("button");
    QTest::addColumn<QString>("result");
    QTest::newRow("Send serials")
        << BusOperation::SendSerials
        << "> FAILED: Send serials: the bus port could not be used; not written: 74565. Reconnect "
           "the cable, scan the port and send again.";
    QTest::newRow("Read serials")
        << BusOperation::ReadSerials
        << "> FAILED: Read serials: the bus port could not be used; the phone table is unchanged. "
           "Reconnect the cable, scan the port and read again.";
}

void TestMemoryAccess::portGoneBeforeTheFirstFrame()
{
    QFETCH(BusOperation, button);
    QFETCH(QString, result);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain}, {10}));
    rig.tables.setTestData();
    QVERIFY(rig.port.close());
    const int from = rig.log.count();
    press(rig, button);
    QVERIFY(rig.runToIdle());
    QVERIFY(rig.log.lines().mid(from).contains(QStringLiteral("[ERROR] Port COM7 is closed!")));
    QCOMPARE(rig.results(from), QStringList{result});
}

void TestMemoryAccess::findDevicesEnteredOnce()
{
    MemoryRig rig;
    sim::Station s;
    QVERIFY(sim::Station::parse(KorvelMain, s));
    rig.simulator.addStation(s);
    rig.session.btnFindMAINClick();
    QVERIFY(rig.clock.advanceUntil([&]() { return !rig.session.searchRunning(); }, 30000));
    // Reopening the port waits with events running: a click meanwhile is the
    // same press, not a second search.
    const int from = rig.simulator.received.size();
    bool clickedAgain = false;
    rig.clock.callAfter(100, [&]() {
        clickedAgain = true;
        rig.session.btnFindMAINClick();
    });
    rig.session.btnFindMAINClick();
    QVERIFY(clickedAgain);
    QVERIFY(rig.clock.advanceUntil([&]() { return !rig.session.searchRunning(); }, 30000));
    QCOMPARE(rig.framesSince(from).count(QStringLiteral("5802")), 1);
}

// The status's arithmetic over a plan of a MAIN with 60 and an EXT with 78
// commands, 300 ms a command and 1200 ms a door station.
void TestMemoryAccess::workEstimate_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("position");
    QTest::addColumn<qint32>("serial");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("msLeft");

    QTest::newRow("start") << 0 << 0 << 74565 << 1 << 0 << qint64(138 * 300 + 1200);
    QTest::newRow("part 7 of the MAIN") << 0 << 6 << 74565 << 7 << 4 << qint64(132 * 300 + 1200);
    QTest::newRow("the MAIN's last done, EXT not begun")
        << 0 << 60 << 74565 << 60 << 43 << qint64(78 * 300 + 1200);
    QTest::newRow("first part of the EXT") << 1 << 60 << 703710 << 1 << 43 << qint64(78 * 300);
    QTest::newRow("part 11 of the EXT") << 1 << 70 << 703710 << 11 << 50 << qint64(68 * 300);
    QTest::newRow("all done") << 1 << 138 << 703710 << 78 << 100 << qint64(0);
    // A position put back for a repeated door station never reads negative.
    QTest::newRow("position behind the door station")
        << 1 << 20 << 703710 << 1 << 14 << qint64(78 * 300);
}

void TestMemoryAccess::workEstimate()
{
    QFETCH(int, target);
    QFETCH(int, position);
    QFETCH(qint32, serial);
    QFETCH(int, part);
    QFETCH(int, percent);
    QFETCH(qint64, msLeft);
    OperationStatus status;
    status.plan(BusOperation::SendSerials, {{74565, 0, 60}, {703710, 1, 78}}, 300, 1200);
    status.setProgressMaximum(138);
    status.setTargetIndex(target);
    status.setProgressPosition(position);
    const OperationStatus::Work w = status.work();
    QCOMPARE(w.operation, BusOperation::SendSerials);
    QCOMPARE(w.serial, serial);
    QCOMPARE(w.deviceType, target);
    QCOMPARE(w.part, part);
    QCOMPARE(w.parts, target == 0 ? 60 : 78);
    QCOMPARE(w.percent, percent);
    QCOMPARE(w.msLeft, msLeft);
    status.clearWork();
    QCOMPARE(status.work().operation, BusOperation::None);
    QCOMPARE(status.work().serial, 0);
}

// What the status says while a read or a write runs: each door station in
// turn with every part from 1 to its count, the share rising to 100 and the
// time left falling; nothing once it ended.
void TestMemoryAccess::workFollowsTheOperation_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QList<int>>("parts"); // per door station
    QTest::newRow("read MAIN 10 + EXT 16") << false << QList<int>{30, 39};
    QTest::newRow("write MAIN 10 + EXT 16") << true << QList<int>{60, 78};
}

void TestMemoryAccess::workFollowsTheOperation()
{
    QFETCH(bool, write);
    QFETCH(QList<int>, parts);
    MemoryRig rig;
    QVERIFY(rig.install({KorvelMain, Ext1}, {10, 16}));
    rig.tables.setTestData();
    QList<OperationStatus::Work> seen;
    QObject::connect(&rig.session.status(), &OperationStatus::workChanged, [&]() {
        const OperationStatus::Work w = rig.session.status().work();
        if (seen.isEmpty() || w.serial != seen.last().serial || w.part != seen.last().part ||
            w.operation != seen.last().operation)
            seen.append(w);
    });
    write ? rig.session.btnSendSNClick() : rig.session.btnReadSNClick();
    QVERIFY(rig.runToIdle());

    // Before the plan is made the status has nothing to name yet.
    while (!seen.isEmpty() && seen.first().operation == BusOperation::None)
        seen.removeFirst();
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last().operation, BusOperation::None);
    seen.removeLast();
    const BusOperation op = write ? BusOperation::SendSerials : BusOperation::ReadSerials;
    QList<std::pair<qint32, int>> expected;
    for (int part = 1; part <= parts.at(0); ++part)
        expected.append({74565, part});
    for (int part = 1; part <= parts.at(1); ++part)
        expected.append({703710, part});
    QList<std::pair<qint32, int>> visited;
    int lastPercent = -1;
    qint64 lastLeft = std::numeric_limits<qint64>::max();
    for (const OperationStatus::Work &w : std::as_const(seen)) {
        QCOMPARE(w.operation, op);
        QCOMPARE(w.deviceType, w.serial == 74565 ? 0 : 1);
        QCOMPARE(w.parts, parts.at(w.deviceType));
        QVERIFY(w.percent >= lastPercent && w.percent <= 100);
        QVERIFY(w.msLeft <= lastLeft);
        lastPercent = w.percent;
        lastLeft = w.msLeft;
        if (visited.isEmpty() || visited.last() != std::pair{w.serial, w.part})
            visited.append({w.serial, w.part});
    }
    QCOMPARE(visited, expected);
}

void TestMemoryAccess::workDuringFindDevices()
{
    MemoryRig rig;
    QVERIFY(rig.addStations({KorvelMain, Ext1}));
    QStringList steps;
    QObject::connect(&rig.session.status(), &OperationStatus::workChanged, [&]() {
        const OperationStatus::Work w = rig.session.status().work();
        const QString step = w.operation == BusOperation::None
                                 ? QStringLiteral("none")
                                 : QStringLiteral("%1 %2").arg(w.deviceType).arg(w.serial);
        if (steps.isEmpty() || steps.last() != step)
            steps << step;
    });
    QVERIFY(rig.find());
    // The MAIN stage, the MAIN's type, the EXT stage, the EXT's type, done.
    QCOMPARE(steps, (QStringList{"0 0", "0 74565", "1 0", "1 703710", "none"}));
}

QTEST_GUILESS_MAIN(TestMemoryAccess)
#include "tst_memoryaccess.moc"
#include "support/scripteddialogs.h"
