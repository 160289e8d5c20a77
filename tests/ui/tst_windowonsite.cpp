// The window as a technician uses it on site, on a 1366 x 768 laptop screen
// against the simulator: the progress in the status bar and the action's
// elapsed time, columns and splitters, keys, the bus buttons following the
// port, the library's messages and the update check of a build without a
// server.
#include "common/dialogs.h"
#include "engine/bussession.h"
#include "support/demoinstallation.h"
#include "support/windowrig.h"
#include "tables/installationtables.h"
#include "ui/actionprogress.h"
#include "ui/buttonstate.h"
#include "ui/elapsedtime.h"
#include "ui/filelistview.h"
#include "ui/grids.h"
#include "ui/logview.h"
#include "ui/windowkeys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

const QStringList DemoStations{
    QStringLiteral("main 74565 type=A08 version=012 params=0540778000010200"),
    QStringLiteral("ext 703710 type=000 version=702"),
    QStringLiteral("ext 703711 type=000 version=701")};

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A window whose settings file lives in `folder` (with the phone-list folder
// "prog" beside it), on a bus with the demo door stations.
struct SiteWindow : WindowRig {
    QString ini;
    QString prog;

    explicit SiteWindow(const QString &folder, const QByteArray &extraSettings = {},
                        const QStringList &updateKeys = {})
        : ini(QDir(folder).filePath(QStringLiteral("Korvel.x64.ini"))),
          prog(QDir(folder).filePath(QStringLiteral("prog")))
    {
        QDir().mkpath(prog);
        if (!QFile::exists(ini)) {
            writeFile(ini, "[PathSett]\r\naTxtFilePath=" + prog.toLocal8Bit() +
                               "\r\n[ProgSett]\r\naLastPortNo=7\r\n" + extraSettings);
        }
        for (const QString &line : DemoStations) {
            sim::Station s;
            if (sim::Station::parse(line, s))
                simulator.addStation(s);
        }
        open(ini, QString(), updateKeys);
        form->show();
    }
    ~SiteWindow()
    {
        // The workers of the start-up chain end before the window goes.
        (void)QTest::qWaitFor([this] {
            return !form->StartupChain && !form->LoadFilesRunning && !form->LoadTestFilesRunning &&
                   !form->DownloadRunning;
        });
        // Leaving a test must not stop on a question.
        dialogs.answers = {Dialogs::Answer::No};
    }

    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(name); }
    QSplitter *splitter(const char *name) { return form->findChild<QSplitter *>(name); }
    bool started()
    {
        return QTest::qWaitFor([this]() { return !form->StartupChain; }) &&
               clock.advanceUntil([this]() { return button("btnFindMAIN")->isEnabled(); }, 10000);
    }
    bool runToIdle(qint64 limitMs = 300000)
    {
        return clock.advanceUntil([this]() { return form->session().idle(); }, limitMs);
    }
    bool press(const char *name)
    {
        button(name)->click();
        return runToIdle();
    }
    // Found, the demo's button counts set and test data in the phone table.
    bool ready()
    {
        if (!started() || !press("btnFindMAIN") ||
            !SetDemoButtonCounts(form->tables().tblDeviceSerials()))
            return false;
        button("btnSetTestData")->click();
        form->tables().tblDeviceSerials().first();
        return true;
    }
    int lineIndex(const QString &start, int from = 0) const
    {
        const QStringList lines = log.lines();
        for (int i = from; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(start))
                return i;
        }
        return -1;
    }
    bool keyClick(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        QTest::keyClick(form.get(), Qt::Key(key), modifiers);
        return true;
    }
};

// The width a cell needs to show `text` whole, bold as a selected cell.
int neededWidth(const QTableView &grid, const QString &text)
{
    QFont bold = grid.font();
    bold.setBold(true);
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return QFontMetrics(bold).horizontalAdvance(text) + 2 * margin;
}

} // namespace

class TestWindowOnSite : public QObject
{
    Q_OBJECT
private slots:
    void describeWork_data();
    void describeWork();
    void progressNamesDoorStationPartAndShare();
    void elapsedTimeIsOnePerAction_data();
    void elapsedTimeIsOnePerAction();
    void columnsFitLargestSerialAndUnsupported();
    void doorStationColumn();
    void splitterSizesInSettingsFile_data();
    void splitterSizesInSettingsFile();
    void shortcuts_data();
    void shortcuts();
    void menuAccelerators();
    void buttonsAfterFailedScan();
    void buttonsAfterPulledCable_data();
    void buttonsAfterPulledCable();
    void checkMessageNamesDoorStation();
    void librarySearchAndEditor();
    void noUpdateServerLine();
};

