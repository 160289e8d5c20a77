// The window as a technician uses it at the installation, against the
// simulator: the button test at the door station, the result banner above
// the log and the undo of what actions did to the phone table.
#include "engine/buttontest.h"
#include "site/sitefile.h"
#include "support/demoinstallation.h"
#include "support/windowrig.h"
#include "tables/installationtables.h"
#include "ui/buttontestpanel.h"
#include "ui/filelistview.h"
#include "ui/grids.h"
#include "ui/logview.h"
#include "ui/mainwindow.h"
#include "ui/phoneundo.h"
#include "ui/resultbanner.h"
#include "ui/siteactions.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

const QStringList DemoStations{
    QStringLiteral("main 74565 type=A08 version=012 params=0540778000010200"),
    QStringLiteral("ext 703710 type=000 version=702"),
    QStringLiteral("ext 703711 type=000 version=701")};

// The window on a bus with the demo door stations, its settings file and
// phone-list folders in a temporary folder.
struct OnSite : WindowRig {
    QTemporaryDir dir;
    QString prog = dir.filePath(QStringLiteral("prog"));

    OnSite()
    {
        QDir().mkpath(prog);
        QDir().mkpath(dir.filePath(QStringLiteral("test")));
        const QString ini = dir.filePath(QStringLiteral("Korvel.x64.ini"));
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write(
                QStringLiteral("[ProgSett]\r\naLastPortNo=7\r\n[PathSett]\r\naTxtFilePath=%1\r\n"
                               "aTxtTestFilePath=%2\r\n")
                    .arg(prog, dir.filePath(QStringLiteral("test")))
                    .toLocal8Bit());
        f.close();
        for (const QString &line : DemoStations) {
            sim::Station s;
            if (sim::Station::parse(line, s))
                simulator.addStation(s);
        }
        open(ini);
        form->show();
    }
    ~OnSite()
    {
        (void)QTest::qWaitFor(
            [this] { return !form->LoadFilesRunning && !form->LoadTestFilesRunning; });
        // Leaving a test must not stop on the question about unsaved changes.
        dialogs.answers = {Dialogs::Answer::No};
    }

    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(name); }
    bool idleAfter(const std::function<void()> &action)
    {
        action();
        return clock.advanceUntil([this]() { return form->session().idle(); }, 300000);
    }
    bool press(const char *name)
    {
        return idleAfter([this, name]() { button(name)->click(); });
    }
    // The start-up chain has ended, the door stations are found and set up
    // as the demo installation, the phone table holds 26 buttons with
    // PhoneSN1 1001 to 1026.
    bool ready()
    {
        return QTest::qWaitFor([this]() { return !form->StartupChain; }) &&
               clock.advanceUntil([this]() { return button("btnFindMAIN")->isEnabled(); }, 10000) &&
               press("btnFindMAIN") && SetDemoButtonCounts(form->tables().tblDeviceSerials()) &&
               (button("btnSetTestData")->click(),
                form->tables().tblPhoneSerials().recordCount() == 26);
    }
    // A press of the call button that rings `serial`, as the bus reports it.
    void call(quint32 serial)
    {
        QVERIFY(simulator.press(serial, 10));
        clock.advance(1000);
    }
    // Rows, names and the door stations' settings, in a comparable form.
    QStringList state()
    {
        QStringList out;
        const PhoneTable &phones = form->tables().tblPhoneSerials();
        for (int r = 0; r < phones.recordCount(); ++r)
            out << QStringLiteral("row %1:%2:%3")
                       .arg(phones.valueAt(r, PhoneTable::ID).toString(),
                            phones.valueAt(r, PhoneTable::SerialNoRead1).toString(),
                            phones.valueAt(r, PhoneTable::SerialNoRead2).toString());
        const QMap<qint32, QString> &names = form->tables().buttonNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            out << QStringLiteral("name %1:%2").arg(it.key()).arg(it.value());
        const DeviceTable &devices = form->tables().tblDeviceSerials();
        for (int r = 0; r < devices.recordCount(); ++r) {
            QStringList fields;
            for (const int f :
                 {DeviceTable::SerialNo, DeviceTable::SeriesTypeStr, DeviceTable::DeviceActive,
                  DeviceTable::DeviceOrder, DeviceTable::DeviceKeyNo})
                fields << devices.valueAt(r, f).toString();
            out << QStringLiteral("device ") + fields.join(QLatin1Char(':'));
        }
        return out;
    }
    int deviceRow(qint32 serial)
    {
        const DeviceTable &devices = form->tables().tblDeviceSerials();
        for (int r = 0; r < devices.recordCount(); ++r) {
            if (devices.valueAt(r, DeviceTable::SerialNo).toInt() == serial)
                return r;
        }
        return -1;
    }
    // The lines logged since `from` that begin with `prefix`.
    QStringList linesSince(int from, const QString &prefix)
    {
        QStringList out;
        for (const QString &line : log.lines().mid(from)) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }
    QStringList actionLines(int from)
    {
        QStringList out;
        for (const QString &line : log.lines().mid(from)) {
            if (line.endsWith(QStringLiteral(". Ctrl+Z undoes it.")))
                out << line;
        }
        return out;
    }
    ButtonTestPanel &test() { return *form->buttonTest(); }
    bool ticked(int row)
    {
        const QAbstractItemModel *model = form->CRDBGrid1->model();
        return model->index(row, PhoneTableModel::ColTested).data(Qt::CheckStateRole).toInt() ==
               Qt::Checked;
    }
};

} // namespace

