// The window's site-file commands against the simulator: save, open next
// day, the questions before unsaved changes are dropped, bad files, restore
// from a backup and the report.
#include "ui/siteactions.h"
#include "ui/mainwindow.h"
#include "ui/settingsdialog.h"
#include "site/sitefile.h"
#include "support/demoinstallation.h"
#include "support/windowrig.h"
#include "tables/installationtables.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace
{

const QStringList DemoStations{
    QStringLiteral("main 74565 type=A08 version=012 params=0540778000010200"),
    QStringLiteral("ext 703710 type=000 version=702"),
    QStringLiteral("ext 703711 type=000 version=701")};

// A window whose settings file (and so its backups folder and recent files)
// lives in `folder`, on a bus with the demo door stations.
struct SiteWindow : WindowRig {
    explicit SiteWindow(const QString &folder)
    {
        const QString ini = QDir(folder).filePath(QStringLiteral("Korvel.x64.ini"));
        if (!QFile::exists(ini)) {
            QFile f(ini);
            if (f.open(QIODevice::WriteOnly))
                f.write("[ProgSett]\r\naLastPortNo=7\r\n");
        }
        for (const QString &line : DemoStations) {
            sim::Station s;
            if (sim::Station::parse(line, s))
                simulator.addStation(s);
        }
        open(ini);
        form->show();
    }
    ~SiteWindow()
    {
        // Leaving a test must not stop on a question.
        form->siteActions().setPrinter({});
        dialogs.answers = {Dialogs::Answer::No};
    }

    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(name); }
    bool started()
    {
        return QTest::qWaitFor([this]() { return !form->StartupChain; }) &&
               clock.advanceUntil([this]() { return button("btnFindMAIN")->isEnabled(); }, 10000);
    }
    bool press(const char *name)
    {
        button(name)->click();
        return clock.advanceUntil([this]() { return form->session().idle(); }, 300000);
    }
    QString memoryOf(quint32 serial)
    {
        const sim::Station *s = simulator.station(serial);
        return s ? QString::fromLatin1(s->memory.toHex()) : QString();
    }
    QStringList phoneRows()
    {
        PhoneTable &phones = form->tables().tblPhoneSerials();
        QStringList rows;
        for (int r = 0; r < phones.recordCount(); ++r)
            rows << QStringLiteral("%1:%2:%3")
                        .arg(phones.valueAt(r, PhoneTable::ID).toString(),
                             phones.valueAt(r, PhoneTable::SerialNoRead1).toString(),
                             phones.valueAt(r, PhoneTable::SerialNoRead2).toString());
        return rows;
    }
    SiteActions &site() { return form->siteActions(); }
};

} // namespace

class TestSiteActions : public QObject
{
    Q_OBJECT
private slots:
    void menuAndShortcuts();
    void savedSiteIsProgrammedNextDayWithoutTyping();
    void askBeforeDroppingChanges_data();
    void askBeforeDroppingChanges();
    void badFileChangesNothing_data();
    void badFileChangesNothing();
    void restoreFromBackupMenu();
    void reportPdfAndPrint_data();
    void reportPdfAndPrint();
    void backupSettingInDialog();
};

void TestSiteActions::menuAndShortcuts()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    const QList<std::pair<QAction *, QKeySequence>> keys = {
        {w.site().OpenSite1, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {w.site().SaveSite1, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {w.site().SaveSiteAs1, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {w.site().SiteReport1, QKeySequence(Qt::CTRL | Qt::Key_P)}};
    for (const auto &[action, key] : keys)
        QCOMPARE(action->shortcut(), key);
    // No site yet: the title carries no file name and no mark.
    QCOMPARE(w.form->windowTitle(), SiteActions::BaseTitle + QStringLiteral("[*]"));
    QVERIFY(!w.form->isWindowModified());
    QVERIFY(!w.site().RecentSites1->isEnabled());
}

void TestSiteActions::savedSiteIsProgrammedNextDayWithoutTyping()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Lindenweg 4.qbxsite"));
    QMap<quint32, QString> written;
    QStringList rows;
    {
        SiteWindow w(dir.path());
        QVERIFY(w.started());
        QVERIFY(w.press("btnFindMAIN"));
        QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
        w.button("btnSetTestData")->click();
        w.form->tables().setButtonName(3, QStringLiteral("Flat 3, Meier"));
        w.form->session().setSiteDetails({QStringLiteral("Lindenweg 4"), {}, {}, QStringLiteral("A. Kern")});
        // Typed but unsaved: the title shows the mark.
        QVERIFY(w.form->isWindowModified());
        w.dialogs.texts << file;
        w.site().SaveSite1->trigger();
        QCOMPARE(w.dialogs.lastSave.value(1), QStringLiteral("Lindenweg 4.qbxsite"));
        QVERIFY(QFile::exists(file));
        QCOMPARE(w.form->windowTitle(),
                 QStringLiteral("Lindenweg 4.qbxsite[*] - ") + SiteActions::BaseTitle);
        QVERIFY(!w.form->isWindowModified());
        QVERIFY(w.press("btnSendSN"));
        for (quint32 serial : {74565u, 703710u})
            written.insert(serial, w.memoryOf(serial));
        rows = w.phoneRows();
        const int asked = w.dialogs.shown.size();
        // Saved and only written since: closing asks nothing.
        QVERIFY(w.form->close());
        QCOMPARE(w.dialogs.shown.size(), asked);
    }
    // Next day, on a bus whose door stations hold nothing yet.
    SiteWindow w(dir.path());
    QVERIFY(w.started());
    QCOMPARE(w.site().recentFiles(), QStringList{QFileInfo(file).absoluteFilePath()});
    w.site().RecentSites1->actions().constFirst()->trigger();
    QCOMPARE(w.phoneRows(), rows);
    QCOMPARE(w.form->tables().buttonName(3), QStringLiteral("Flat 3, Meier"));
    QCOMPARE(w.form->session().siteDetails().technician, QStringLiteral("A. Kern"));
    QVERIFY(!w.form->isWindowModified());
    QVERIFY(w.press("btnFindMAIN"));
    QCOMPARE(w.phoneRows(), rows);
    // Finding the same door stations again changes nothing worth saving.
    QVERIFY(!w.form->isWindowModified());
    QVERIFY(w.press("btnSendSN"));
    QVERIFY(w.log.lines().filter(QStringLiteral("> Done: ")).size() >= 1);
    for (quint32 serial : {74565u, 703710u})
        QCOMPARE(w.memoryOf(serial), written.value(serial));
    // Both writes took a backup beside the settings file.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("backups")))
                 .entryList({QStringLiteral("*.qbxsite")}, QDir::Files)
                 .size(),
             2);
}