void TestWindowOnSite::describeWork_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("msLeft");
    QTest::addColumn<QString>("text");

    QTest::newRow("write") << int(BusOperation::SendSerials) << 74565 << 0 << 7 << 60 << 11
                           << qint64(44700)
                           << "Writing 74565 (MAIN), part 7 of 60 | 11% | 00:00:45 left";
    QTest::newRow("verify, an hour and more")
        << int(BusOperation::Verify) << 703710 << 1 << 39 << 39 << 99 << qint64(3723001)
        << "Verifying 703710 (EXT), part 39 of 39 | 99% | 01:02:04 left";
    QTest::newRow("parameters") << int(BusOperation::ReadParams) << 74565 << 0 << 1 << 2 << 0
                                << qint64(900)
                                << "Reading the parameters of 74565 (MAIN), part 1 of 2 | 0% | "
                                   "00:00:01 left";
    QTest::newRow("search stage") << int(BusOperation::FindDevices) << 0 << 1 << 0 << 0 << -1
                                  << qint64(-1) << "Finding devices: EXT door stations";
    QTest::newRow("search asks a type")
        << int(BusOperation::FindDevices) << 703711 << 1 << 0 << 0 << -1 << qint64(-1)
        << "Finding devices: type of 703711 (EXT)";
    QTest::newRow("nothing in work")
        << int(BusOperation::None) << 0 << -1 << 0 << 0 << -1 << qint64(-1) << "";
}

void TestWindowOnSite::describeWork()
{
    QFETCH(int, operation);
    QFETCH(int, serial);
    QFETCH(int, type);
    QFETCH(int, part);
    QFETCH(int, parts);
    QFETCH(int, percent);
    QFETCH(qint64, msLeft);
    QFETCH(QString, text);
    OperationStatus::Work w;
    w.operation = BusOperation(operation);
    w.serial = serial;
    w.deviceType = type;
    w.part = part;
    w.parts = parts;
    w.percent = percent;
    w.msLeft = msLeft;
    QCOMPARE(ActionProgress::describe(w), text);
}

void TestWindowOnSite::progressNamesDoorStationPartAndShare()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.ready());
    QProgressBar *bar = w.form->PB;
    QVERIFY(!bar->isTextVisible());

    // "Writing 74565 (MAIN), part 7 of 60 | 11% | 00:00:45 left"
    const QRegularExpression form(
        QStringLiteral("^(\\w[\\w ]*) (\\d+) \\((MAIN|EXT)\\), part (\\d+) of (\\d+) \\| "
                       "(\\d+)% \\| (\\d\\d):(\\d\\d):(\\d\\d) left$"));
    QStringList seen;
    qint64 lastLeft = -1;
    bool leftFalls = true;
    bool part7 = false;
    bool shareMatches = true;
    w.button("btnSendSN")->click();
    QVERIFY(w.clock.advanceUntil(
        [&]() {
            if (bar->isTextVisible()) {
                const QRegularExpressionMatch m = form.match(bar->text());
                if (!m.hasMatch()) {
                    seen << QStringLiteral("unexpected: ") + bar->text();
                    return true;
                }
                const QString where = m.captured(1) + QLatin1Char(' ') + m.captured(2) +
                                      QLatin1Char(' ') + m.captured(3) + QLatin1Char(' ') +
                                      m.captured(5);
                if (seen.isEmpty() || seen.last() != where)
                    seen << where;
                const int share = bar->maximum() > 0 ? bar->value() * 100 / bar->maximum() : -1;
                shareMatches = shareMatches && m.captured(6).toInt() == share;
                const qint64 left = m.captured(7).toInt() * 3600 + m.captured(8).toInt() * 60 +
                                    m.captured(9).toInt();
                if (m.captured(1) == QLatin1String("Writing")) {
                    leftFalls = leftFalls && (lastLeft < 0 || left <= lastLeft);
                    lastLeft = left;
                }
                part7 = part7 || bar->text().startsWith(
                                     QLatin1String("Writing 74565 (MAIN), part 7 of 60 | "));
            }
            return w.form->session().idle() && !bar->isTextVisible() &&
                   w.lineIndex(QStringLiteral("> Done: Send serials")) >= 0;
        },
        300000));
    // The backup read first, then the write, each door station in decimal
    // with its type; the parts are those of the door station in work.
    QCOMPARE(seen, (QStringList{"Backing up 74565 MAIN 30", "Backing up 703710 EXT 39",
                                "Writing 74565 MAIN 60", "Writing 703710 EXT 78"}));
    QVERIFY(part7);
    QVERIFY(shareMatches);
    QVERIFY(leftFalls);
    QCOMPARE(w.form->actionProgress().text(), QString());
}

