// The update check against an HTTPS server on the loopback interface.
#include "update/downloadthread.h"
#include "support/httpsserver.h"
#include "support/minisignkey.h"
#include "settings/inifile.h"
#include "common/platformservices.h"
#include "update/selfreplace.h"
#include "update/updateconfig.h"
#include "update/versionfile.h"
#include "support/recordingplatformservices.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QtTest>

namespace
{

const QByteArray VersionPath = "/qbxnetsoftware/Tessera/activeversion.txt";
const QByteArray ProgramPath = "/qbxnetsoftware/Tessera/Korvel.x64.exe";
const QByteArray SignaturePath = "/qbxnetsoftware/Tessera/Korvel.x64.exe.minisig";
const QString Refused = QStringLiteral("> Wrong signature. The update is refused.");

QByteArray BasicAuth()
{
    return "Basic " + (UpdateUserName() + ':' + UpdatePassword()).toUtf8().toBase64();
}

// What the worker handed over, in order: "log:...", "max:n", "pos:n".
struct HandOvers {
    QStringList events;
    QStringList lines() const
    {
        QStringList result;
        for (const QString &e : events) {
            if (e.startsWith(QLatin1String("log:")))
                result << e.mid(4);
        }
        return result;
    }
};

enum class Server {
    Normal,
    RedirectVersion,
    Unauthorized,
    ProgramMissing,
    ClosesConnection,
    UnknownCa,
    SystemStoreOnly
};

// The .minisig beside the program file on the server.
enum class Signature {
    Prehashed,       // "ED" by the trusted key, "version 2.9"
    Legacy,          // "Ed" by the trusted key
    UnknownKey,      // made by a key the program does not trust
    OtherFile,       // the trusted key signed another program file
    Missing,         // no .minisig on the server
    OtherVersion,    // "version 3.0"
    TamperedComment, // signed "version 3.0", comment line edited to "version 2.9"
    SecondKey,       // two trusted keys, the second signs
    NoKeys,          // a build without keys
    NotASignature,
};

// A test program file, different for each `variant`.
QByteArray programFile(int size, int variant = 0)
{
    QByteArray program(size, Qt::Uninitialized);
    for (int i = 0; i < program.size(); ++i)
        program[i] = char(i * 7 + i / 251 + variant);
    return program;
}

} // namespace
Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(Signature)

class TestUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void getField_data();
    void getField();
    void compareVersions_data();
    void compareVersions();
    void check_data();
    void check();
    void versionsPartByPart_data();
    void versionsPartByPart();
    void unreachableHostSendsNoRequest();
    void progressHandOversInOrder_data();
    void progressHandOversInOrder();
    void credentialsNotPlainInProgram();

private:
    // One check against `https` with the CA file from the settings file in
    // `folder`; returns once the thread ended.
    bool runCheck(const QString &base, const QString &folder, HandOvers &out,
                  RecordingPlatformServices &platform, const QStringList &keys,
                  quint64 *threadId = nullptr, const QString &running = ProgramVersion);

    // What a check did in a program folder holding Korvel.x64.exe: its log
    // lines after "> Downloading files. [th...]" (the folder as "%folder"),
    // and whether it left exactly `program` as a started "_Korvel.x64.exe"
    // and nothing else, or left the folder as it was and started nothing.
    struct Outcome {
        QStringList lines;
        bool started = false;
    };
    void checkIn(TestHttpsServer &https, const QStringList &keys, const QString &running,
                 const QByteArray &program, bool useCa, Outcome &outcome);

    QTemporaryDir m_keyDir;
    TestPki m_trusted;
    TestPki m_unknown;
    TestSigningKey m_key;       // the build's key
    TestSigningKey m_secondKey; // rolled in beside it
    TestSigningKey m_otherKey;  // trusted by nobody
};

void TestUpdate::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    m_trusted = TestPki::make(m_keyDir.path(), QStringLiteral("trusted"));
    QVERIFY2(m_trusted.error.isEmpty(), qPrintable(m_trusted.error));
    m_unknown = TestPki::make(m_keyDir.path(), QStringLiteral("unknown"));
    QVERIFY2(m_unknown.error.isEmpty(), qPrintable(m_unknown.error));
    for (auto [key, name] : {std::pair{&m_key, "release"}, std::pair{&m_secondKey, "next"},
                             std::pair{&m_otherKey, "other"}}) {
        *key = TestSigningKey::make(m_keyDir.path(), QLatin1String(name));
        QVERIFY2(key->error.isEmpty(), qPrintable(key->error));
    }
}

