/*
 * Tests the site file format end to end: it builds one sample installation, turns it into JSON,
 * reads it back, loads it into the window's tables and takes it out again, and expects the same
 * JSON. A data-driven test corrupts single fields of the good file with withValue and checks that
 * each one is refused with a matching message and leaves the target untouched. Other tests cover a
 * button count mismatch that opens with a warning, failed saves, backup file names, and the HTML,
 * text and PDF report built from the same sample.
 */
#include "site/sitefile.h"
#include "site/sitereport.h"
#include "support/tablefixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace
{

// A MAIN of 4 buttons, an inactive EXT and an active EXT of 16: what a
// technician leaves at the end of a visit.
SiteFile sampleSite()
{
    SiteFile s;
    s.site = {QStringLiteral("Lindenhof 3"), QStringLiteral("Lindenstraße 3\n8000 Zürich"),
              QStringLiteral("Key at the caretaker's"), QStringLiteral("A. Muster")};
    s.boxModel = QStringLiteral("KDI3310");
    s.boxSerial = QStringLiteral("70000");
    SiteDoorStation main;
    main.serial = 703710;
    main.series = QStringLiteral("Pentry");
    main.buttons = 4;
    main.reportedType = QStringLiteral("A06");
    main.reportedVersion = QStringLiteral("A51");
    main.memory = {{0x8400, QStringLiteral("0540778000010200")},
                   {0x8408, QStringLiteral("000003E9000003EA00000000000000000000000000000000"
                                           "0000000000000000")}};
    SiteDoorStation spare;
    spare.serial = 703799;
    spare.deviceType = 1;
    spare.order = 2;
    spare.series = QStringLiteral("Korvel");
    spare.active = false;
    SiteDoorStation ext;
    ext.serial = 703712;
    ext.deviceType = 1;
    ext.order = 1;
    ext.series = QStringLiteral("Korvel");
    ext.buttons = 16;
    // The list is already in table order, MAIN first, then the EXT with order 1, then the inactive
    // one with order 2, so index 1 in the path-based tests below is the active EXT.
    s.doorStations = {main, ext, spare};
    // One phone row per button, 4 on the MAIN plus 16 on the EXT; button b rings 1000+b and, only
    // when b is odd, also 2000+b, so button 20 has no second serial.
    for (qint32 button = 1; button <= 20; ++button)
        s.phones.append({button, 1000 + button, button % 2 ? std::optional<qint32>(2000 + button)
                                                           : std::nullopt});
    s.buttonNames = {{1, QStringLiteral("Caretaker")}, {2, QStringLiteral("Müller & Söhne")},
                     {20, QStringLiteral("Flat 4.2")}};
    s.paramBlock = QStringLiteral("0540778000010200");
    s.lastVerify = QStringLiteral("> Done: Send serials, 20 buttons on 2 door stations written "
                                  "and verified.");
    s.lastVerifyTime = QDateTime(QDate(2026, 12, 1), QTime(14, 30));
    return s;
}

// Returns the JSON with one value replaced at a dotted path; a path segment on an array is read
// with toInt, so a non-numeric segment there counts as index 0.
QByteArray withValue(const QByteArray &json, const QString &path, const QJsonValue &value)
{
    // "doorStations.0.serial": objects by key, lists by index.
    QJsonObject root = QJsonDocument::fromJson(json).object();
    const QStringList keys = path.split(QLatin1Char('.'));
    // QJsonObject and QJsonArray are values, so each level is copied, changed and handed back up
    // to its parent; std::function lets the lambda call itself through the reference capture.
    std::function<QJsonValue(const QJsonValue &, int)> set = [&](const QJsonValue &node,
                                                                int depth) -> QJsonValue {
        // Past the last segment the old node is dropped and the new value takes its place,
        // whatever its type.
        if (depth == keys.size())
            return value;
        const QString &key = keys.at(depth);
        if (node.isArray()) {
            QJsonArray a = node.toArray();
            a[key.toInt()] = set(a.at(key.toInt()), depth + 1);
            return a;
        }
        QJsonObject o = node.toObject();
        o[key] = set(o.value(key), depth + 1);
        return o;
    };
    root = set(root, 0).toObject();
    return QJsonDocument(root).toJson();
}

} // namespace

