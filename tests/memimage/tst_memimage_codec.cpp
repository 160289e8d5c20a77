/*
 * Checks the memory-image codec for phone serials. EncodePhoneSerials writes a device table's
 * phone serials into MAIN and EXT image strings, and DecodePhoneSerials reads them back. The
 * helpers in the anonymous namespace turn compact text descriptions of devices, slots and rows
 * into images and expected phone rows. Each data-driven test pairs a `_data` slot that lists named
 * rows with a test slot that fetches one row. Most runs compare every image slot and every
 * operation-log line, and several then check that the tables are left usable.
 */
#include "support/memimagefixture.h"
#include "common/operationlog.h"
#include "memimage/phoneserialcodec.h"
#include "tables/seriestype.h"
#include "memimage/slotlayouts.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace
{

// Slot expectations "M11=0004D200162E E26=000001FFFFFF": M for the MAIN
// image, E for the EXT image, then the slot's index in that image.
QHash<QString, QString> slotMap(const QString &slotTexts)
{
    QHash<QString, QString> out;
    // Each space-separated token is one `key=value` pair, with a key such as "M11" and the slot
    // text as the value. A key given twice keeps the last value.
    for (const QString &token : slotTexts.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char('='));
        out.insert(parts.at(0), parts.at(1));
    }
    return out;
}

// An image of `length` characters: empty slots except those named for it.
QString buildImage(QChar which, const QString &slotTexts, int length)
{
    // One spare slot covers a `length` that is not a multiple of SlotChars. For example, 138
    // characters get 12 empty slots.
    QString image = QString::fromLatin1(EmptySlot).repeated(length / SlotChars + 1);
    const QHash<QString, QString> map = slotMap(slotTexts);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Only keys whose letter matches `which` go into this image, so one `slotTexts` string can
        // describe both MAIN and EXT.
        if (it.key().at(0) == which)
            image.replace(it.key().mid(1).toInt() * SlotChars, SlotChars, it.value());
    }
    // A value shorter than a slot shortens the image. The rows that do this pair it with a length
    // ending right after it, as with "M11=0004D2" and 138 = 11 * 12 + 6.
    return image.left(length);
}

// Rows "ID:/" for the IDs in `ranges` ("1-10,12"), those in `filled`
// ("11:1234/5678") as given.
QStringList expectedRows(const QString &ranges, const QString &filled)
{
    QHash<int, QString> given;
    for (const QString &row : filled.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        given.insert(row.section(QLatin1Char(':'), 0, 0).toInt(), row);
    QStringList out;
    // Example: ranges "1,6-21" with filled "6:106/" gives "1:/", then "6:106/", then "7:/" through
    // "21:/". IDs 2 to 5 get no rows at all.
    for (const QString &range : ranges.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int from = range.section(QLatin1Char('-'), 0, 0).toInt();
        const int to =
            range.contains(QLatin1Char('-')) ? range.section(QLatin1Char('-'), 1).toInt() : from;
        for (int id = from; id <= to; ++id)
            out.append(given.value(id, QString::number(id) + QStringLiteral(":/")));
    }
    return out;
}

} // namespace

// Each private slot is run by QtTest, and each `_data` slot feeds the test slot of the same name.
class TestCodec : public QObject
{
    Q_OBJECT
private slots:
    void layoutsPlaceEveryButtonOnce();
    void slotEntries_data();
    void slotEntries();

    void encode_data();
    void encode();
    void twentyButtonsSameInBothVariants();
    void decode_data();
    void decode();
    void roundTrip_data();
    void roundTrip();

    void devicesWithoutLayout_data();
    void devicesWithoutLayout();
};