void TestSiteActions::askBeforeDroppingChanges_data()
{
    QTest::addColumn<bool>("closing"); // else: opening another file
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");
    for (const bool closing : {true, false}) {
        const char *what = closing ? "close" : "open other";
        QTest::addRow("%s, yes saves", what) << closing << int(Dialogs::Answer::Yes) << true << true;
        QTest::addRow("%s, no drops", what) << closing << int(Dialogs::Answer::No) << true << false;
        QTest::addRow("%s, cancel stays", what)
            << closing << int(Dialogs::Answer::Cancel) << false << false;
    }
}

void TestSiteActions::askBeforeDroppingChanges()
{
    QFETCH(bool, closing);
    QFETCH(int, answer);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.qbxsite"));
    const QString other = dir.filePath(QStringLiteral("b.qbxsite"));
    SiteWindow w(dir.path());
    QVERIFY(w.started());
    QVERIFY(w.press("btnFindMAIN"));
    QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
    w.dialogs.texts << other;
    w.site().SaveSiteAs1->trigger();
    w.dialogs.texts << file;
    w.site().SaveSiteAs1->trigger();
    QCOMPARE(w.site().path(), QFileInfo(file).absoluteFilePath());

    w.button("btnSetTestData")->click();
    QVERIFY(w.form->isWindowModified());
    const QByteArray before = [&]() {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    w.dialogs.answers << Dialogs::Answer(answer);
    bool wentOn = false;
    if (closing) {
        wentOn = w.form->close();
    } else {
        w.dialogs.texts << other;
        w.site().OpenSite1->trigger();
        wentOn = w.site().path() == QFileInfo(other).absoluteFilePath();
    }
    QCOMPARE(w.dialogs.shown.last().buttons, Dialogs::Buttons::YesNoCancel);
    QVERIFY(w.dialogs.shown.last().text.startsWith(
        QStringLiteral("The site file a.qbxsite has unsaved changes.")));
    QCOMPARE(wentOn, goesOn);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll() != before, saved);
    if (!goesOn) {
        // Nothing was dropped: the typed rows and the mark stay.
        QVERIFY(w.form->isWindowModified());
        QVERIFY(w.form->isVisible());
    }
}

void TestSiteActions::badFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named"); // what the box must name
    QTest::addColumn<bool>("opens");    // with a warning
    QTest::newRow("not JSON") << QByteArray("{\"format\": \"qbxsite\", \"vers") << "JSON" << false;
    QTest::newRow("other format") << QByteArray("{\"format\": \"qgcparams\", \"version\": 1}")
                                  << "not a site file" << false;
    QTest::newRow("newer version") << QByteArray("{\"format\": \"qbxsite\", \"version\": 2}")
                                   << "version 2" << false;
    QTest::newRow("buttons and rows disagree")
        << QByteArray("{\"format\": \"qbxsite\", \"version\": 1, \"doorStations\": [{\"serial\": "
                      "74565, \"role\": \"MAIN\", \"order\": 1, \"series\": \"Korvel\", \"buttons\": 2, "
                      "\"active\": true}], \"phoneTable\": [{\"button\": 1, \"serial1\": 5}]}")
        << "table has 1 rows" << true;
}