// Each private slot runs once under QTest; the _data slots feed rows to the slot of the same name.
class TestSiteFile : public QObject
{
    Q_OBJECT
private slots:
    void roundTripThroughTables();
    void refused_data();
    void refused();
    void countsDisagreeOpensWithWarning();
    void savingToUnwritablePlaceFails();
    void backupNames_data();
    void backupNames();
    void reportShowsTheInstallation();
    void reportPdf();
};

void TestSiteFile::roundTripThroughTables()
{
    const SiteFile original = sampleSite();
    SiteFile parsed;
    QStringList warnings;
    QString error;
    // The parse must succeed on the writer's own output with no warnings, since 20 active buttons
    // match 20 phone rows.
    QVERIFY2(ParseSiteFile(SiteFileJson(original), parsed, warnings, error), qPrintable(error));
    QVERIFY(warnings.isEmpty());

    // Into the tables, with the clearing rule on as the window starts: filling
    // must not lose the phone rows to it.
    TablesFixture f;
    f.clearPhoneTbl = false;
    FillTables(parsed, f.tables);
    QCOMPARE(f.devices().recordCount(), 3);
    QCOMPARE(f.phones().recordCount(), 20);
    QCOMPARE(f.tables.buttonNames(), original.buttonNames);
    // The device table keeps its order: MAIN, EXT 1, EXT 2.
    QCOMPARE(f.devices().valueAt(1, DeviceTable::SerialNo).toInt(), 703712);
    // Row 2 is the spare EXT, kept in the table but marked inactive.
    QCOMPARE(f.devices().valueAt(2, DeviceTable::DeviceActive).toBool(), false);
    qint32 total = 0;
    // The check counts only active buttons, 4 plus 16, which must equal the 20 phone rows with no
    // error.
    QVERIFY(!f.tables.CheckDataError(total));
    QCOMPARE(total, 20);

    // And back: what the tables hold, with what the file had beyond them.
    SiteFile again = parsed;
    TakeTables(f.tables, again);
    QCOMPARE(SiteFileJson(again), SiteFileJson(original));
    QCOMPARE(again.doorStations.first().memory, original.doorStations.first().memory);
    QCOMPARE(again.site, original.site);
}