void TestCodec::layoutsPlaceEveryButtonOnce()
{
    // For every layout, no more rows than slots, and each row has one entry per button-count
    // column.
    for (const SlotLayout *layout : AllSlotLayouts()) {
        QVERIFY2(layout->rows.size() <= layout->slotCount, layout->name);
        for (const QVector<int> &row : layout->rows)
            QCOMPARE(row.size(), layout->buttonCounts.size());
        for (int keyNo : layout->buttonCounts) {
            QList<int> placed;
            for (int slot = 0; slot < layout->slotCount; ++slot) {
                // buttonIn returns 0 for a slot that holds no button at that count, so those slots
                // are skipped.
                if (const int button = layout->buttonIn(slot, keyNo))
                    placed.append(button);
            }
            std::sort(placed.begin(), placed.end());
            QList<int> all;
            for (int b = 1; b <= keyNo; ++b)
                all.append(b);
            // The sorted placements must be exactly 1..keyNo. A missing or repeated button fails
            // here and names the layout and count.
            QVERIFY2(placed == all,
                     qPrintable(QStringLiteral("%1, %2 buttons").arg(layout->name).arg(keyNo)));
        }
    }
    // The columns are exactly the counts the device grid offers.
    QCOMPARE(KorvelMainPlainLayout().buttonCounts.toList(), ButtonCountChoices(1, 0));
    // The video variant offers the same counts as the plain MAIN but has its own layout, so its
    // slots differ (see the encode rows for one button).
    QCOMPARE(KorvelMainVideoLayout().buttonCounts.toList(), ButtonCountChoices(1, 0));
    QCOMPARE(PentryMainLayout().buttonCounts.toList(), ButtonCountChoices(2, 0));
    QCOMPARE(KorvelExtLayout().buttonCounts.toList(), ButtonCountChoices(1, 1));
}

void TestCodec::slotEntries_data()
{
    QTest::addColumn<int>("serial1");
    QTest::addColumn<int>("serial2");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("read"); // "SN1/SN2" as decoded

    // A slot is twelve characters: a six-character field per serial, with unused fields written as
    // FFFFFF.
    QTest::newRow("both") << 1234 << 5678 << "0004D200162E"
                          << "1234/5678";
    QTest::newRow("highest") << 1048575 << 0 << "0FFFFFFFFFFF"
                             << "1048575/";
    QTest::newRow("lowest") << 1 << 1 << "000001000001"
                            << "1/1";
    // A second serial without a first is not stored. The slot is the same as for no serials, and
    // it reads back as empty.
    QTest::newRow("second only") << 0 << 5678 << "10FFFFFFFFFF"
                                 << "/";
    QTest::newRow("none") << 0 << 0 << "10FFFFFFFFFF"
                          << "/";
    // Cannot come from the table, which refuses such serials; the slot keeps its size.
    QTest::newRow("too big") << 1048576 << 7 << "10FFFFFFFFFF"
                             << "/";
    // An out-of-range second serial leaves only its own field unused. An out-of-range first serial
    // empties the whole slot.
    QTest::newRow("second too big") << 7 << 1048576 << "000007FFFFFF"
                                    << "7/";
}

void TestCodec::slotEntries()
{
    QFETCH(int, serial1);
    QFETCH(int, serial2);
    QFETCH(QString, slot);
    QFETCH(QString, read);

    // The two-character prefix and start position 2 show that DecodeSlot reads from the given
    // offset, not from the start of the string.
    QCOMPARE(EncodeSlot(serial1, serial2), slot);
    SlotSerials out;
    QVERIFY(DecodeSlot(QStringLiteral("XX") + slot, 2, out));
    auto text = [](std::optional<qint32> v) { return v ? QString::number(*v) : QString(); };
    QCOMPARE(text(out.serial1) + QLatin1Char('/') + text(out.serial2), read);
}