class TestOnSite : public QObject
{
    Q_OBJECT
private slots:
    void buttonTestAtTheDoor();
    void buttonTestOffKeepsTheWarnings();
    void bannerShowsTheResult_data();
    void bannerShowsTheResult();
    void undoEachAction_data();
    void undoEachAction();
    void undoSeveralStepsInOrder();
    void undoRefusedWhileTheBusIsBusy();
    void tableEditDuringBusAction_data();
    void tableEditDuringBusAction();
};

void TestOnSite::buttonTestAtTheDoor()
{
    OnSite w;
    QVERIFY(w.ready());
    QCheckBox *box = w.test().cbButtonTest;
    QCOMPARE(box->text(), QStringLiteral("Button test"));
    QCOMPARE(box->parentWidget(), w.form->cbDebugMode->parentWidget());
    QCOMPARE(box->y(), w.form->cbDebugMode->y()); // beside it, not under it
    // Off: no column, no line, no list.
    QVERIFY(w.form->CRDBGrid1->isColumnHidden(PhoneTableModel::ColTested));
    QVERIFY(!w.test().lblButtonTest->isVisible());

    box->click();
    QVERIFY(!w.form->CRDBGrid1->isColumnHidden(PhoneTableModel::ColTested));
    QVERIFY(w.test().lblButtonTest->isVisible());
    QCOMPARE(w.test().lblButtonTest->text(),
             QStringLiteral("0 of 26 buttons tested; not yet: 1-26"));
    // The line sits above the grid, the list of strangers under it.
    QVERIFY(w.test().lblButtonTest->geometry().bottom() < w.form->CRDBGrid1->geometry().top());

    w.call(1003);
    QCOMPARE(w.test().lblButtonTest->text(),
             QStringLiteral("1 of 26 buttons tested; not yet: 1, 2, 4-26"));
    QVERIFY(w.ticked(2));
    QVERIFY(!w.ticked(1));
    // The grid follows the press, as without the test.
    QCOMPARE(w.form->CRDBGrid1->currentIndex().row(), 2);

    for (quint32 serial = 1001; serial <= 1026; ++serial) {
        if (serial != 1007 && serial != 1019)
            w.call(serial);
    }
    QCOMPARE(w.test().lblButtonTest->text(),
             QStringLiteral("24 of 26 buttons tested; not yet: 7, 19"));
    QVERIFY(w.ticked(0));
    QVERIFY(!w.ticked(6));
    QVERIFY(!w.ticked(18));
    QVERIFY(!w.test().lbNotInTable->isVisible());

    // A serial the table does not hold: into the list, no box at the PC.
    const int keyLines = w.linesSince(0, QStringLiteral("> Key: 4660; AS:10")).size();
    w.call(4660);
    QVERIFY(w.dialogs.shown.isEmpty());
    QCOMPARE(w.linesSince(0, QStringLiteral("> Key: 4660; AS:10")).size(), keyLines + 1);
    QListWidget *list = w.test().lbNotInTable;
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^not in table: 4660 at \\d\\d:\\d\\d$"))
                .match(list->item(0)->text())
                .hasMatch());
    QVERIFY(list->geometry().top() > w.form->CRDBGrid1->geometry().bottom());

    // A serial typed into the table ticks its row when it was called.
    QVERIFY(w.form->tables().tblPhoneSerials().setCurrentPosition(6));
    QVERIFY(SetFieldValue(w.form->tables().tblPhoneSerials(), PhoneTable::SerialNoRead2, 4660));
    QCOMPARE(w.test().lblButtonTest->text(),
             QStringLiteral("25 of 26 buttons tested; not yet: 19"));
    QVERIFY(w.ticked(6));

    // Switched on again, the test starts afresh.
    box->click();
    box->click();
    QCOMPARE(w.test().lblButtonTest->text(),
             QStringLiteral("0 of 26 buttons tested; not yet: 1-26"));
    QVERIFY(!w.ticked(0));
    QCOMPARE(list->count(), 0);
    QVERIFY(!list->isVisible());
    QVERIFY(w.dialogs.shown.isEmpty());
}