void TestUpdate::getField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("field");
    QTest::newRow("a;b 1") << "a;b"
                           << ";" << 1 << "a";
    QTest::newRow("a;b 2") << "a;b"
                           << ";" << 2 << "b";
    QTest::newRow("a;b 3") << "a;b"
                           << ";" << 3 << "";
    QTest::newRow("a; 2") << "a;"
                          << ";" << 2 << "";
    QTest::newRow("a 1") << "a"
                         << ";" << 1 << "a";
    QTest::newRow("empty") << ""
                           << ";" << 1 << "";
    QTest::newRow("last runs to the end") << "2.9;x;12\r\n"
                                          << ";" << 3 << "12\r\n";
    QTest::newRow("middle field") << "a;b;c"
                                  << ";" << 2 << "b";
    QTest::newRow("empty middle") << "a;;c"
                                  << ";" << 2 << "";
    QTest::newRow("long delimiter") << "a||b||c"
                                    << "||" << 3 << "c";
    QTest::newRow("n 255 beyond") << "a;b"
                                  << ";" << 255 << "";
}

void TestUpdate::getField()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(int, n);
    QFETCH(QString, field);
    QCOMPARE(GetField(text, delimiter, n), field);
}

void TestUpdate::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // a against b; 2: not a version
    auto row = [](const char *name, const char *a, const char *b, int order) {
        QTest::newRow(name) << QString::fromUtf8(a) << QString::fromUtf8(b) << order;
    };
    row("2.10 after 2.9", "2.10", "2.9", 1);
    row("3.0 after 2.10", "3.0", "2.10", 1);
    row("2.8.1 after 2.8", "2.8.1", "2.8", 1);
    row("2.8 before 2.8.1", "2.8", "2.8.1", -1);
    row("2.9 before 2.10", "2.9", "2.10", -1);
    row("same", "2.8", "2.8", 0);
    row("a missing part is 0", "2.8.0", "2.8", 0);
    row("leading zeros", "2.08", "2.8", 0);
    row("parts longer than any integer", "2.100000000000000000000", "2.99999999999999999999", 1);
    row("letters", "2.x", "2.8", 2);
    row("empty part", "2..8", "2.8", 2);
    row("trailing full stop", "2.", "2.8", 2);
    row("sign", "-3.0", "2.8", 2);
    row("blank", " 2.9", "2.8", 2);
    row("line end", "2.9\r\n", "2.8", 2);
    row("empty", "", "2.8", 2);
    row("other digits", "٣.0", "2.8", 2);
}

void TestUpdate::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QString error;
    const std::optional<int> result = CompareVersions(a, b, &error);
    if (order == 2) {
        QVERIFY(!result);
        QCOMPARE(error, QStringLiteral("'%1' is not a valid version").arg(a));
        return;
    }
    QCOMPARE(result, std::optional<int>(order));
    QCOMPARE(CompareVersions(b, a, nullptr), std::optional<int>(-order));
}

bool TestUpdate::runCheck(const QString &base, const QString &folder, HandOvers &out,
                          RecordingPlatformServices &platform, const QStringList &keys,
                          quint64 *threadId, const QString &running)
{
    qputenv("KORVEL_UPDATE_BASE", base.toUtf8());
    UpdateSettings settings = CurrentUpdateSettings(
        QDir(folder).filePath(QStringLiteral("Korvel.x64.ini")), folder, keys);
    settings.runningVersion = running;
    qputenv("KORVEL_UPDATE_BASE", QByteArray());
    TMyDownloadThread thread(
        settings, platform, this,
        [&out](const QString &line) { out.events << QStringLiteral("log:") + line; },
        [&out](qint64 v) { out.events << QStringLiteral("max:%1").arg(v); },
        [&out](qint64 v) { out.events << QStringLiteral("pos:%1").arg(v); });
    thread.startWithId();
    if (threadId)
        *threadId = thread.osThreadId();
    // The hand-overs need this thread's event loop, so wait while spinning it.
    const QDeadlineTimer deadline(60000);
    while (!thread.isFinished() && !deadline.hasExpired())
        QTest::qWait(10);
    return thread.wait(deadline);
}