void TestWindowOnSite::elapsedTimeIsOnePerAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Find devices") << "btnFindMAIN";
    QTest::newRow("Send serials with backup and verify") << "btnSendSN";
}

// From the press to the result line the time runs on without a restart:
// through the search's stages, and through the backup, the write and the
// verify of one Send serials. It stays shown afterwards.
void TestWindowOnSite::elapsedTimeIsOnePerAction()
{
    QFETCH(QString, action);
    QTemporaryDir dir;
    SiteWindow w(dir.path(), "aVerifyWrite=1\r\n");
    if (action == QLatin1String("btnSendSN"))
        QVERIFY(w.ready());
    else
        QVERIFY(w.started());
    ElapsedTimeDisplay *elapsed = w.form->TimeElapsed;
    qint64 resultAt = -1;
    QObject::connect(&w.form->session(), &BusSession::actionFinished, elapsed,
                     [&]() { resultAt = w.clock.nowMs(); });
    const qint64 pressedAt = w.clock.nowMs();
    const int from = w.log.count();
    w.button(action.toLatin1().constData())->click();
    bool onTime = true;
    QStringList stagesSeen;
    QVERIFY(w.clock.advanceUntil(
        [&]() {
            if (resultAt < 0) {
                onTime = onTime && elapsed->isRunning() &&
                         elapsed->elapsedMs() == w.clock.nowMs() - pressedAt;
                for (const char *stage :
                     {"> Searching EXT device", "> Verifying written memory", "> Backup saved"}) {
                    if (!stagesSeen.contains(stage) && w.lineIndex(stage, from) >= 0)
                        stagesSeen << stage;
                }
            }
            return resultAt >= 0 && w.form->session().idle();
        },
        300000, 5));
    QVERIFY(onTime);
    QCOMPARE(stagesSeen.size(), action == QLatin1String("btnSendSN") ? 2 : 1);
    QVERIFY(w.log.lastLine().startsWith(QStringLiteral("> Done: ")));
    QVERIFY(!elapsed->isRunning());
    QCOMPARE(elapsed->elapsedMs(), resultAt - pressedAt);
    QVERIFY(elapsed->elapsedMs() > 1000);
    w.clock.advance(5000);
    QCOMPARE(elapsed->elapsedMs(), resultAt - pressedAt);
    QCOMPARE(elapsed->text(), ElapsedTimeDisplay::format(resultAt - pressedAt));
}

