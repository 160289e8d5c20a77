// The update check from the main window: the menu item, the close refusal
// while it runs, the end of the start-up chain and the progress bar.
#include "ui/aboutbox.h"
#include "common/dialogs.h"
#include "ui/elapsedtime.h"
#include "common/engineclock.h"
#include "support/httpsserver.h"
#include "support/minisignkey.h"
#include "settings/inifile.h"
#include "ui/mainwindow.h"
#include "support/windowrig.h"
#include "common/operationlog.h"
#include "common/platformservices.h"
#include "sim/qbxsimulator.h"
#include "ui/settingsdialog.h"
#include "sim/simlink.h"
#include "update/updateconfig.h"
#include "support/fakeclock.h"
#include "support/scripteddialogs.h"
#include "support/recordingplatformservices.h"

#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QtTest>

namespace
{

const QByteArray VersionPath = "/qbxnetsoftware/Tessera/activeversion.txt";
const QByteArray ProgramPath = "/qbxnetsoftware/Tessera/Korvel.x64.exe";
const QByteArray SignaturePath = "/qbxnetsoftware/Tessera/Korvel.x64.exe.minisig";

// The window on the simulator (interface box on COM7), with its settings
// file and program folder in a temporary folder that also holds the CA.
struct Window : WindowRig {
    QTemporaryDir folder;

    Window(const QString &caFile, const QString &updateKey, bool packaged = false)
    {
        const QString ini = folder.filePath(QStringLiteral("Korvel.x64.ini"));
        IniFile settings(ini);
        settings.writeInteger(QStringLiteral("ProgSett"), QStringLiteral("aLastPortNo"), 7);
        settings.writeString(QStringLiteral("ProgSett"), QStringLiteral("aUpdateCaFile"), caFile);
        open(ini, folder.path(), {updateKey}, packaged);
    }
    QString downloaded() const { return folder.filePath(QStringLiteral("_Korvel.x64.exe")); }
    // Index of the first line from `from` on that starts with `prefix`, or -1.
    int find(const QString &prefix, int from = 0) const
    {
        for (int i = from; i < log.count(); ++i) {
            if (log.lines().at(i).startsWith(prefix))
                return i;
        }
        return -1;
    }
};

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startupChainEnds_data();
    void startupChainEnds();
    void menuCheckWhileRunning();
    void downloadWithoutLengthShowsEmptyBar();
    void packagedBuildLeavesUpdatesToThePackage();

private:
    // Serves version `version` of m_program, signed, without lengths when
    // `withoutLength`.
    bool serve(TestHttpsServer &https, const QByteArray &version, bool withoutLength = false);

    QTemporaryDir m_pkiDir;
    TestPki m_pki;
    TestSigningKey m_key;
    QByteArray m_program = QByteArray(30000, 'p');
};

void TestUpdateWindow::initTestCase()
{
    // Set but empty: no server, whatever the build configured.
    qputenv("KORVEL_UPDATE_BASE", QByteArray());
    m_pki = TestPki::make(m_pkiDir.path(), QStringLiteral("window"));
    QVERIFY2(m_pki.error.isEmpty(), qPrintable(m_pki.error));
    m_key = TestSigningKey::make(m_pkiDir.path(), QStringLiteral("release"));
    QVERIFY2(m_key.error.isEmpty(), qPrintable(m_key.error));
}

bool TestUpdateWindow::serve(TestHttpsServer &https, const QByteArray &version, bool withoutLength)
{
    if (!https.start(m_pki,
                     "Basic " + (UpdateUserName() + ':' + UpdatePassword()).toUtf8().toBase64()))
        return false;
    const QByteArray minisig = m_key.sign(m_program, "version " + QString::fromLatin1(version));
    const QByteArray versionFile = version + ";x;" + QByteArray::number(m_program.size());
    https.route(VersionPath, {200, "OK", versionFile, {}, false, withoutLength});
    https.route(SignaturePath, {200, "OK", minisig, {}, false, withoutLength});
    https.route(ProgramPath, {200, "OK", m_program, {}, false, withoutLength});
    return !minisig.isEmpty();
}