void TestOnSite::buttonTestOffKeepsTheWarnings()
{
    OnSite w;
    QVERIFY(w.ready());
    // On and off again: the monitor's boxes are back as they were.
    w.test().cbButtonTest->click();
    w.test().cbButtonTest->click();
    w.form->cbDebugMode->click();
    w.call(4660);
    QCOMPARE(w.dialogs.shownTexts(), QStringList{"Serial number 4660 does not exist in table!?"});
    w.call(1005);
    w.call(1005);
    QCOMPARE(w.dialogs.shownTexts(), (QStringList{"Serial number 4660 does not exist in table!?",
                                                  "Serial number 1005 already pressed once!?"}));
    QVERIFY(w.form->CRDBGrid1->isColumnHidden(PhoneTableModel::ColTested));
    QVERIFY(!w.test().lbNotInTable->isVisible());
}

void TestOnSite::bannerShowsTheResult_data()
{
    QTest::addColumn<bool>("countsSet");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("done");

    QTest::newRow("read done") << true << "> Done: Read serials" << true;
    QTest::newRow("read refused") << false << "> FAILED: Read serials" << false;
}

void TestOnSite::bannerShowsTheResult()
{
    QFETCH(bool, countsSet);
    QFETCH(QString, start);
    QFETCH(bool, done);

    OnSite w;
    QVERIFY(QTest::qWaitFor([&w]() { return !w.form->StartupChain; }));
    QVERIFY(w.clock.advanceUntil([&w]() { return w.button("btnFindMAIN")->isEnabled(); }, 10000));
    ResultBanner *banner = w.form->ResultBanner1;
    // The scan of the start-up chain has its result already.
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->text(), w.linesSince(0, QStringLiteral("> Done: Scan Port")).value(0));
    QVERIFY(banner->geometry().bottom() < w.form->Memo1->geometry().top());

    QVERIFY(w.press("btnFindMAIN"));
    if (countsSet)
        QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
    w.dialogs.shown.clear();
    const int from = w.log.count();
    w.button("btnReadSN")->click();
    // The banner stands until the next action starts.
    QCOMPARE(banner->isVisible(), !done);
    QVERIFY(w.clock.advanceUntil([&w]() { return w.form->session().idle(); }, 300000));
    const QStringList results = w.linesSince(from, start);
    QCOMPARE(results.size(), 1);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->text(), results.first());
    QCOMPARE(banner->showsDone(), done);
    const QColor ground = banner->grab().toImage().pixelColor(2, 2);
    if (done)
        QVERIFY(ground.green() > ground.red());
    else
        QVERIFY(ground.red() > ground.green());
}