void TestWindowOnSite::columnsFitLargestSerialAndUnsupported()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.ready());
    w.form->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The whole screen's width, no longer stopped at 1050.
    const QRect screen = w.form->screen()->availableGeometry();
    QTRY_COMPARE(w.form->frameGeometry().width(), screen.width());
    QVERIFY(w.form->width() > 1050);

    DeviceGrid *devices = w.form->CRDBGrid2;
    PhoneGrid *phones = w.form->CRDBGrid1;
    const QList<std::tuple<QTableView *, int, QString>> cells = {
        {devices, DeviceTableModel::ColSerialNo, QStringLiteral("1048575")},
        {devices, DeviceTableModel::ColSeries, QStringLiteral("Unsupported")},
        {phones, PhoneTableModel::ColPhoneSN1, QStringLiteral("1048575")},
        {phones, PhoneTableModel::ColPhoneSN2, QStringLiteral("1048575")},
        {phones, PhoneTableModel::ColDoorStation, QStringLiteral("1048575")}};
    for (const auto &[grid, column, text] : cells) {
        QVERIFY2(grid->columnWidth(column) >= neededWidth(*grid, text),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(text)
                                .arg(grid->columnWidth(column))
                                .arg(neededWidth(*grid, text))));
    }
    // Every device column in sight, the phone columns up to the door
    // station too: no scrolling to see a series or a serial.
    QTRY_COMPARE(devices->horizontalScrollBar()->maximum(), 0);
    const int doorStationRight = phones->columnViewportPosition(PhoneTableModel::ColDoorStation) +
                                 phones->columnWidth(PhoneTableModel::ColDoorStation);
    QVERIFY2(doorStationRight <= phones->viewport()->width(),
             qPrintable(
                 QStringLiteral("%1 > %2").arg(doorStationRight).arg(phones->viewport()->width())));

    // The button test adds its "Tested" column; the ticks must be in sight
    // without scrolling, at the door.
    w.form->findChild<QCheckBox *>(QStringLiteral("cbButtonTest"))->click();
    QVERIFY(!phones->isColumnHidden(PhoneTableModel::ColTested));
    const int testedRight = phones->columnViewportPosition(PhoneTableModel::ColTested) +
                            phones->columnWidth(PhoneTableModel::ColTested);
    QVERIFY2(testedRight <= phones->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(testedRight).arg(phones->viewport()->width())));
    // It follows the button number, its caption whole.
    QCOMPARE(phones->horizontalHeader()->visualIndex(PhoneTableModel::ColTested), 1);
    QTRY_VERIFY(phones->columnWidth(PhoneTableModel::ColTested) >=
                phones->fontMetrics().horizontalAdvance(QStringLiteral("Tested")));

    // Long names take the room that is left: the door station column stays
    // in sight, a name cut short is whole in its tooltip.
    const QString longName = QStringLiteral("Flat 2, Dr. Anna-Lena Kowalczyk-Oberhollenzer");
    w.form->tables().setButtonName(1, QStringLiteral("Flat 1, Meier"));
    w.form->tables().setButtonName(2, longName);
    const auto rightOf = [phones](int column) {
        return phones->columnViewportPosition(column) + phones->columnWidth(column);
    };
    QTRY_VERIFY2(rightOf(PhoneTableModel::ColDoorStation) <= phones->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(rightOf(PhoneTableModel::ColDoorStation))
                                .arg(phones->viewport()->width())));
    QCOMPARE(phones->model()->index(1, PhoneTableModel::ColName).data(Qt::ToolTipRole).toString(),
             longName);
    QVERIFY(!phones->model()->index(2, PhoneTableModel::ColName).data(Qt::ToolTipRole).isValid());
    // The test switched off, its column's room goes to the names.
    const int narrow = phones->columnWidth(PhoneTableModel::ColName);
    w.form->findChild<QCheckBox *>(QStringLiteral("cbButtonTest"))->click();
    QTRY_VERIFY(phones->isColumnHidden(PhoneTableModel::ColTested));
    QTRY_VERIFY(phones->columnWidth(PhoneTableModel::ColName) > narrow);
    QVERIFY(rightOf(PhoneTableModel::ColDoorStation) <= phones->viewport()->width());
}

void TestWindowOnSite::doorStationColumn()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.ready());
    const PhoneTableModel *model = w.form->CRDBGrid1->phoneModel();
    QCOMPARE(model->headerData(PhoneTableModel::ColName + 1, Qt::Horizontal).toString(),
             QStringLiteral("Door station"));
    const auto station = [model](int row) {
        return model->index(row, PhoneTableModel::ColDoorStation).data().toString();
    };
    QCOMPARE(model->rowCount(), 26);
    QCOMPARE(station(0), QStringLiteral("74565"));
    QCOMPARE(station(9), QStringLiteral("74565"));
    QCOMPARE(station(10), QStringLiteral("703710"));
    QCOMPARE(station(25), QStringLiteral("703710"));
    QVERIFY(!(model->flags(model->index(0, PhoneTableModel::ColDoorStation)) & Qt::ItemIsEditable));

    // With the clearing option off the rows stay; their door station follows
    // the counts at once.
    w.form->cbClearPhoneTbl->setChecked(false);
    DeviceTable &devices = w.form->tables().tblDeviceSerials();
    QVERIFY(devices.locate(DeviceTable::SerialNo, 74565));
    QVERIFY(SetFieldValue(devices, DeviceTable::DeviceKeyNo, 20));
    QCOMPARE(station(10), QStringLiteral("74565"));
    QCOMPARE(station(20), QStringLiteral("703710"));
}

void TestWindowOnSite::splitterSizesInSettingsFile_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("moved");
    QTest::newRow("never moved: nothing written") << false << false;
    QTest::newRow("moved: written and put back") << false << true;
    QTest::newRow("stored before: put back and kept") << true << false;
}