void TestCodec::encode_data()
{
    QTest::addColumn<QString>("devices");
    QTest::addColumn<QString>("phones");
    QTest::addColumn<QString>("slotTexts"); // every other slot is empty
    QTest::addColumn<int>("mainLength");
    QTest::addColumn<int>("extLength");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    const QStringList unsupported{QStringLiteral("> Unsupported device")};

    // With no phones, every slot is empty, yet the images keep full size: 240 for the MAIN and 312
    // for each of the two EXT rows.
    QTest::newRow("empty phone table") << "MK0:20 EK1:16 EK2:26"
                                       << ""
                                       << "" << 240 << 624 << none;
    QTest::newRow("1 button plain") << "MK0:1"
                                    << "1:1234"
                                    << "M11=0004D2FFFFFF" << 240 << 0 << none;
    // The same single button lands in slot 11 for the plain layout and slot 13 for the video one.
    QTest::newRow("1 button video") << "MKv0:1"
                                    << "1:1234"
                                    << "M13=0004D2FFFFFF" << 240 << 0 << none;
    QTest::newRow("Pentry 4 buttons")
        << "MP0:4"
        << "1:101 2:102 3:103 4:104"
        << "M1=000065FFFFFF M2=000066FFFFFF M3=000067FFFFFF M4=000068FFFFFF" << 240 << 0 << none;
    QTest::newRow("highest and lowest serial")
        << "MK0:2"
        << "1:1048575 2:1"
        << "M11=0FFFFFFFFFFF M10=000001FFFFFF" << 240 << 0 << none;
    QTest::newRow("two serials") << "MK0:1"
                                 << "1:1234/5678"
                                 << "M11=0004D200162E" << 240 << 0 << none;
    // A second-only phone writes nothing, as in the slot rows.
    QTest::newRow("second serial only") << "MK0:1"
                                        << "1:/5678"
                                        << "" << 240 << 0 << none;
    // When an ID repeats, only the first row's serial is written.
    QTest::newRow("duplicate IDs: first row counts") << "MK0:1"
                                                     << "1:111 1:222"
                                                     << "M11=00006FFFFFFF" << 240 << 0 << none;
    QTest::newRow("row without ID is no button") << "MK0:1"
                                                 << "1:111 :222"
                                                 << "M11=00006FFFFFFF" << 240 << 0 << none;
    // IDs run on after the MAIN's 10 buttons. ID 11 is the EXT's button 1 in slot E0, and ID 26 is
    // its button 16 in E15.
    QTest::newRow("MAIN 10 + EXT 16") << "MK0:10 EK1:16"
                                      << "11:111 26:126"
                                      << "E0=00006FFFFFFF E15=00007EFFFFFF" << 240 << 312 << none;
    // EXT images follow one another at 312 characters each. ID 27 is the first EXT's last button
    // (E25), and ID 28 starts the second EXT at E26, character 313 counted from one.
    QTest::newRow("second EXT at character 313")
        << "MK0:1 EK1:26 EK2:26"
        << "27:127 28:128"
        << "E25=00007FFFFFFF E26=000080FFFFFF" << 240 << 624 << none;
    QTest::newRow("Pentry MAIN + Korvel EXT")
        << "MP0:4 EK1:16"
        << "4:104 5:105"
        << "M4=000068FFFFFF E0=000069FFFFFF" << 240 << 312 << none;
    QTest::newRow("inactive rows take no part")
        << "mK0:4 MK0:1 eK1:16 EK1:16"
        << "1:101 2:102"
        << "M11=000065FFFFFF E0=000066FFFFFF" << 240 << 312 << none;
    // When the MAIN has no layout, both images come out empty even though the EXT is supported,
    // and one line is logged.
    QTest::newRow("unsupported MAIN stops") << "MU0:4 EK1:16"
                                            << "1:101 5:105"
                                            << "" << 0 << 0 << unsupported;
    // No layout: the EXT keeps its place, the next one is not moved.
    QTest::newRow("Pentry EXT keeps its place") << "MK0:1 EP1:4 EK2:16"
                                                << "2:102 6:106"
                                                << "E26=00006AFFFFFF" << 240 << 624 << unsupported;
    // ID 2 falls on a 4-button EXT, which writes nothing, but that EXT still takes 312 characters.
    // ID 6 = 1 + 4 + 1 becomes the second EXT's first button at E26.
    QTest::newRow("EXT count without column keeps its place")
        << "MK0:1 EK1:4 EK2:16"
        << "2:102 6:106"
        << "E26=00006AFFFFFF" << 240 << 624 << none;
    // A MAIN count with no column gives an empty MAIN image without a log line, and the EXT is
    // still written. ID 6 follows the 5 MAIN buttons into E0.
    QTest::newRow("MAIN count without column") << "MK0:5 EK1:16"
                                               << "1:101 6:106"
                                               << "E0=00006AFFFFFF" << 0 << 312 << none;
}