namespace
{

// Each action of the undo table, as the technician does it.
bool runAction(OnSite &w, const QString &action)
{
    if (action == QLatin1String("Import")) {
        QFile f(w.prog + QStringLiteral("/Lindenweg.txt"));
        if (!f.open(QIODevice::WriteOnly) || f.write("4001|5001\r\n4002\r\n1003\r\n") < 0)
            return false;
        f.close();
        w.form->RefreshTxtFileList();
        if (!QTest::qWaitFor([&w]() { return !w.form->LoadFilesRunning; }))
            return false;
        w.form->ListView1->fileModel().selectRow(0);
        w.button("btnImport")->click();
        return true;
    }
    if (action == QLatin1String("Open site file")) {
        SiteFile site = w.form->session().currentSite();
        site.doorStations.removeLast(); // 703711, left out of this installation
        site.phones.clear();
        for (int b = 1; b <= 26; ++b)
            site.phones.append({b, 7000 + b, std::nullopt});
        site.buttonNames = {{1, QStringLiteral("Caretaker")}};
        const QString path = w.dir.filePath(QStringLiteral("Lindenweg.qbxsite"));
        QString error;
        return WriteSiteFile(path, site, error) && w.form->siteActions().openFile(path);
    }
    QAbstractItemModel *devices = w.form->CRDBGrid2->model();
    if (action == QLatin1String("button count")) {
        // Typed into the "BtnNo:" cell of the MAIN.
        return devices->setData(devices->index(w.deviceRow(74565), DeviceTableModel::ColKeyNo),
                                QStringLiteral("4"));
    }
    if (action == QLatin1String("series")) {
        // Picked in the "Series:" cell, then Enter: the count reverts.
        if (!devices->setData(devices->index(w.deviceRow(703710), DeviceTableModel::ColSeries),
                              QStringLiteral("Pentry")))
            return false;
        QTest::keyClick(w.form->CRDBGrid2, Qt::Key_Return);
        return true;
    }
    // A button of the window; a bus operation runs to its end.
    return w.press(action.toLatin1().constData());
}

} // namespace

void TestOnSite::undoEachAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("boxes"); // the action's own, as before

    const QString emptied = QStringLiteral("phone table emptied, 26 rows with 26 serials removed; "
                                           "button names: 2 before, %1 now. Ctrl+Z undoes it.");
    QTest::newRow("Clr table") << "btnClearTbl" << QStringLiteral("> Clr table: ") + emptied.arg(0)
                               << 0;
    QTest::newRow("Clr data")
        << "btnClearData"
        << "> Clr data: phone table kept its 26 rows; serials: 26 emptied. Ctrl+Z undoes it." << 0;
    QTest::newRow("Set test data")
        << "btnSetTestData"
        << "> Set test data: phone table kept its 26 rows; serials: 26 set. Ctrl+Z undoes it." << 0;
    QTest::newRow("Import") << "Import"
                            << "> Import: phone table kept its 26 rows; serials: 1 set, 2 "
                               "replaced, 23 emptied. Ctrl+Z undoes it."
                            << 0;
    QTest::newRow("Read serials")
        << "btnReadSN"
        << "> Read serials: phone table kept its 26 rows; serials: 26 emptied. Ctrl+Z undoes it."
        << 0;
    QTest::newRow("Find devices") << "btnFindMAIN"
                                  << QStringLiteral("> Find devices: ") + emptied.arg(0) << 0;
    QTest::newRow("Open site file") << "Open site file"
                                    << "> Open site file: phone table kept its 26 rows; serials: "
                                       "26 replaced; button names: 2 before, 1 now. Ctrl+Z undoes "
                                       "it."
                                    << 0;
    QTest::newRow("button count") << "button count"
                                  << QStringLiteral(
                                         "> Button count of MAIN 74565 changed from 10 to 4: ") +
                                         emptied.arg(1)
                                  << 0;
    QTest::newRow("series") << "series"
                            << QStringLiteral("> Series of EXT 703710 changed from Korvel to "
                                              "Pentry, its button count from 16 to 4: ") +
                                   emptied.arg(1)
                            << 1;
}