void TestWindowOnSite::splitterSizesInSettingsFile()
{
    QFETCH(bool, stored);
    QFETCH(bool, moved);
    QTemporaryDir dir;
    QList<int> grids;
    QList<int> log;
    {
        SiteWindow w(dir.path(), stored ? "[WindowSett]\r\naSplitLog=300,150\r\n" : "");
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        QTRY_VERIFY(!w.form->StartupChain);
        QSplitter *top = w.splitter("splitGrids");
        QSplitter *vertical = w.splitter("splitLog");
        QVERIFY(top && vertical);
        QCOMPARE(top->count(), 3);
        QCOMPARE(vertical->count(), 2);
        if (stored) {
            // The log's pane as stored; the grids take what the window has
            // beyond the stored 300, which their contents may need.
            const QList<int> sizes = vertical->sizes();
            QVERIFY2(qAbs(sizes.at(1) - 150) <= 2 && sizes.at(0) >= 298,
                     qPrintable(QStringLiteral("%1,%2").arg(sizes.at(0)).arg(sizes.at(1))));
        }
        if (moved) {
            // The technician drags the handle between the phone grid and the library.
            QSplitterHandle *handle = top->handle(2);
            const QPoint from = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QTest::mouseMove(handle, from - QPoint(80, 0));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(80, 0));
        }
        grids = top->sizes();
        log = vertical->sizes();
        QVERIFY(w.form->close());
    }
    QFile file(QDir(dir.path()).filePath(QStringLiteral("Korvel.x64.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QCOMPARE(bytes.contains("aSplitGrids="), moved);
    QCOMPARE(bytes.contains("aSplitLog="), stored);
    if (!stored && !moved) {
        QVERIFY(!bytes.contains("[WindowSett]"));
        return;
    }

    SiteWindow again(dir.path());
    QVERIFY(QTest::qWaitForWindowExposed(again.form.get()));
    QTRY_VERIFY(!again.form->StartupChain);
    const auto near = [](const QList<int> &a, const QList<int> &b) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (qAbs(a.at(i) - b.at(i)) > 2)
                return false;
        }
        return true;
    };
    if (moved)
        QVERIFY(near(again.splitter("splitGrids")->sizes(), grids));
    if (stored)
        QVERIFY(near(again.splitter("splitLog")->sizes(), log));
}

void TestWindowOnSite::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("before"); // what is done first: "", "ready", "read"
    QTest::addColumn<QString>("effect");

    QTest::newRow("F5 Find devices") << int(Qt::Key_F5) << 0 << ""
                                     << "search";
    QTest::newRow("F7 Read serials") << int(Qt::Key_F7) << 0 << "ready"
                                     << "read";
    QTest::newRow("F9 Send serials") << int(Qt::Key_F9) << 0 << "ready"
                                     << "send";
    QTest::newRow("F8 Parameters") << int(Qt::Key_F8) << 0 << "ready"
                                   << "params";
    QTest::newRow("Esc aborts the read") << int(Qt::Key_Escape) << 0 << "read"
                                         << "aborted";
    QTest::newRow("Esc with nothing running") << int(Qt::Key_Escape) << 0 << "ready"
                                              << "nothing";
    QTest::newRow("F7 before Find devices") << int(Qt::Key_F7) << 0 << ""
                                            << "nothing";
    QTest::newRow("F7 while reading does not abort") << int(Qt::Key_F7) << 0 << "read"
                                                     << "read";
    QTest::newRow("Ctrl+F the library search") << int(Qt::Key_F) << int(Qt::ControlModifier) << ""
                                               << "search box";
}

void TestWindowOnSite::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, before);
    QFETCH(QString, effect);
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    if (before.isEmpty())
        QVERIFY(w.started());
    else
        QVERIFY(w.ready());
    const OperationStatus &status = w.form->session().status();
    if (before == QLatin1String("read")) {
        w.button("btnReadSN")->click();
        w.clock.advance(500);
        QVERIFY(status.showsAbort(BusOperation::ReadSerials));
    }
    const int from = w.log.count();
    QVERIFY(w.keyClick(key, Qt::KeyboardModifiers(modifiers)));
    w.clock.advance(50);

    const auto sent = [&](const QString &start) { return w.lineIndex(start, from) >= 0; };
    if (effect == QLatin1String("search")) {
        QVERIFY(w.form->session().searchRunning());
    } else if (effect == QLatin1String("read")) {
        QVERIFY(status.showsAbort(BusOperation::ReadSerials));
        QVERIFY(!sent(QStringLiteral("> FAILED:")));
    } else if (effect == QLatin1String("send")) {
        QVERIFY(status.showsAbort(BusOperation::SendSerials));
    } else if (effect == QLatin1String("params")) {
        QVERIFY(status.showsAbort(BusOperation::ReadParams));
    } else if (effect == QLatin1String("aborted")) {
        QVERIFY(!status.showsAbort(BusOperation::ReadSerials));
        QVERIFY(w.runToIdle());
        QVERIFY(sent(QStringLiteral("> FAILED: Read serials: aborted")));
    } else if (effect == QLatin1String("search box")) {
        QTRY_VERIFY(w.form->SearchBox1->hasFocus());
    } else {
        QVERIFY(w.form->session().idle());
        QCOMPARE(w.log.count(), from);
    }
    QVERIFY(w.runToIdle());
}