void TestCodec::encode()
{
    QFETCH(QString, devices);
    QFETCH(QString, phones);
    QFETCH(QString, slotTexts);
    QFETCH(int, mainLength);
    QFETCH(int, extLength);
    QFETCH(QStringList, log);

    DeviceTable deviceTable;
    PhoneTable phoneTable;
    OperationLog operationLog;
    QVERIFY(addDevices(deviceTable, devices));
    QVERIFY(addPhones(phoneTable, phones));
    deviceTable.first();
    const MemTable::Bookmark current = deviceTable.bookmark();

    // Non-empty starting values show that the images are replaced, not appended to.
    QString mainImage = QStringLiteral("stale");
    QString extImage = QStringLiteral("stale");
    EncodePhoneSerials(deviceTable, phoneTable, mainImage, extImage, operationLog);

    QCOMPARE(mainImage.size(), mainLength);
    QCOMPARE(extImage.size(), extLength);
    const QHash<QString, QString> expected = slotMap(slotTexts);
    // Every slot is compared, including a trailing partial one, and unnamed slots must equal
    // EmptySlot.
    for (int i = 0; i * SlotChars < mainImage.size(); ++i) {
        const QString name = QStringLiteral("M%1").arg(i);
        QCOMPARE(mainImage.mid(i * SlotChars, SlotChars),
                 expected.value(name, QString::fromLatin1(EmptySlot)));
    }
    for (int i = 0; i * SlotChars < extImage.size(); ++i) {
        const QString name = QStringLiteral("E%1").arg(i);
        QCOMPARE(extImage.mid(i * SlotChars, SlotChars),
                 expected.value(name, QString::fromLatin1(EmptySlot)));
    }
    QCOMPARE(operationLog.lines(), log);
    // The tables are left as they were: same current row, views attached.
    QCOMPARE(deviceTable.bookmark(), current);
    QVERIFY(!phoneTable.controlsDisabled());
}

void TestCodec::twentyButtonsSameInBothVariants()
{
    DeviceTable plain;
    DeviceTable video;
    PhoneTable phones;
    OperationLog log;
    QVERIFY(addDevices(plain, QStringLiteral("MK0:20")));
    QVERIFY(addDevices(video, QStringLiteral("MKv0:20")));
    // All 20 buttons get both serials, so every slot of the MAIN image is filled.
    for (int id = 1; id <= 20; ++id)
        QVERIFY(phones.appendRow(id, 1000 + id, 2000 + id));

    QString plainImage, videoImage, ext;
    EncodePhoneSerials(plain, phones, plainImage, ext, log);
    EncodePhoneSerials(video, phones, videoImage, ext, log);
    // Both variants fill the full MAIN image identically; only layouts with fewer buttons differ
    // between them.
    QCOMPARE(plainImage.size(), MainImageChars);
    QCOMPARE(videoImage, plainImage);
    QVERIFY(!plainImage.contains(QLatin1String(EmptySlot)));
}

