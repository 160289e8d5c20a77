// korvel-cli's progress line: what it says of the door station in work, and
// how often it may be printed, on a clock the test sets.
#include "cli/cliprogress.h"

#include <QtTest>

Q_DECLARE_METATYPE(BusOperation)

class TestCliProgress : public QObject
{
    Q_OBJECT
private slots:
    void throttle_data();
    void throttle();
    void progressLine_data();
    void progressLine();
};

void TestCliProgress::throttle_data()
{
    QTest::addColumn<QList<qint64>>("times"); // ms at which a progress change comes
    QTest::addColumn<QString>("admitted");    // one character per change: 1 printed, 0 not

    QTest::newRow("the first change at once") << QList<qint64>{5000} << "1";
    QTest::newRow("a second apart") << QList<qint64>{0, 1000, 2000} << "111";
    QTest::newRow("just under a second") << QList<qint64>{0, 999, 1000} << "101";
    // The interval counts from the last line printed, not from the last change.
    QTest::newRow("a change every 300 ms")
        << QList<qint64>{0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400} << "100010001";
    QTest::newRow("a pause, then a burst") << QList<qint64>{0, 7000, 7001, 7999, 8000} << "11001";
}

void TestCliProgress::throttle()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QString, admitted);

    ProgressThrottle throttle;
    QString got;
    for (qint64 t : std::as_const(times))
        got += throttle.admit(t) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(got, admitted);
}

void TestCliProgress::progressLine_data()
{
    QTest::addColumn<BusOperation>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("pacedParts");
    QTest::addColumn<qint64>("paceMs");
    QTest::addColumn<QString>("line");

    // A Korvel MAIN (60 writes, 30 reads) and an EXT (78 writes, 39 reads)
    // in one write of 138 parts or one read of 69.
    QTest::newRow("the MAIN's seventh write")
        << BusOperation::SendSerials << 0 << 6 << 5 << qint64(2500)
        << "Writing 74565 (MAIN), part 7 of 60, 4%, 1:06 left";
    QTest::newRow("the MAIN's last write acknowledged, the EXT not begun")
        << BusOperation::SendSerials << 0 << 60 << 59 << qint64(29500)
        << "Writing 74565 (MAIN), part 60 of 60, 43%, 0:39 left";
    QTest::newRow("the EXT's first write")
        << BusOperation::SendSerials << 1 << 60 << 59 << qint64(29500)
        << "Writing 703710 (EXT), part 1 of 78, 43%, 0:39 left";
    QTest::newRow("nothing done yet") << BusOperation::SendSerials << 0 << 0 << 0 << qint64(0)
                                      << "Writing 74565 (MAIN), part 1 of 60, 0%";
    QTest::newRow("one part done: no pace yet")
        << BusOperation::SendSerials << 0 << 1 << 0 << qint64(0)
        << "Writing 74565 (MAIN), part 2 of 60, 0%";
    QTest::newRow("an hour and more left")
        << BusOperation::SendSerials << 0 << 2 << 1 << qint64(30000)
        << "Writing 74565 (MAIN), part 3 of 60, 1%, 1:08:00 left";
    // Reads count parts of four bytes.
    QTest::newRow("read of the EXT") << BusOperation::ReadSerials << 1 << 40 << 39 << qint64(3900)
                                     << "Reading 703710 (EXT), part 11 of 39, 57%, 0:03 left";
    QTest::newRow("verify") << BusOperation::Verify << 0 << 29 << 28 << qint64(2800)
                            << "Verifying 74565 (MAIN), part 30 of 30, 42%, 0:04 left";
    QTest::newRow("backup") << BusOperation::Backup << 0 << 3 << 2 << qint64(200)
                            << "Backing up 74565 (MAIN), part 4 of 30, 4%, 0:07 left";
    QTest::newRow("restore, all done") << BusOperation::Restore << 1 << 138 << 137 << qint64(68500)
                                       << "Restoring 703710 (EXT), part 78 of 78, 100%, 0:00 left";
    // No door station in work, or nothing a progress line could name.
    QTest::newRow("index past the door stations")
        << BusOperation::SendSerials << 2 << 138 << 137 << qint64(1000) << "";
    QTest::newRow("find devices") << BusOperation::FindDevices << 0 << 1 << 0 << qint64(0) << "";
}

void TestCliProgress::progressLine()
{
    QFETCH(BusOperation, operation);
    QFETCH(int, index);
    QFETCH(int, position);
    QFETCH(int, pacedParts);
    QFETCH(qint64, paceMs);
    QFETCH(QString, line);

    ProgressState state;
    state.operation = operation;
    const bool writes = WritesParts(operation);
    state.stations = {{74565, 0, writes ? 60 : 30}, {703710, 1, writes ? 78 : 39}};
    state.index = index;
    state.position = position;
    state.maximum = writes ? 138 : 69;
    state.pacedParts = pacedParts;
    state.paceMs = paceMs;
    QCOMPARE(ProgressLine(state), line);
}

QTEST_GUILESS_MAIN(TestCliProgress)
#include "tst_cliprogress.moc"