void TestWindowOnSite::menuAccelerators()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    // Each menu and each item of the Functions menu has its own accelerator.
    QSet<QChar> bar;
    for (QAction *menu : w.form->menuBar()->actions()) {
        const QString text = menu->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
        QVERIFY2(!bar.contains(text.at(amp + 1).toLower()), qPrintable(text));
        bar.insert(text.at(amp + 1).toLower());
    }
    QSet<QChar> items;
    for (QAction *item : w.form->menuBar()->actions().first()->menu()->actions()) {
        if (item->isSeparator())
            continue;
        const QString text = item->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
        QVERIFY2(!items.contains(text.at(amp + 1).toLower()), qPrintable(text));
        items.insert(text.at(amp + 1).toLower());
    }
    QCOMPARE(items.size(), 13);
    // The site file's keys stay theirs.
    WindowKeys &keys = w.form->keys();
    for (QAction *a : {keys.FindDevicesKey, keys.ReadSerialsKey, keys.SendSerialsKey,
                       keys.ParametersKey, keys.AbortKey, keys.SearchKey}) {
        for (const QKeySequence &taken :
             {QKeySequence(QKeySequence::Open), QKeySequence(QKeySequence::Save),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QKeySequence(QKeySequence::Print)})
            QVERIFY(a->shortcut() != taken);
    }
}

void TestWindowOnSite::buttonsAfterFailedScan()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.ready());
    QVERIFY(w.button("btnReadSN")->isEnabled());
    QVERIFY(w.button("btnSendSN")->isEnabled());

    // The box does not answer any more: the scan fails.
    w.simulator.setBox({sim::BoxConfig::Mode::Silent});
    w.button("btnScanPort")->click();
    QVERIFY(!w.button("btnReadSN")->isEnabled());
    QVERIFY(w.clock.advanceUntil(
        [&]() { return w.log.lastLine().startsWith(QStringLiteral("> FAILED: Scan Port")); },
        10000));
    QVERIFY(w.button("btnScanPort")->isEnabled());
    for (const char *name : {"btnReadSN", "btnSendSN", "btnParams", "btnFindMAIN"})
        QVERIFY2(!w.button(name)->isEnabled(), name);
    QCOMPARE(w.button("btnReadSN")->toolTip(), ButtonReason::PortNotOpen);
    QCOMPARE(w.button("btnSendSN")->toolTip(), ButtonReason::PortNotOpen);
    QCOMPARE(w.button("btnFindMAIN")->toolTip(), ButtonReason::ScanPortFirst);
    // Neither key starts anything.
    const int from = w.log.count();
    QVERIFY(w.keyClick(Qt::Key_F7));
    QVERIFY(w.keyClick(Qt::Key_F5));
    QCOMPARE(w.log.count(), from);

    // The box is back: a scan offers Find devices, which opens the port again.
    w.simulator.setBox({sim::BoxConfig::Mode::KDI3300});
    w.button("btnScanPort")->click();
    QVERIFY(w.clock.advanceUntil([&]() { return w.button("btnFindMAIN")->isEnabled(); }, 10000));
    QVERIFY(!w.button("btnReadSN")->isEnabled());
    QVERIFY(w.press("btnFindMAIN"));
    QVERIFY(w.port.isOpen());
    QVERIFY(w.button("btnReadSN")->isEnabled());
    QCOMPARE(w.button("btnReadSN")->toolTip(), WindowKeys::hint(QKeySequence(Qt::Key_F7)));
}