void TestCodec::decode_data()
{
    QTest::addColumn<QString>("devices");
    QTest::addColumn<QString>("slotTexts"); // every other slot is empty
    QTest::addColumn<int>("mainLength");
    QTest::addColumn<int>("extLength");
    QTest::addColumn<QString>("ids");    // rows expected, in order
    QTest::addColumn<QString>("filled"); // rows with serials; the others are empty
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    const QStringList unsupported{QStringLiteral("> Unsupported device")};

    QTest::newRow("two serials") << "MK0:1"
                                 << "M11=0004D200162E" << 240 << 0 << "1"
                                 << "1:1234/5678" << none;
    // When the first field is marked unused, the whole slot reads as empty, even though the second
    // field holds a serial.
    QTest::newRow("first entry flagged empty") << "MK0:1"
                                               << "M11=10FFFF00162E" << 240 << 0 << "1"
                                               << "" << none;
    QTest::newRow("first serial only") << "MKv0:1"
                                       << "M13=0FFFFFFFFFFF" << 240 << 0 << "1"
                                       << "1:1048575/" << none;
    // A 64-character image still reads the four Pentry buttons from slots 1 to 4. Slot 0 is
    // outside the layout and is ignored.
    QTest::newRow("Pentry 4 buttons from 64 characters")
        << "MP0:4"
        << "M0=000001FFFFFF M1=000065FFFFFF M4=000068000001" << 64 << 0 << "1-4"
        << "1:101/ 4:104/1" << none;
    // Decoding writes a row for every button ID, so 26 rows here, and unfilled ones come out as
    // "ID:/".
    QTest::newRow("MAIN 10 + EXT 16")
        << "MK0:10 EK1:16"
        << "M5=00000AFFFFFF E0=00006FFFFFFF E15=00007EFFFFFF" << 240 << 312 << "1-26"
        << "1:10/ 11:111/ 26:126/" << none;
    QTest::newRow("second EXT from character 313")
        << "MK0:1 EK1:26 EK2:26"
        << "E25=00007FFFFFFF E26=000080FFFFFF" << 240 << 624 << "1-53"
        << "27:127/ 28:128/" << none;
    QTest::newRow("Pentry MAIN + Korvel EXT")
        << "MP0:4 EK1:16"
        << "M4=000068FFFFFF E0=000069FFFFFF" << 64 << 312 << "1-20"
        << "4:104/ 5:105/" << none;
    // Unlike encoding, decoding with an unsupported MAIN still reads the EXT, numbering its
    // buttons from 1.
    QTest::newRow("unsupported MAIN") << "MU0:4 EK1:16"
                                      << "E0=000065FFFFFF" << 0 << 312 << "1-16"
                                      << "1:101/" << unsupported;
    // In decoding, the Pentry EXT's buttons get no IDs, so the next EXT's first button (E26) is ID
    // 2, not 6 as in encoding.
    QTest::newRow("Pentry EXT") << "MK0:1 EP1:4 EK2:16"
                                << "E26=000066FFFFFF" << 240 << 624 << "1-17"
                                << "2:102/" << unsupported;
    // Here the 4-button EXT keeps its IDs 2 to 5, but no rows are made for them.
    QTest::newRow("EXT count without column") << "MK0:1 EK1:4 EK2:16"
                                              << "E26=00006AFFFFFF" << 240 << 624 << "1,6-21"
                                              << "6:106/" << none;
    // 72 characters hold six slots, so only M5 can be read. All 26 rows are still made.
    QTest::newRow("images shorter than the tables") << "MK0:10 EK1:16"
                                                    << "M5=00000AFFFFFF" << 72 << 0 << "1-26"
                                                    << "1:10/" << none;
    QTest::newRow("image ends after a first entry") << "MK0:1"
                                                    << "M11=0004D2" << 138 << 0 << "1"
                                                    << "1:1234/" << none;
    // A slot cut inside its second field is logged with the button number and the raw text, and
    // that button gets no row.
    QTest::newRow("image ends inside a field")
        << "MK0:1"
        << "M11=0004D20016" << 142 << 0 << "1"
        << ""
        << QStringList{QStringLiteral("> Invalid phone serial in memory of button 1: 0004D20016")};
    // A non-hexadecimal character voids only that button. Button 2 from slot M10 is still read.
    QTest::newRow("garbage in first field, decoding goes on")
        << "MK0:2"
        << "M10=000001FFFFFF M11=00G00100162E" << 240 << 0 << "1-2"
        << "2:1/"
        << QStringList{
               QStringLiteral("> Invalid phone serial in memory of button 1: 00G00100162E")};
    // EXT slot E2 is button 3, after the MAIN's one button. A bad second field drops the whole
    // button, even though its first field is valid.
    QTest::newRow("garbage in second field of an EXT button")
        << "MK0:1 EK1:16"
        << "M11=000001FFFFFF E2=0004D20-162E E4=000003FFFFFF" << 240 << 312 << "1-17"
        << "1:1/ 4:3/"
        << QStringList{
               QStringLiteral("> Invalid phone serial in memory of button 3: 0004D20-162E")};
}