void TestOnSite::undoEachAction()
{
    QFETCH(QString, action);
    QFETCH(QString, line);
    QFETCH(int, boxes);

    OnSite w;
    QVERIFY(w.ready());
    w.form->tables().setButtonName(3, QStringLiteral("Flat 3, Meier"));
    w.form->tables().setButtonName(26, QStringLiteral("Flat 26, Kern"));
    const QStringList before = w.state();
    const int from = w.log.count();
    w.dialogs.shown.clear();

    QVERIFY(runAction(w, action));
    QVERIFY(w.state() != before);
    QCOMPARE(w.dialogs.shown.size(), boxes);
    QCOMPARE(w.actionLines(from), QStringList{line});
    // A bus action still ends with its result line.
    if (!w.linesSince(from, QStringLiteral("> Done: ")).isEmpty())
        QVERIFY(w.log.lastLine().startsWith(QStringLiteral("> Done: ")));
    QVERIFY(w.form->phoneUndo().Undo1->isEnabled());

    const int undoFrom = w.log.count();
    w.form->phoneUndo().Undo1->trigger();
    QCOMPARE(w.state(), before);
    QCOMPARE(w.dialogs.shown.size(), boxes); // no question added
    QCOMPARE(w.linesSince(undoFrom, QStringLiteral("> Undo ")).size(), 1);
    QCOMPARE(w.log.count(), undoFrom + 1);
    QVERIFY(w.form->btnSendSN->isEnabled());
}

void TestOnSite::undoSeveralStepsInOrder()
{
    OnSite w;
    QVERIFY(w.ready());
    QAction *undo = w.form->phoneUndo().Undo1;
    QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QList<QStringList> states{w.state()};
    for (const char *name : {"btnClearData", "btnSetTestData", "btnClearTbl"}) {
        w.button(name)->click();
        states << w.state();
    }
    QCOMPARE(w.form->tables().tblPhoneSerials().recordCount(), 0);
    QVERIFY(!w.form->btnSendSN->isEnabled());

    // Ctrl+Z, as the technician presses it in the phone grid.
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.form->CRDBGrid1->setFocus();
    const int from = w.log.count();
    QTest::keyClick(w.form->CRDBGrid1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.state(), states.at(2));
    QVERIFY(w.form->btnSendSN->isEnabled());
    // In the log, typing changes nothing and Ctrl+Z is the tables' undo,
    // not an undo of the log's text.
    w.form->Memo1->setFocus();
    QTest::keyClicks(w.form->Memo1, QStringLiteral("xy"));
    QTest::keyClick(w.form->Memo1, Qt::Key_Backspace);
    QTest::keyClick(w.form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.state(), states.at(1));
    QCOMPARE(w.form->Memo1->toPlainText().split('\n'), w.log.lines());
    QCOMPARE(w.linesSince(from, QStringLiteral("> Undo ")),
             (QStringList{"> Undo Clr table: back to 26 rows with 26 serials in the phone table.",
                          "> Undo Set test data: back to 26 rows with 0 serials in the phone "
                          "table."}));
    // Redo takes the undone step again; a new action drops what was undone.
    w.form->phoneUndo().Redo1->trigger();
    QCOMPARE(w.state(), states.at(2));
    undo->trigger();
    undo->trigger();
    QCOMPARE(w.state(), states.at(0));
    w.button("btnClearTbl")->click();
    QVERIFY(!w.form->phoneUndo().Redo1->isEnabled());
    undo->trigger();
    QCOMPARE(w.state(), states.at(0));
}