void TestWindowOnSite::buttonsAfterPulledCable_data()
{
    QTest::addColumn<int>("command"); // whose answer the cable is pulled at; -1: before the press
    QTest::addColumn<QString>("button");
    QTest::newRow("during Send serials") << int(sim::Command::WriteData) << "btnSendSN";
    QTest::newRow("during Read serials") << int(sim::Command::ReadLocation) << "btnReadSN";
    QTest::newRow("during Find devices") << int(sim::Command::CheckSeriesType) << "btnFindMAIN";
    QTest::newRow("before Find devices") << -1 << "btnFindMAIN";
}

void TestWindowOnSite::buttonsAfterPulledCable()
{
    QFETCH(int, command);
    QFETCH(QString, button);
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.ready());
    // The adapter goes with the cable: the port cannot be opened any more.
    const auto unplug = [&w]() {
        w.port.setPorts({3}, {3});
        w.scanPort.setPorts({3}, {3});
    };
    if (command >= 0) {
        sim::Fault pulled;
        pulled.kind = sim::Fault::Kind::Disconnect;
        pulled.only = {2};
        w.simulator.setFault(sim::Command(command), pulled);
        w.button(button.toLatin1().constData())->click();
        unplug();
        QVERIFY(w.runToIdle());
        QVERIFY(w.lineIndex(QStringLiteral("[ERROR] Port COM7 failed: ")) >= 0);
    } else {
        // The port was closed by a scan; the cable goes before Find devices.
        w.button("btnScanPort")->click();
        QVERIFY(
            w.clock.advanceUntil([&]() { return w.button("btnFindMAIN")->isEnabled(); }, 10000));
        unplug();
        QVERIFY(w.press("btnFindMAIN"));
    }
    QVERIFY(w.log.lastLine().startsWith(QStringLiteral("> FAILED: ")));
    QVERIFY(!w.port.isOpen());

    // Only Scan Port is offered while the port is gone; each button says why.
    QVERIFY(w.button("btnScanPort")->isEnabled());
    for (const char *name : {"btnFindMAIN", "btnReadSN", "btnSendSN", "btnParams"})
        QVERIFY2(!w.button(name)->isEnabled(), name);
    QCOMPARE(w.button("btnFindMAIN")->toolTip(), ButtonReason::PortLost);
    QCOMPARE(w.button("btnReadSN")->toolTip(), w.form->tables().tblDeviceSerials().recordCount() > 0
                                                   ? ButtonReason::PortNotOpen
                                                   : ButtonReason::FindDevicesFirst);
    // A scan that cannot open the port changes nothing of that.
    w.button("btnScanPort")->click();
    QVERIFY(w.clock.advanceUntil(
        [&]() { return w.log.lastLine().startsWith(QStringLiteral("> FAILED: Scan Port")); },
        10000));
    QVERIFY(!w.button("btnFindMAIN")->isEnabled());
    QVERIFY(!w.button("btnSendSN")->isEnabled());

    // Plugged in again: the scan finds the box, Find devices comes back and
    // opens the port; then the bus buttons follow the tables again.
    w.simulator.clearFaults();
    w.port.setPorts({3, 7}, {3, 7});
    w.scanPort.setPorts({3, 7}, {3, 7});
    w.button("btnScanPort")->click();
    QVERIFY(w.clock.advanceUntil([&]() { return w.button("btnFindMAIN")->isEnabled(); }, 10000));
    QVERIFY(!w.button("btnSendSN")->isEnabled());
    QVERIFY(w.press("btnFindMAIN"));
    QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
    w.button("btnSetTestData")->click();
    QVERIFY(w.button("btnSendSN")->isEnabled());
    QVERIFY(w.button("btnReadSN")->isEnabled());
}

void TestWindowOnSite::checkMessageNamesDoorStation()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.ready());
    DeviceTable &devices = w.form->tables().tblDeviceSerials();
    QVERIFY(devices.locate(DeviceTable::SerialNo, 703710));
    QVERIFY(SetFieldValue(devices, DeviceTable::DeviceKeyNo, 0));
    w.dialogs.shown.clear();
    const int from = w.log.count();
    w.button("btnReadSN")->click();
    // The box's text as it stands; the log says which door station it means.
    QCOMPARE(w.dialogs.shownTexts(), QStringList{"Number of buttons in EXT is not set!"});
    QVERIFY(w.lineIndex(QStringLiteral("> Number of buttons is not set on: 703710 (EXT)."), from) >=
            0);
}