void TestSiteActions::badFileChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.qbxsite"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    SiteWindow w(dir.path());
    QVERIFY(w.started());
    QVERIFY(w.press("btnFindMAIN"));
    w.button("btnSetTestData")->click();
    const QStringList rows = w.phoneRows();
    const QString title = w.form->windowTitle();

    w.dialogs.answers << Dialogs::Answer::No; // the typed rows need no saving
    w.dialogs.texts << file;
    w.site().OpenSite1->trigger();
    const Dialogs::Kind kind = w.dialogs.shown.last().kind;
    const QString text = w.dialogs.shown.last().text;
    QVERIFY2(text.contains(named, Qt::CaseInsensitive), qPrintable(text));
    QCOMPARE(kind, opens ? Dialogs::Kind::Warning : Dialogs::Kind::Error);
    QCOMPARE(w.site().path().isEmpty(), !opens);
    if (!opens) {
        QCOMPARE(w.phoneRows(), rows);
        QCOMPARE(w.form->windowTitle(), title);
        QVERIFY(w.log.lines().last().startsWith(QStringLiteral("> Site file not opened: ")));
    }
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), content);
}

void TestSiteActions::restoreFromBackupMenu()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.started());
    QVERIFY(w.press("btnFindMAIN"));
    QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
    w.button("btnSetTestData")->click();
    const QString blank = w.memoryOf(74565);
    QVERIFY(w.press("btnSendSN"));
    QVERIFY(w.memoryOf(74565) != blank);
    const QString backups = dir.filePath(QStringLiteral("backups"));
    const QStringList files = QDir(backups).entryList({QStringLiteral("*.qbxsite")}, QDir::Files);
    QCOMPARE(files.size(), 1);

    // A plain site file holds no memory: refused before anything is sent.
    const QString plain = dir.filePath(QStringLiteral("plain.qbxsite"));
    w.dialogs.texts << plain;
    w.site().SaveSiteAs1->trigger();
    w.dialogs.texts << plain;
    w.site().RestoreBackup1->trigger();
    QVERIFY(w.dialogs.shown.last().text.contains(QStringLiteral("not a backup")));
    QCOMPARE(w.memoryOf(74565).size(), blank.size());
    QVERIFY(w.form->session().idle());

    // The backup brings back what was there before the write, after a question.
    w.dialogs.texts << QDir(backups).filePath(files.first());
    w.site().RestoreBackup1->trigger();
    QCOMPARE(w.dialogs.lastOpen.value(0), backups);
    QVERIFY(w.clock.advanceUntil([&]() { return w.form->session().idle(); }, 300000));
    QVERIFY(w.dialogs.shownTexts().filter(QStringLiteral("Restore from backup of ")).size() == 1);
    QCOMPARE(w.memoryOf(74565), blank);
    QVERIFY(w.log.lines().filter(QStringLiteral("> Done: Restore")).size() == 1);
}

void TestSiteActions::reportPdfAndPrint_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("printed");
    QTest::newRow("print") << int(Dialogs::Answer::Yes) << true;
    QTest::newRow("PDF only") << int(Dialogs::Answer::No) << false;
}

void TestSiteActions::reportPdfAndPrint()
{
    QFETCH(int, answer);
    QFETCH(bool, printed);
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.started());
    QVERIFY(w.press("btnFindMAIN"));
    QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
    w.button("btnSetTestData")->click();
    w.form->tables().setButtonName(1, QStringLiteral("Flat 1, Berger"));
    QString printedText;
    w.site().setPrinter([&](QTextDocument &doc) { printedText = doc.toPlainText(); });
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    w.dialogs.texts << pdf;
    w.dialogs.answers << Dialogs::Answer(answer);
    w.site().SiteReport1->trigger();
    QCOMPARE(w.dialogs.lastSave.value(1), QStringLiteral("site report.pdf"));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    QCOMPARE(!printedText.isEmpty(), printed);
    if (printed)
        QVERIFY(printedText.contains(QStringLiteral("Flat 1, Berger")));
}

void TestSiteActions::backupSettingInDialog()
{
    QTemporaryDir dir;
    SiteWindow w(dir.path());
    QVERIFY(w.started());
    TForm3 &settings = *w.form3;
    QVERIFY(settings.cbBackupBeforeWrite->isChecked());
    QVERIFY(w.form->settings().backupBeforeWrite());
    const QString folder = dir.filePath(QStringLiteral("elsewhere"));
    settings.edBackupPath->setText(folder);
    settings.cbBackupBeforeWrite->click();
    w.dialogs.answers << Dialogs::Answer::Ok << Dialogs::Answer::No;
    settings.btnApply->click();
    QVERIFY(!w.form->settings().backupBeforeWrite());
    QCOMPARE(w.form->settings().backupFolder(), folder);
    QFile ini(w.form->settings().path());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY(text.contains("aBackupBeforeWrite=0"));
    QVERIFY(text.contains("aBackupPath="));

    // Off: a write takes no backup.
    QVERIFY(w.press("btnFindMAIN"));
    QVERIFY(SetDemoButtonCounts(w.form->tables().tblDeviceSerials()));
    w.button("btnSetTestData")->click();
    QVERIFY(w.press("btnSendSN"));
    QVERIFY(!QDir(folder).exists());
    QVERIFY(w.log.lines().filter(QStringLiteral("> Backup saved: ")).isEmpty());
}

QTEST_MAIN(TestSiteActions)
#include "tst_siteactions.moc"