void TestOnSite::undoRefusedWhileTheBusIsBusy()
{
    OnSite w;
    QVERIFY(w.ready());
    const auto phoneRows = [&w]() { return w.state().filter(QRegularExpression("^row ")); };
    const QStringList filled = phoneRows();
    w.button("btnClearData")->click();
    const QStringList cleared = phoneRows();
    w.button("btnReadSN")->click();
    w.clock.advance(300);
    QVERIFY(!w.form->session().idle());

    const int from = w.log.count();
    w.form->phoneUndo().Undo1->trigger();
    QCOMPARE(w.linesSince(from, QStringLiteral("> Undo")),
             QStringList{"> Undo refused: Read serials is running; undo when it has ended."});
    QCOMPARE(phoneRows(), cleared);

    // Ended, the read leaves the rows as the door stations hold them; undo
    // goes back through the read to Clr data, then before it.
    QVERIFY(w.clock.advanceUntil([&w]() { return w.form->session().idle(); }, 300000));
    w.button("btnSetTestData")->click();
    QVERIFY(phoneRows() != cleared);
    w.form->phoneUndo().Undo1->trigger();
    QCOMPARE(phoneRows(), cleared);
    w.form->phoneUndo().Undo1->trigger();
    QCOMPARE(phoneRows(), filled);
}

void TestOnSite::tableEditDuringBusAction_data()
{
    QTest::addColumn<QString>("busAction");
    QTest::addColumn<QString>("tableAction");
    // The steps the log names, in order, each "NAME: ...".
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("Clr table while sending")
        << "btnSendSN" << "btnClearTbl" << QStringList{"Clr table"};
    QTest::newRow("Clr data while sending")
        << "btnSendSN" << "btnClearData" << QStringList{"Clr data"};
    QTest::newRow("Set test data while sending")
        << "btnSendSN" << "btnSetTestData" << QStringList{"Set test data"};
    QTest::newRow("Clr table while reading")
        << "btnReadSN" << "btnClearTbl" << QStringList{"Clr table", "Read serials"};
}

// A table button pressed while an action holds the bus is its own step: the
// action's line names only what the action itself changed.
void TestOnSite::tableEditDuringBusAction()
{
    QFETCH(QString, busAction);
    QFETCH(QString, tableAction);
    QFETCH(QStringList, steps);

    OnSite w;
    QVERIFY(w.ready());
    const int from = w.log.count();
    w.button(qPrintable(busAction))->click();
    w.clock.advance(2000);
    QVERIFY(!w.form->session().idle());
    const QStringList before = w.state();
    w.button(qPrintable(tableAction))->click();
    const QStringList edited = w.state();
    QVERIFY(edited != before);
    QVERIFY(w.clock.advanceUntil([&w]() { return w.form->session().idle(); }, 300000));
    QVERIFY(w.log.lastLine().startsWith(QStringLiteral("> Done: ")));

    QStringList named;
    for (const QString &line : w.actionLines(from))
        named << line.mid(2, line.indexOf(QLatin1Char(':')) - 2);
    QCOMPARE(named, steps);
    if (steps.size() == 1) {
        QCOMPARE(w.state(), edited);
        w.form->phoneUndo().Undo1->trigger();
        QCOMPARE(w.state(), before);
    }
}

QTEST_MAIN(TestOnSite)
#include "tst_onsite.moc"