void TestWindowOnSite::librarySearchAndEditor()
{
    QTemporaryDir dir;
    {
        QDir().mkpath(dir.filePath(QStringLiteral("prog")));
        QVERIFY(
            writeFile(dir.filePath(QStringLiteral("prog/Lindenweg.txt")), "1001|\r\n4660|\r\n"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("prog/Bahnhof.txt")), "2001|\r\n"));
    }
    SiteWindow w(dir.path());
    QTRY_VERIFY(!w.form->StartupChain);
    FileListModel &list = w.form->fileLibrary().list(FileListKind::Programming);
    QCOMPARE(list.count(), 2);
    const int lindenweg = list.name(0) == QLatin1String("Lindenweg.txt") ? 0 : 1;

    QComboBox *field = w.form->cbSearchField;
    field->setCurrentIndex(2);
    emit field->activated(2);
    QLineEdit *box = w.form->SearchBox1;
    // Found: the button's index, then the file it is in.
    box->setText(QStringLiteral("4660"));
    int from = w.log.count();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w.log.lines().mid(from),
             (QStringList{"> Phone SN: 4660 found in index: 2", "> Found in: Lindenweg.txt"}));
    QCOMPARE(list.selectedRow(), lindenweg);

    // Found nowhere: said so, and the selection stays.
    w.form->ListView1->scrollToBottom();
    box->setText(QStringLiteral("99999"));
    w.form->fileLibrary().SearchStartIndex = 0;
    from = w.log.count();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w.log.lines().mid(from), QStringList{"> Phone SN: 99999 not found."});
    QCOMPARE(list.selectedRow(), lindenweg);
    QCOMPARE(w.form->ListView1->currentIndex().row(), lindenweg);

    // No editor can be started: the log and a box say so.
    w.platform.startResult = w.platform.openResult = false;
    w.dialogs.shown.clear();
    from = w.log.count();
    w.button("btnEditTXT")->click();
    const QString path = QDir::toNativeSeparators(w.prog + QStringLiteral("/Lindenweg.txt"));
    QCOMPARE(w.log.lines().mid(from), QStringList{"> Can not open file in an editor: " + path});
    QCOMPARE(w.dialogs.shown.size(), 1);
    QCOMPARE(w.dialogs.shown.at(0).kind, Dialogs::Kind::Error);
    QVERIFY(w.dialogs.shown.at(0).text.contains(path));
}

void TestWindowOnSite::noUpdateServerLine()
{
    qputenv("KORVEL_UPDATE_BASE", QByteArray());
    // A key as a release build has one: the check then goes as far as the
    // connection.
    const QString key = QString::fromLatin1(
        (QByteArray("Ed") + QByteArray(8, '\x11') + QByteArray(32, '\x22')).toBase64());
    QTemporaryDir dir;
    SiteWindow w(dir.path(), {}, {key});
    QTRY_VERIFY(!w.form->StartupChain);
    QVERIFY(w.clock.advanceUntil(
        [&]() { return w.lineIndex(QStringLiteral("> Done: Scan Port")) >= 0; }, 10000));
    // The line first, then the check's own lines, then the chain goes on.
    const int none =
        w.lineIndex(QStringLiteral("> No update server is configured for this build."));
    const int downloading = w.lineIndex(QStringLiteral("> Downloading files. [th"));
    const int failed = w.lineIndex(QStringLiteral("> Net connection failed."));
    const int completed = w.lineIndex(QStringLiteral("> Download completed. [th"));
    const int scan = w.lineIndex(QStringLiteral("> Searching Interface on COM7..."));
    QVERIFY(none >= 0);
    QCOMPARE(downloading, none + 1);
    QVERIFY(failed > downloading);
    QVERIFY(completed > failed);
    QVERIFY(scan > completed);
    QCOMPARE(
        w.log.lines().count(QStringLiteral("> No update server is configured for this build.")), 1);
}

// A laptop screen as technicians carry on site, for every test here.
int main(int argc, char *argv[])
{
    QTemporaryDir config;
    const QString screens = config.filePath(QStringLiteral("screens.json"));
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") &&
        writeFile(screens, "{ \"screens\": [ { \"name\": \"Laptop\", \"x\": 0, \"y\": 0, "
                           "\"width\": 1366, \"height\": 768, \"logicalDpi\": 96, "
                           "\"logicalBaseDpi\": 96, \"dpr\": 1 } ] }"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowOnSite test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowonsite.moc"