void TestCodec::decode()
{
    QFETCH(QString, devices);
    QFETCH(QString, slotTexts);
    QFETCH(int, mainLength);
    QFETCH(int, extLength);
    QFETCH(QString, ids);
    QFETCH(QString, filled);
    QFETCH(QStringList, log);

    DeviceTable deviceTable;
    PhoneTable phoneTable;
    OperationLog operationLog;
    QVERIFY(addDevices(deviceTable, devices));
    // The starting rows must disappear, because the decoded table is compared as a whole.
    QVERIFY(addPhones(phoneTable, QStringLiteral("1:9 2:8"))); // replaced by the read
    deviceTable.setFiltered(true);

    DecodePhoneSerials(deviceTable, phoneTable, buildImage(QLatin1Char('M'), slotTexts, mainLength),
                       buildImage(QLatin1Char('E'), slotTexts, extLength), operationLog);

    // The row order follows `ids`, so this also checks the order in which DecodePhoneSerials
    // writes rows.
    QCOMPARE(phoneRows(phoneTable), expectedRows(ids, filled));
    QCOMPARE(operationLog.lines(), log);
    QVERIFY(!phoneTable.controlsDisabled());
}

void TestCodec::roundTrip_data()
{
    QTest::addColumn<QString>("mainToken"); // MAIN with "%1" for its button count
    QTest::addColumn<QString>("extToken");  // EXT devices with "%1", or empty
    QTest::addColumn<QList<int>>("counts");

    QTest::newRow("Korvel MAIN plain") << "MK0:%1"
                                       << "" << ButtonCountChoices(1, 0);
    QTest::newRow("Korvel MAIN video") << "MKv0:%1"
                                       << "" << ButtonCountChoices(1, 0);
    QTest::newRow("Pentry MAIN") << "MP0:%1"
                                 << "" << ButtonCountChoices(2, 0);
    QTest::newRow("Korvel EXT behind a Korvel MAIN")
        << "MK0:12"
        << "EK1:%1 EK2:%1 EK3:%1 EK4:%1 EK5:%1" << ButtonCountChoices(1, 1);
    QTest::newRow("Korvel EXT behind a Pentry MAIN")
        << "MP0:3"
        << "EK1:%1 EK2:26 EK3:%1" << ButtonCountChoices(1, 1);
}