void TestUpdate::checkIn(TestHttpsServer &https, const QStringList &keys, const QString &running,
                         const QByteArray &program, bool useCa, Outcome &outcome)
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The CA file is named relative to the program folder.
    QVERIFY(QFile::copy(m_trusted.caFile, folder.filePath(QStringLiteral("update-ca.pem"))));
    if (useCa) {
        QVERIFY(IniFile(folder.filePath(QStringLiteral("Korvel.x64.ini")))
                    .writeString(QStringLiteral("ProgSett"), QStringLiteral("aUpdateCaFile"),
                                 QStringLiteral("update-ca.pem")));
    }
    // The running program's file is never touched by a check.
    QFile old(folder.filePath(ProgramFileName));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old program");
    old.close();
    QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);

    HandOvers out;
    RecordingPlatformServices platform;
    quint64 threadId = 0;
    QVERIFY(runCheck(https.base(), folder.path(), out, platform, keys, &threadId, running));

    QStringList lines = out.lines();
    QCOMPARE(lines.value(0), QStringLiteral("> Downloading files. [th%1]").arg(threadId));
    lines.removeFirst();
    lines.replaceInStrings(QDir::toNativeSeparators(folder.path()) + QDir::separator(),
                           QStringLiteral("%folder"));
    outcome.lines = lines;

    const QString downloaded = folder.filePath(QStringLiteral("_Korvel.x64.exe"));
    QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    outcome.started = !platform.calls.isEmpty();
    if (outcome.started) {
        QCOMPARE(platform.calls, QStringList{QStringLiteral("start %1 1").arg(downloaded)});
        QFile file(downloaded);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), program);
        QVERIFY(QFileInfo(downloaded).isExecutable());
        filesBefore << QStringLiteral("_Korvel.x64.exe");
    }
    // Otherwise nothing is left behind: no "_" file, no temporary file.
    filesBefore.sort();
    files.sort();
    QCOMPARE(files, filesBefore);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old program"));
}