void TestSiteFile::refused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fault");

    // Every faulty row below starts from this valid file and changes one field, so the expected
    // message points at that field alone.
    const QByteArray good = SiteFileJson(sampleSite());
    QTest::newRow("empty file") << QByteArray() << "JSON breaks off";
    QTest::newRow("truncated") << good.left(good.size() / 2) << "JSON breaks off";
    // Plain lines of numbers are not JSON at all.
    QTest::newRow("phone list") << QByteArray("1001\r\n1002\r\n") << "JSON";
    QTest::newRow("foreign JSON") << QByteArray("{\"name\": \"x\"}") << "\"format\" is not";
    QTest::newRow("a list") << QByteArray("[1, 2]") << "\"format\" is not";
    QTest::newRow("no version") << QByteArray("{\"format\": \"qbxsite\"}") << "\"version\"";
    QTest::newRow("newer version")
        << withValue(good, QStringLiteral("version"), 2) << "newer program";
    QTest::newRow("version as text")
        << withValue(good, QStringLiteral("version"), QStringLiteral("1")) << "\"version\"";
    // Door stations are numbered from 1 in messages, so index 0 is door station 1.
    QTest::newRow("serial 0") << withValue(good, QStringLiteral("doorStations.0.serial"), 0)
                              << "door station 1: \"serial\"";
    QTest::newRow("serial 1.5") << withValue(good, QStringLiteral("doorStations.0.serial"), 1.5)
                                << "door station 1: \"serial\"";
    QTest::newRow("role")
        << withValue(good, QStringLiteral("doorStations.1.role"), QStringLiteral("BOSS"))
        << "door station 2: \"role\"";
    QTest::newRow("series")
        << withValue(good, QStringLiteral("doorStations.0.series"), QStringLiteral("korvel"))
        << "\"series\"";
    QTest::newRow("video EXT")
        << withValue(good, QStringLiteral("doorStations.1.video"), true) << "only a MAIN";
    QTest::newRow("buttons 500")
        << withValue(good, QStringLiteral("doorStations.0.buttons"), 500) << "\"buttons\"";
    // Index 1 is given the MAIN's serial, so two door stations share one serial.
    QTest::newRow("same serial twice")
        << withValue(good, QStringLiteral("doorStations.1.serial"), 703710) << "twice";
    QTest::newRow("memory below the EEPROM")
        << withValue(good, QStringLiteral("doorStations.0.memory.0.address"),
                     QStringLiteral("8300"))
        << "\"address\"";
    QTest::newRow("memory past the EEPROM")
        << withValue(good, QStringLiteral("doorStations.0.memory.0.address"),
                     QStringLiteral("84FC"))
        << "\"data\"";
    QTest::newRow("memory not hex")
        << withValue(good, QStringLiteral("doorStations.0.memory.0.data"),
                     QStringLiteral("0540778G00010200"))
        << "\"data\"";
    // The first block's 16 hex digits end where the second block starts at 8408, so a start of
    // 8404 falls inside the first.
    QTest::newRow("memory overlapping")
        << withValue(good, QStringLiteral("doorStations.0.memory.1.address"),
                     QStringLiteral("8404"))
        << "overlaps";
    // 1048576 is 2 to the power 20; rows are numbered from 1, so index 3 is reported as row 4.
    QTest::newRow("phone serial too large")
        << withValue(good, QStringLiteral("phoneTable.3.serial1"), 1048576) << "phone row 4";
    QTest::newRow("phone serial as text")
        << withValue(good, QStringLiteral("phoneTable.3.serial2"), QStringLiteral("1002"))
        << "phone row 4";
    QTest::newRow("name of no button")
        << withValue(good, QStringLiteral("buttonNames.abc"), QStringLiteral("x"))
        << "buttonNames";
    QTest::newRow("parameter block")
        << withValue(good, QStringLiteral("parameterBlock"), QStringLiteral("05407780"))
        << "parameterBlock";
}

void TestSiteFile::refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fault);

    // The target and warnings are filled in before parsing so the test can see that a refused file
    // leaves both exactly as they were.
    SiteFile site;
    site.site.name = QStringLiteral("before");
    QStringList warnings{QStringLiteral("before")};
    QString error;
    QVERIFY(!ParseSiteFile(json, site, warnings, error));
    QVERIFY2(error.contains(fault), qPrintable(error));
    // Nothing of a refused file is taken.
    QCOMPARE(site.site.name, QStringLiteral("before"));
    QVERIFY(site.doorStations.isEmpty());
    QCOMPARE(warnings, QStringList{QStringLiteral("before")});
}

void TestSiteFile::countsDisagreeOpensWithWarning()
{
    // Index 1 is the active EXT; raising it to 20 buttons makes 4 plus 20, 24 active buttons,
    // against 20 phone rows, while the inactive spare is not counted.
    const QByteArray json = withValue(SiteFileJson(sampleSite()),
                                      QStringLiteral("doorStations.1.buttons"), 20);
    SiteFile site;
    QStringList warnings;
    QString error;
    QVERIFY2(ParseSiteFile(json, site, warnings, error), qPrintable(error));
    QCOMPARE(warnings, QStringList{QStringLiteral("The active door stations have 24 buttons, the "
                                                  "phone table has 20 rows.")});
    // The file still opens and keeps all 20 phone rows despite the warning.
    QCOMPARE(site.phones.size(), 20);
}