void TestCodec::roundTrip()
{
    QFETCH(QString, mainToken);
    QFETCH(QString, extToken);
    QFETCH(QList<int>, counts);

    // The seed is drawn fresh each run and put into the failure message, so a failing run can be
    // repeated with the same seed.
    const quint32 draw = QRandomGenerator::global()->generate();
    QRandomGenerator random(draw);
    const QByteArray drawText = "random draw " + QByteArray::number(draw);

    for (int count : counts) {
        DeviceTable devices;
        PhoneTable phones;
        OperationLog log;
        QVERIFY(addDevices(devices, mainToken.arg(count) + QLatin1Char(' ') +
                                        (extToken.isEmpty() ? QString() : extToken.arg(count))));
        devices.setFiltered(true);
        qint32 total = 0;
        // The total button count comes from the device table after filtering, so phone IDs run
        // from 1 to the sum of its key numbers.
        for (int p = 0; p < devices.recordCount(); ++p)
            total += devices.valueAt(p, DeviceTable::DeviceKeyNo).toInt();

        // Each button: both serials, a first only, a second only or none.
        QStringList expected;
        for (qint32 id = 1; id <= total; ++id) {
            // kind 0 means both serials, 1 a first only, 2 a second only, and 3 none.
            const int kind = random.bounded(4);
            const qint32 s1 = kind <= 1 ? random.bounded(1, PhoneTable::MaxPhoneSerial + 1) : 0;
            const qint32 s2 = kind == 0 || kind == 2 ? random.bounded(1, 1048576) : 0;
            QVERIFY(phones.appendRow(id, s1 ? std::optional<qint32>(s1) : std::nullopt,
                                     s2 ? std::optional<qint32>(s2) : std::nullopt));
            // A second-only phone is expected back as "ID:/", because a second serial alone is not
            // encoded.
            expected.append(QString::number(id) + QLatin1Char(':') +
                            (s1 ? QString::number(s1) + QLatin1Char('/') +
                                      (s2 ? QString::number(s2) : QString())
                                : QStringLiteral("/")));
        }

        QString mainImage, extImage;
        EncodePhoneSerials(devices, phones, mainImage, extImage, log);
        QCOMPARE(mainImage.size(), MainImageChars);
        // The first device row is the MAIN, and every other row adds one EXT image of
        // ExtTableChars characters.
        QCOMPARE(extImage.size(), (devices.recordCount() - 1) * ExtTableChars);
        DecodePhoneSerials(devices, phones, mainImage, extImage, log);
        QVERIFY2(phoneRows(phones) == expected, drawText + " count " + QByteArray::number(count));
        QVERIFY(log.lines().isEmpty());
    }
}

void TestCodec::devicesWithoutLayout_data()
{
    QTest::addColumn<QString>("devices");
    QTest::addColumn<QList<int>>("missing"); // serials

    QTest::newRow("all Korvel counts") << "MK0:20 EK1:16 EK2:20 EK3:26" << QList<int>{};
    QTest::newRow("Pentry MAIN") << "MP0:4 EK1:16" << QList<int>{};
    // Each listed serial belongs to a device row whose kind or count has no layout, in table
    // order.
    QTest::newRow("unsupported MAIN") << "MU0:4 EK1:16" << QList<int>{70001};
    QTest::newRow("Korvel MAIN of 5") << "MK0:5" << QList<int>{70001};
    QTest::newRow("Pentry MAIN of 6") << "MP0:6" << QList<int>{70001};
    QTest::newRow("Pentry EXT") << "MK0:4 EP1:4 EK2:16" << QList<int>{70002};
    QTest::newRow("unsupported EXT") << "MK0:4 EU1:16" << QList<int>{70002};
    QTest::newRow("Korvel EXT of 4") << "MK0:4 EK1:16 EK2:4" << QList<int>{70003};
    QTest::newRow("inactive rows do not count") << "MK0:4 eU1:4 EK1:16" << QList<int>{};
    QTest::newRow("several") << "MU0:4 EK1:4 EK2:26" << QList<int>{70001, 70002};
}

void TestCodec::devicesWithoutLayout()
{
    QFETCH(QString, devices);
    QFETCH(QList<int>, missing);

    DeviceTable table;
    QVERIFY(addDevices(table, devices));
    QList<int> serials;
    // DevicesWithoutLayout must return matching devices in table order; this compares serials
    // only.
    for (const DeviceWithoutLayout &d : DevicesWithoutLayout(table))
        serials.append(d.serialNo);
    QCOMPARE(serials, missing);

    const QString message = MissingLayoutMessage(table);
    // The message is empty exactly when no device lacks a layout. Otherwise it names at least the
    // first such serial.
    QCOMPARE(message.isEmpty(), missing.isEmpty());
    if (!missing.isEmpty())
        QVERIFY2(message.contains(QString::number(missing.first())), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_memimage_codec.moc"