void TestUpdate::check_data()
{
    QTest::addColumn<Server>("server");
    QTest::addColumn<QByteArray>("versionFile"); // %size and %sha stand for the served file's
    QTest::addColumn<Signature>("signature");
    QTest::addColumn<QStringList>("lines");          // after "> Downloading files. [th...]"
    QTest::addColumn<QList<QByteArray>>("requests"); // {"*"}: not compared
    QTest::addColumn<bool>("started");

    const QStringList found = {"> Checking version...", "> New version 2.9 found.",
                               "> Downloading. Please wait..."};
    const QStringList saved = {"> New version saved in:", "%folder"};
    const QList<QByteArray> all = {VersionPath, SignaturePath, ProgramPath};
    const QList<QByteArray> noProgram = {VersionPath, SignaturePath};
    const QList<QByteArray> versionOnly = {VersionPath};
    const QByteArray sized = "2.9;x;%size;%sha";

    QTest::newRow("2.9, exact size") << Server::Normal << QByteArray("2.9;whatever;%size")
                                     << Signature::Prehashed << found + saved << all << true;
    QTest::newRow("2.8 is not newer")
        << Server::Normal << QByteArray("2.8;x;%size") << Signature::Prehashed
        << QStringList{"> Checking version...", "> No new version found."} << versionOnly << false;
    QTest::newRow("two fields: no size")
        << Server::Normal << QByteArray("2.9;x") << Signature::Prehashed
        << found + QStringList{"> Wrong size. Please, try again"} << all << false;
    QTest::newRow("size followed by a line break")
        << Server::Normal << QByteArray("2.9;x;%size\r\n") << Signature::Prehashed
        << found + QStringList{"> Wrong size. Please, try again"} << all << false;
    QTest::newRow("size one off") << Server::Normal << QByteArray("2.9;x;1%size")
                                  << Signature::Prehashed
                                  << found + QStringList{"> Wrong size. Please, try again"} << all
                                  << false;
    QTest::newRow("SHA-256 matches") << Server::Normal << QByteArray("2.9;x;%size;%sha\r\n")
                                     << Signature::Prehashed << found + saved << all << true;
    QTest::newRow("SHA-256 differs")
        << Server::Normal << QByteArray("2.9;x;%size;" + QByteArray(64, 'a'))
        << Signature::Prehashed << found + QStringList{"> Wrong checksum. Please, try again"} << all
        << false;

    // Signatures: only a file signed by a trusted key for the offered
    // version is started, whatever size and checksum the server names.
    QTest::newRow("signature ED (prehashed)")
        << Server::Normal << sized << Signature::Prehashed << found + saved << all << true;
    QTest::newRow("signature Ed (legacy)")
        << Server::Normal << sized << Signature::Legacy << found + saved << all << true;
    QTest::newRow("two keys, the second signs")
        << Server::Normal << sized << Signature::SecondKey << found + saved << all << true;
    QTest::newRow("signed by an unknown key") << Server::Normal << sized << Signature::UnknownKey
                                              << found + QStringList{Refused} << noProgram << false;
    QTest::newRow("another file, its size and SHA-256 in the version file")
        << Server::Normal << sized << Signature::OtherFile << found + QStringList{Refused} << all
        << false;
    QTest::newRow("no .minisig") << Server::Normal << sized << Signature::Missing
                                 << found +
                                        QStringList{"> IError protocol: Not Found; HTTP code: 404",
                                                    Refused}
                                 << noProgram << false;
    QTest::newRow("trusted comment names another version")
        << Server::Normal << sized << Signature::OtherVersion << found + QStringList{Refused}
        << noProgram << false;
    QTest::newRow("trusted comment changed")
        << Server::Normal << sized << Signature::TamperedComment << found + QStringList{Refused}
        << noProgram << false;
    QTest::newRow("not a signature file") << Server::Normal << sized << Signature::NotASignature
                                          << found + QStringList{Refused} << noProgram << false;
    QTest::newRow("a build without keys")
        << Server::Normal << sized << Signature::NoKeys
        << QStringList{"> This build has no update key; updates are refused."}
        << QList<QByteArray>{} << false;

    QTest::newRow("redirect followed")
        << Server::RedirectVersion << QByteArray("2.9;x;%size") << Signature::Prehashed
        << found + saved << QList<QByteArray>{VersionPath, "/moved.txt", SignaturePath, ProgramPath}
        << true;
    QTest::newRow("401") << Server::Unauthorized << QByteArray("2.9;x;%size")
                         << Signature::Prehashed
                         << QStringList{"> Checking version...",
                                        "> IError protocol: Unauthorized; HTTP code: 401",
                                        "> No new version found."}
                         << versionOnly << false;
    QTest::newRow("program file missing")
        << Server::ProgramMissing << QByteArray("2.9;x;%size") << Signature::Prehashed
        << found + QStringList{"> IError protocol: Not Found; HTTP code: 404"} << all << false;
    QTest::newRow("server closes the connection")
        << Server::ClosesConnection << QByteArray("2.9;x;%size") << Signature::Prehashed
        << QStringList{"> Checking version...", "> IError: connection was closed gracefully!",
                       "> No new version found."}
        << QList<QByteArray>{"*"} << false;
    QTest::newRow("certificate from an unknown CA")
        << Server::UnknownCa << QByteArray("2.9;x;%size") << Signature::Prehashed
        << QStringList{"> Checking version...", "General IError: *", "> No new version found."}
        << QList<QByteArray>{} << false;
    QTest::newRow("test CA not in the system store")
        << Server::SystemStoreOnly << QByteArray("2.9;x;%size") << Signature::Prehashed
        << QStringList{"> Checking version...", "General IError: *", "> No new version found."}
        << QList<QByteArray>{} << false;
}

