/*
 * Checks the parameter-block helpers: hex-to-binary and binary-to-hex text conversion,
 * binary-to-integer parsing, and writing and re-reading settings in a block. ScriptedDialogs
 * records each dialog a helper would show, so the tests can check that bad binary input produces
 * one error dialog and that everything else shows none. WriteParamSettings takes settings and a
 * block read earlier. It returns an empty string when a field is out of range or the block is
 * malformed, and a block that ReadParamSettings turns back into the same settings when it is not.
 */
#include "common/dialogs.h"
#include "memimage/paramblock.h"
#include "support/scripteddialogs.h"

#include <QtTest>

class TestParamBlock : public QObject
{
    Q_OBJECT
private slots:
    void conversions_data();
    void conversions();
    void everyByteConverts();
    void notBinary_data();
    void notBinary();
    void writeRefusesMalformed_data();
    void writeRefusesMalformed();
};

void TestParamBlock::conversions_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("binaryIn"); // fed to BinToHex
    QTest::addColumn<QString>("hexOut");

    // `binaryIn` and `hexOut` are a separate pair, so padding can be checked in both directions.
    QTest::newRow("3F") << "3F"
                        << "00111111"
                        << "00111111"
                        << "3F";
    // Lower-case hex input is accepted, and BinToHex writes upper case.
    QTest::newRow("lower case digits") << "a5"
                                       << "10100101"
                                       << "10100101"
                                       << "A5";
    // Each hex digit becomes four bits. "101" is padded on the left to "0101" before it is read
    // back.
    QTest::newRow("padded to four") << "5"
                                    << "0101"
                                    << "101"
                                    << "5";
    // Ten bits are padded to twelve, giving three hex digits with the leading zero kept: 0000 1000
    // 0101 gives "085".
    QTest::newRow("padded to eight") << "85"
                                     << "10000101"
                                     << "0010000101"
                                     << "085";
    // Empty input gives empty output, with `ok` still set to true.
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void TestParamBlock::conversions()
{
    QFETCH(QString, hex);
    QFETCH(QString, binary);
    QFETCH(QString, binaryIn);
    QFETCH(QString, hexOut);

    ScriptedDialogs dialogs;
    bool ok = false;
    QCOMPARE(HexToBin(hex, &ok), binary);
    QVERIFY(ok);
    // Valid binary input must show no dialog.
    QCOMPARE(BinToHex(binaryIn, dialogs), hexOut);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestParamBlock::everyByteConverts()
{
    ScriptedDialogs dialogs;
    for (int value = 0; value < 256; ++value) {
        // Two upper-case digits per value, so values below 16 keep a leading zero, such as "0A".
        const QString hex = QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
        bool hexOk = false;
        const QString binary = HexToBin(hex, &hexOk);
        QVERIFY(hexOk);
        QCOMPARE(binary.size(), 8);
        bool binOk = false;
        // The eight-bit string must parse back to the original value, which checks bit order as
        // well as length.
        QCOMPARE(BinToInt(binary, &binOk), qint64(value));
        QVERIFY(binOk);
        QCOMPARE(BinToHex(binary, dialogs), hex);
    }
    QVERIFY(dialogs.shown.isEmpty());
}

void TestParamBlock::notBinary_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("digit 2") << "1021";
    QTest::newRow("blank") << "10 1";
    QTest::newRow("hex") << "1F";
}

void TestParamBlock::notBinary()
{
    QFETCH(QString, text);

    ScriptedDialogs dialogs;
    // Any character other than 0 or 1 makes BinToHex return an empty string after one Ok-only
    // error dialog.
    QCOMPARE(BinToHex(text, dialogs), QString());
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.at(0).kind, Dialogs::Kind::Error);
    QCOMPARE(dialogs.shown.at(0).buttons, Dialogs::Buttons::Ok);
    QCOMPARE(dialogs.shown.at(0).text, QStringLiteral("This is not binary number"));

    // `ok` starts true, so the test sees that BinToInt clears it rather than leaving it unset.
    bool ok = true;
    QCOMPARE(BinToInt(text, &ok), qint64(0));
    QVERIFY(!ok);
    // A hexadecimal text that is not one gives no binary digits either.
    QCOMPARE(HexToBin(text + QLatin1Char('G'), &ok), QString());
    QVERIFY(!ok);
}

void TestParamBlock::writeRefusesMalformed_data()
{
    QTest::addColumn<QString>("readBlock");
    QTest::addColumn<int>("asAddress");
    QTest::addColumn<int>("rContactTime");
    QTest::addColumn<int>("indoorDeviceTime");
    QTest::addColumn<bool>("written");

    // 63, 7 and 15 are the largest accepted AS address, R contact time and indoor device time;
    // each row below goes one past a limit.
    QTest::newRow("in range") << DefaultParamBlock << 63 << 7 << 15 << true;
    QTest::newRow("AS address 64") << DefaultParamBlock << 64 << 7 << 15 << false;
    QTest::newRow("R contact time 8") << DefaultParamBlock << 0 << 8 << 0 << false;
    QTest::newRow("R contact time -1") << DefaultParamBlock << 0 << -1 << 0 << false;
    QTest::newRow("indoor time 16") << DefaultParamBlock << 0 << 0 << 16 << false;
    // A block one character short, or one with a non-hex character, is refused even when all
    // settings are in range.
    QTest::newRow("short block") << "004077800001020" << 0 << 0 << 0 << false;
    QTest::newRow("not hexadecimal") << "00407780000102X0" << 0 << 0 << 0 << false;
}

void TestParamBlock::writeRefusesMalformed()
{
    QFETCH(QString, readBlock);
    QFETCH(int, asAddress);
    QFETCH(int, rContactTime);
    QFETCH(int, indoorDeviceTime);
    QFETCH(bool, written);

    ScriptedDialogs dialogs;
    ParamSettings s;
    s.asAddress = asAddress;
    s.rContactTime = rContactTime;
    s.indoorDeviceTime = indoorDeviceTime;
    const QString block = WriteParamSettings(s, readBlock, dialogs);
    // A refused write gives an empty string, which IsParamBlock rejects; an accepted one must pass
    // IsParamBlock and read back to equal settings.
    QCOMPARE(IsParamBlock(block), written);
    QCOMPARE(block.isEmpty(), !written);
    if (written)
        QCOMPARE(ReadParamSettings(block), std::optional<ParamSettings>(s));
    // Refusals are silent: WriteParamSettings shows no dialog in any row.
    QVERIFY(dialogs.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestParamBlock)
#include "tst_memimage_params.moc"