void TestSiteFile::savingToUnwritablePlaceFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.qbxsite"));
    QString error;
    // The first save and read give a known file to compare with after the failed save.
    QVERIFY(WriteSiteFile(path, sampleSite(), error));
    SiteFile read;
    QStringList warnings;
    QVERIFY2(ReadSiteFile(path, read, warnings, error), qPrintable(error));
    QCOMPARE(read.site.name, sampleSite().site.name);

    // A place that cannot be written (its folder is a file, which even root
    // cannot write under): the error says so, the file written before stays.
    const QString blocked = dir.filePath(QStringLiteral("site.qbxsite/other.qbxsite"));
    SiteFile changed = sampleSite();
    changed.site.name = QStringLiteral("changed");
    QVERIFY(!WriteSiteFile(blocked, changed, error));
    QVERIFY(!error.isEmpty());
    // Reading the earlier path again shows its name unchanged, so the failed write to the blocked
    // path did not touch it.
    QVERIFY(ReadSiteFile(path, read, warnings, error));
    QCOMPARE(read.site.name, sampleSite().site.name);
}

void TestSiteFile::backupNames_data()
{
    QTest::addColumn<bool>("withMain");
    QTest::addColumn<QString>("name");
    QTest::newRow("MAIN") << true << "2026-12-02_070509_703710.qbxsite";
    QTest::newRow("no MAIN") << false << "2026-12-02_070509_nomain.qbxsite";
}

void TestSiteFile::backupNames()
{
    QFETCH(bool, withMain);
    QFETCH(QString, name);
    const QDateTime when(QDate(2026, 12, 2), QTime(7, 5, 9));
    // The name is the time as date, underscore, hours, minutes and seconds, then the MAIN's
    // serial, or nomain when there is none.
    QCOMPARE(BackupFileName(when, withMain ? std::optional<qint32>(703710) : std::nullopt), name);
}

void TestSiteFile::reportShowsTheInstallation()
{
    const ReportContext context{QStringLiteral("2.8"), QDateTime(QDate(2026, 12, 12), QTime(9, 0))};
    std::unique_ptr<QTextDocument> doc = SiteReportDocument(sampleSite(), context);
    const QString text = doc->toPlainText();
    // The button ranges follow from the counts in order: the MAIN's 4 buttons are 1 to 4, the
    // EXT's 16 continue at 5 and end at 20.
    for (const QString &expected :
         {QStringLiteral("Lindenhof 3"), QStringLiteral("A. Muster"), QStringLiteral("Korvel 2.8"),
          QStringLiteral("KDI3310, serial 70000"), QStringLiteral("MAIN 703710: buttons 1 to 4"),
          QStringLiteral("EXT 703712: buttons 5 to 20"), QStringLiteral("Müller & Söhne"),
          QStringLiteral("AS address: 5"), QStringLiteral("R contact time: 4 s"),
          QStringLiteral("Indoor device time: 4 s"), QStringLiteral("and verified")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // The inactive EXT is in the door-station table, not among the buttons.
    QVERIFY(text.contains(QStringLiteral("703799")));
    // The spare's serial appears in the report, but no button range is given for it because it is
    // inactive.
    QVERIFY(!text.contains(QStringLiteral("EXT 703799: buttons")));
    // Button 20 rings 1020 and 2020 and is named.
    const QString html = SiteReportHtml(sampleSite(), context);
    // Button 20 is even, so its row has serial 1020 and an empty cell where a second serial would
    // go, followed by its name.
    QVERIFY(html.contains(
        QStringLiteral("<td>20</td><td>16</td><td>1020</td><td></td><td>Flat 4.2</td>")));
    QVERIFY(!html.contains(QStringLiteral("Müller & Söhne")));  // escaped
}

void TestSiteFile::reportPdf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY2(WriteSiteReportPdf(sampleSite(), {QStringLiteral("2.8"), QDateTime::currentDateTime()},
                                path, error),
             qPrintable(error));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // A file that starts with the PDF header and holds at least one page object is taken as a real
    // PDF.
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.contains("/Type /Page"));

    // The folder does not exist, so the write has to fail and leave an error message.
    QVERIFY(!WriteSiteReportPdf(sampleSite(), {}, dir.filePath(QStringLiteral("no/such/r.pdf")),
                                error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestSiteFile)
#include "tst_sitefile.moc"