void TestUpdate::check()
{
    QFETCH(Server, server);
    QFETCH(QByteArray, versionFile);
    QFETCH(Signature, signature);
    QFETCH(QStringList, lines);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(bool, started);

    const QByteArray program = programFile(50000);
    versionFile.replace("%size", QByteArray::number(program.size()));
    versionFile.replace(
        "%sha", QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toUpper());

    const QString comment = QStringLiteral("version 2.9");
    QStringList keys{m_key.publicKey};
    QByteArray minisig;
    QString failure;
    switch (signature) {
    case Signature::Prehashed:
    case Signature::NoKeys:
        minisig = m_key.sign(program, comment, false, &failure);
        if (signature == Signature::NoKeys)
            keys.clear();
        break;
    case Signature::Legacy:
        minisig = m_key.sign(program, comment, true, &failure);
        break;
    case Signature::UnknownKey:
        minisig = m_otherKey.sign(program, comment, false, &failure);
        break;
    case Signature::OtherFile:
        minisig = m_key.sign(programFile(50000, 1), comment, false, &failure);
        break;
    case Signature::Missing:
        break;
    case Signature::OtherVersion:
        minisig = m_key.sign(program, QStringLiteral("version 3.0"), false, &failure);
        break;
    case Signature::TamperedComment:
        minisig = m_key.sign(program, QStringLiteral("version 3.0"), false, &failure)
                      .replace("trusted comment: version 3.0", "trusted comment: version 2.9");
        break;
    case Signature::SecondKey:
        keys << m_secondKey.publicKey;
        minisig = m_secondKey.sign(program, comment, false, &failure);
        break;
    case Signature::NotASignature:
        minisig = "2.9;x;" + QByteArray::number(program.size());
        break;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    TestHttpsServer https;
    QVERIFY(https.start(server == Server::UnknownCa ? m_unknown : m_trusted,
                        server == Server::Unauthorized ? QByteArray("Basic wrong") : BasicAuth()));
    if (server == Server::RedirectVersion) {
        https.route(VersionPath, {302, "Found", {}, "/moved.txt", false});
        https.route("/moved.txt", {200, "OK", versionFile, {}, false});
    } else {
        https.route(VersionPath, {200, "OK", versionFile, {}, server == Server::ClosesConnection});
    }
    if (signature != Signature::Missing)
        https.route(SignaturePath, {200, "OK", minisig, {}, false});
    if (server != Server::ProgramMissing)
        https.route(ProgramPath, {200, "OK", program, {}, false});

    Outcome outcome;
    checkIn(https, keys, ProgramVersion, program, server != Server::SystemStoreOnly, outcome);
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < qMin(outcome.lines.size(), lines.size()); ++i) {
        if (lines.at(i).endsWith(QLatin1Char('*')) &&
            outcome.lines.at(i).startsWith(lines.at(i).chopped(1)))
            outcome.lines[i] = lines.at(i);
    }
    QCOMPARE(outcome.lines, lines);
    if (requests != QList<QByteArray>{"*"})
        QCOMPARE(https.requests, requests);
    QCOMPARE(https.unauthorized, server == Server::Unauthorized ? 1 : 0);
    QCOMPARE(outcome.started, started);
}

void TestUpdate::versionsPartByPart_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QStringList>("lines"); // after "> Checking version..."
    const QStringList saved = {"> Downloading. Please wait...",
                               "> New version saved in:", "%folder"};
    // The program runs 2.9.
    QTest::newRow("2.10 is newer") << "2.10" << QStringList{"> New version 2.10 found."} + saved;
    QTest::newRow("3.0 is newer") << "3.0" << QStringList{"> New version 3.0 found."} + saved;
    QTest::newRow("2.9.1 is newer") << "2.9.1" << QStringList{"> New version 2.9.1 found."} + saved;
    QTest::newRow("2.8.1 is older") << "2.8.1" << QStringList{"> No new version found."};
    QTest::newRow("2.8 is older") << "2.8" << QStringList{"> No new version found."};
    QTest::newRow("2.9 is the running version") << "2.9" << QStringList{"> No new version found."};
    QTest::newRow("2.x is no version")
        << "2.x" << QStringList{"> Error: '2.x' is not a valid version", "> No new version found."};
}