void TestUpdateWindow::cleanup()
{
    qputenv("KORVEL_UPDATE_BASE", QByteArray());
}

void TestUpdateWindow::startupChainEnds_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("launched");
    QTest::addColumn<QString>("openDialog"); // a modal dialog open while the check runs
    QTest::newRow("no new version: Scan Port") << QByteArray("2.8") << false << QString();
    QTest::newRow("new version started: window closes") << QByteArray("2.9") << true << QString();
    // The dialog would keep the old program, and its file, alive.
    QTest::newRow("new version, settings dialog open: both close")
        << QByteArray("2.9") << true << QStringLiteral("Settings1");
    QTest::newRow("new version, About box open: both close")
        << QByteArray("2.9") << true << QStringLiteral("About1");
}

void TestUpdateWindow::startupChainEnds()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, launched);
    QFETCH(QString, openDialog);
    TestHttpsServer https;
    QVERIFY(serve(https, version));
    qputenv("KORVEL_UPDATE_BASE", https.base().toUtf8());

    Window w(m_pki.caFile, m_key.publicKey);
    TForm4 about(w.form.get());
    w.form->setDialogs(w.form3.get(), nullptr, &about);
    // Opened from the menu as the chain starts; exec() returns once it is closed.
    bool dialogShown = false;
    bool dialogReturned = false;
    if (!openDialog.isEmpty()) {
        QTimer::singleShot(0, w.form.get(), [&]() {
            dialogShown = true;
            w.form->findChild<QAction *>(openDialog)->trigger();
            dialogReturned = true;
        });
    }
    // Closes what the chain left open, so that a failure cannot hang the test.
    bool leftOpen = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&]() {
        if (w.form->StartupChain)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            leftOpen = true;
            dialog->done(QDialog::Rejected);
        }
    });
    guard.start(20);
    w.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->StartupChain && dialogReturned == dialogShown, 30000);
    QVERIFY(!leftOpen);
    QCOMPARE(dialogShown, !openDialog.isEmpty());
    QVERIFY(!w.form3->isVisible());
    QVERIFY(!about.isVisible());
    QVERIFY(!w.form->DownloadRunning);
    const QString th = QStringLiteral("[th%1]").arg(w.form->DownloadThreadId);
    const int begin = w.find(QStringLiteral("> Downloading files. ") + th);
    QVERIFY(begin >= 0);
    const int end = w.find(QStringLiteral("> Download completed. ") + th, begin);
    QVERIFY(end > begin);
    QVERIFY(!w.form->TimeElapsed->isRunning());
    QCOMPARE(w.form->NewVersionLaunched, launched);
    const int scan = w.find(QStringLiteral("> Searching Interface on COM7"));
    if (launched) {
        QVERIFY(w.find(QStringLiteral("> New version saved in:"), begin) < end);
        QCOMPARE(w.platform.calls, QStringList{"start " + w.downloaded() + " 1"});
        QVERIFY(!w.form->isVisible());
        QCOMPARE(scan, -1);
    } else {
        QCOMPARE(w.log.lines().at(end - 1), QStringLiteral("> No new version found."));
        QVERIFY(w.platform.calls.isEmpty());
        QVERIFY(w.form->isVisible());
        // Scan Port is pressed right after the check's end.
        QCOMPARE(scan, end + 2);
        QCOMPARE(w.log.lines().at(end + 1), QStringLiteral("Port COM7 is opened"));
    }
}