void TestUpdate::versionsPartByPart()
{
    QFETCH(QString, offered);
    QFETCH(QStringList, lines);
    const QByteArray program = programFile(20000);
    // Properly signed, each for its own version: only the version decides.
    QString failure;
    const QByteArray minisig =
        m_key.sign(program, QStringLiteral("version ") + offered, false, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    TestHttpsServer https;
    QVERIFY(https.start(m_trusted, BasicAuth()));
    https.route(
        VersionPath,
        {200, "OK", offered.toUtf8() + ";x;" + QByteArray::number(program.size()), {}, false});
    https.route(SignaturePath, {200, "OK", minisig, {}, false});
    https.route(ProgramPath, {200, "OK", program, {}, false});

    Outcome outcome;
    checkIn(https, {m_key.publicKey}, QStringLiteral("2.9"), program, true, outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.lines, QStringList{"> Checking version..."} + lines);
    QCOMPARE(outcome.started, lines.contains(QStringLiteral("%folder")));
    QCOMPARE(https.requests.size(), outcome.started ? 3 : 1);
}

void TestUpdate::unreachableHostSendsNoRequest()
{
    // A port on the loopback interface that nobody listens on.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    QTemporaryDir folder;
    HandOvers out;
    RecordingPlatformServices platform;
    quint64 threadId = 0;
    QVERIFY(runCheck(QStringLiteral("https://127.0.0.1:%1").arg(port), folder.path(), out, platform,
                     {m_key.publicKey}, &threadId));
    QCOMPARE(out.events,
             (QStringList{QStringLiteral("log:> Downloading files. [th%1]").arg(threadId),
                          QStringLiteral("log:> Net connection failed.")}));
    QVERIFY(platform.calls.isEmpty());
    QVERIFY(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // No server configured at all: the same, without any attempt, after a
    // line that says why.
    HandOvers none;
    QVERIFY(runCheck(QString(), folder.path(), none, platform, {m_key.publicKey}));
    QCOMPARE(none.lines().value(0),
             QStringLiteral("> No update server is configured for this build."));
    QVERIFY(none.lines().value(1).startsWith(QStringLiteral("> Downloading files. [th")));
    QCOMPARE(none.lines().value(2), QStringLiteral("> Net connection failed."));
    QCOMPARE(none.lines().size(), 3);
}

void TestUpdate::progressHandOversInOrder_data()
{
    QTest::addColumn<bool>("withoutLength");
    QTest::newRow("answers with their length") << false;
    // The total is then unknown: handed over as 0, which the window shows
    // as an empty bar.
    QTest::newRow("answers without a length") << true;
}

void TestUpdate::progressHandOversInOrder()
{
    QFETCH(bool, withoutLength);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(m_trusted.caFile, folder.filePath(QStringLiteral("ca.pem"))));
    QVERIFY(IniFile(folder.filePath(QStringLiteral("Korvel.x64.ini")))
                .writeString(QStringLiteral("ProgSett"), QStringLiteral("aUpdateCaFile"),
                             folder.filePath(QStringLiteral("ca.pem"))));
    const QByteArray program(400000, 'k');
    const QByteArray versionFile = "2.9;x;" + QByteArray::number(program.size());
    const QByteArray minisig = m_key.sign(program, QStringLiteral("version 2.9"));
    TestHttpsServer https;
    QVERIFY(https.start(m_trusted, BasicAuth()));
    https.route(VersionPath, {200, "OK", versionFile, {}, false, withoutLength});
    https.route(SignaturePath, {200, "OK", minisig, {}, false, withoutLength});
    https.route(ProgramPath, {200, "OK", program, {}, false, withoutLength});

    HandOvers out;
    RecordingPlatformServices platform;
    QVERIFY(runCheck(https.base(), folder.path(), out, platform, {m_key.publicKey}));

    // Each request: its total first, then the bytes so far, rising, up to
    // the size, then 0 when it ends; the log lines around it stay in place.
    auto request = [&out, withoutLength](int &i, qint64 size) {
        QCOMPARE(out.events.value(i++), QStringLiteral("max:%1").arg(withoutLength ? 0 : size));
        qint64 last = -1;
        while (out.events.value(i).startsWith(QLatin1String("pos:")) &&
               out.events.value(i) != QLatin1String("pos:0")) {
            const qint64 position = out.events.value(i++).mid(4).toLongLong();
            QVERIFY(position >= last);
            last = position;
        }
        QCOMPARE(last, size);
        QCOMPARE(out.events.value(i++), QStringLiteral("pos:0"));
    };
    int i = int(out.events.indexOf(QStringLiteral("log:> Checking version..."))) + 1;
    QVERIFY(i > 0);
    request(i, versionFile.size());
    QCOMPARE(out.events.value(i++), QStringLiteral("log:> New version 2.9 found."));
    QCOMPARE(out.events.value(i++), QStringLiteral("log:> Downloading. Please wait..."));
    request(i, minisig.size());
    request(i, program.size());
    QCOMPARE(out.events.value(i), QStringLiteral("log:> New version saved in:"));
    QCOMPARE(platform.calls.size(), 1);
}

void TestUpdate::credentialsNotPlainInProgram()
{
    // The built program holds the server's credentials only scrambled.
    QFile exe(QStringLiteral(KORVEL_EXE));
    QVERIFY(exe.open(QIODevice::ReadOnly));
    const QByteArray binary = exe.readAll();
    const QByteArray password = UpdatePassword().toUtf8();
    QVERIFY(password.size() >= 4);
    QVERIFY(!binary.contains(password));
    const QByteArray pair = (UpdateUserName() + ':' + UpdatePassword()).toUtf8();
    QVERIFY(!binary.contains(pair.toBase64()));
    qputenv("KORVEL_UPDATE_BASE", QByteArray());
    qunsetenv("KORVEL_UPDATE_BASE");
    const QByteArray base = UpdateBaseAddress().toUtf8();
    QVERIFY(base.isEmpty() || !binary.contains(base));
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