void TestUpdateWindow::menuCheckWhileRunning()
{
    TestHttpsServer https;
    QVERIFY(serve(https, "2.9"));

    // The chain's own check finds no server and ends with the scan.
    Window w(m_pki.caFile, m_key.publicKey);
    w.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->StartupChain, 30000);
    QVERIFY(w.log.contains(QStringLiteral("> Net connection failed.")));
    // A left-over of an earlier check goes when the next one starts.
    QFile leftOver(w.downloaded());
    QVERIFY(leftOver.open(QIODevice::WriteOnly));
    leftOver.write("stale");
    leftOver.close();

    qputenv("KORVEL_UPDATE_BASE", https.base().toUtf8());
    https.hold();
    const int before = w.log.count();
    w.form->Checkfornewversion1->trigger();
    QVERIFY(w.form->DownloadRunning);
    QVERIFY(!QFile::exists(w.downloaded()));
    QTRY_COMPARE_WITH_TIMEOUT(https.heldCount(), 1, 30000);
    QVERIFY(w.form->TimeElapsed->isRunning());
    const QString th = QStringLiteral("[th%1]").arg(w.form->DownloadThreadId);
    QCOMPARE(w.log.lines().mid(before),
             (QStringList{"> Downloading files. " + th, "> Checking version..."}));

    // A second check does nothing; closing is refused and names the thread.
    w.form->Checkfornewversion1->trigger();
    QCOMPARE(w.log.count(), before + 2);
    QVERIFY(!w.form->close());
    QCOMPARE(w.log.lastLine(), "> Operation running! " + th);
    QVERIFY(w.form->isVisible());

    https.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->DownloadRunning, 30000);
    QCOMPARE(w.log.lines().mid(before + 3),
             (QStringList{"> New version 2.9 found.", "> Downloading. Please wait...",
                          "> New version saved in:",
                          QDir::toNativeSeparators(w.folder.path()) + QDir::separator(),
                          "> Download completed. " + th}));
    QCOMPARE(https.requests, (QList<QByteArray>{VersionPath, SignaturePath, ProgramPath}));
    QCOMPARE(w.platform.calls, QStringList{"start " + w.downloaded() + " 1"});
    // From the menu the program stays open, and no scan follows.
    QVERIFY(w.form->isVisible());
    QVERIFY(w.form->NewVersionLaunched);
    QCOMPARE(w.form->PB->maximum(), m_program.size());
    QCOMPARE(w.form->PB->value(), 0);
    QVERIFY(w.form->close());
}

void TestUpdateWindow::downloadWithoutLengthShowsEmptyBar()
{
    TestHttpsServer https;
    QVERIFY(serve(https, "2.9", true));
    Window w(m_pki.caFile, m_key.publicKey);
    w.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->StartupChain, 30000);

    // Qt animates a bar whose minimum and maximum are both 0 without end.
    QProgressBar *bar = w.form->PB;
    bool busy = false;
    bool filled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        busy = busy || (bar->minimum() == 0 && bar->maximum() == 0);
        filled = filled || bar->value() > bar->minimum();
    });
    watch.start(1);
    qputenv("KORVEL_UPDATE_BASE", https.base().toUtf8());
    w.form->Checkfornewversion1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->DownloadRunning, 30000);
    watch.stop();
    QVERIFY(w.log.contains(QStringLiteral("> New version saved in:")));
    QVERIFY(!busy);
    QVERIFY(!filled);
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), bar->minimum());
}

void TestUpdateWindow::packagedBuildLeavesUpdatesToThePackage()
{
    // A newer, properly signed version is on offer: only the package
    // manager may replace a packaged program.
    TestHttpsServer https;
    QVERIFY(serve(https, "2.9"));
    qputenv("KORVEL_UPDATE_BASE", https.base().toUtf8());
    Window w(m_pki.caFile, m_key.publicKey, true);
    w.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->StartupChain, 30000);
    const int said = w.find(QStringLiteral("> Updates come with the package."));
    QVERIFY(said >= 0);
    // The start-up chain goes on to Scan Port.
    QVERIFY(w.find(QStringLiteral("> Searching Interface on COM7"), said) > said);
    QCOMPARE(w.find(QStringLiteral("> Downloading files.")), -1);

    w.form->Checkfornewversion1->trigger();
    QCOMPARE(w.log.lines().filter(QStringLiteral("> Updates come with the package.")).size(), 2);
    QTest::qWait(200);
    QVERIFY(https.requests.isEmpty());
    QVERIFY(w.platform.calls.isEmpty());
    QVERIFY(!QFile::exists(w.downloaded()));
    QVERIFY(w.form->isVisible());
}

QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
