// The detached minisign signature of an update, checked against the keys
// the program trusts: made by the minisign command at test time, then
// changed as an attacker with the server in hand might change it.
#include "support/minisignkey.h"
#include "update/updatesignature.h"

#include <QtTest>

#include <functional>

namespace
{

// The lines of a .minisig with line 2 (algorithm, key ID, signature) changed.
QByteArray withSignatureLine(const QByteArray &minisig,
                             const std::function<void(QByteArray &)> &change)
{
    // Splitting on '\n' keeps a trailing empty element, so the join below gives back the same line
    // ends; value(1) yields an empty array when there is no second line.
    QList<QByteArray> lines = minisig.split('\n');
    // As the key-ID row below shows, bytes 0 and 1 of the decoded line hold the algorithm, bytes 2
    // to 9 the key ID, and the signature follows.
    QByteArray decoded = QByteArray::fromBase64(lines.value(1));
    change(decoded);
    // The change is made to the decoded bytes and then encoded again, so the line stays valid
    // base64 and only its content differs.
    lines[1] = decoded.toBase64();
    return lines.join('\n');
}

} // namespace
// QTest::addColumn and QFETCH need the enum registered as a metatype.
Q_DECLARE_METATYPE(SignatureVerdict)

class TestUpdateSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signatureVerdicts_data();
    void signatureVerdicts();

private:
    // Declared before the keys, so it is built before them and removed after them.
    QTemporaryDir m_keyDir;
    TestSigningKey m_key;       // the build's key
    TestSigningKey m_secondKey; // rolled in beside it
    TestSigningKey m_otherKey;  // trusted by nobody
};

// initTestCase runs once before signatureVerdicts_data, so all three keys exist when the data rows
// sign with them.
void TestUpdateSignature::initTestCase()
{
    for (auto [key, name] : {std::pair{&m_key, "release"}, std::pair{&m_secondKey, "next"},
                             std::pair{&m_otherKey, "other"}}) {
        *key = TestSigningKey::make(m_keyDir.path(), QLatin1String(name));
        // A failed key aborts initTestCase, and with it the whole test case.
        QVERIFY2(key->error.isEmpty(), qPrintable(key->error));
    }
}

void TestUpdateSignature::signatureVerdicts_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("minisig");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<SignatureVerdict>("verdict");

    // Both programs are the same length and differ only in content, so only the file signature can
    // tell them apart.
    const QByteArray program(5000, 'p');
    const QByteArray otherProgram(5000, 'q');
    const QString comment = QStringLiteral("version 2.9");
    // The comment matches the one signatureVerdicts passes in, so unchanged signatures over
    // program are Valid.
    const QByteArray prehashed = m_key.sign(program, comment);
    const QByteArray legacy = m_key.sign(program, comment, true);
    // minisign's default is the prehashed algorithm; -l the legacy one.
    QCOMPARE(QByteArray::fromBase64(prehashed.split('\n').value(1)).left(2), QByteArray("ED"));
    QCOMPARE(QByteArray::fromBase64(legacy.split('\n').value(1)).left(2), QByteArray("Ed"));
    const QStringList trusted{m_key.publicKey};
    auto row = [&](const char *name, const QByteArray &minisig, SignatureVerdict verdict,
                   const QStringList &keys) {
        // Every row verifies program, so a signature made over otherProgram must fail on the file.
        QTest::newRow(name) << program << minisig << keys << verdict;
    };
    using V = SignatureVerdict;

    row("ED, prehashed", prehashed, V::Valid, trusted);
    row("Ed, legacy", legacy, V::Valid, trusted);
    row("CR LF line ends", QByteArray(prehashed).replace("\n", "\r\n"), V::Valid, trusted);
    // Only the last entry is the whole key, so Valid here means surrounding whitespace is accepted
    // once the unusable entries are skipped.
    row("a key that is no key is passed over", prehashed, V::Valid,
        {"RWQ", "not a key", m_key.publicKey.chopped(4), " " + m_key.publicKey + "\n"});
    row("second of two keys", m_secondKey.sign(program, comment), V::Valid,
        {m_key.publicKey, m_secondKey.publicKey});
    row("no keys", prehashed, V::UnknownKey, {});
    row("unknown key", m_otherKey.sign(program, comment), V::UnknownKey, trusted);
    row("trusted key ID on another key's signature",
        withSignatureLine(
            m_otherKey.sign(program, comment),
            [&](QByteArray &line) {
                // This copies bytes 2 to 9 of the trusted public key over the key ID. The ID is
                // then known, so the verdict is BadGlobalSignature, not UnknownKey.
                line.replace(2, 8, QByteArray::fromBase64(m_key.publicKey.toLatin1()).mid(2, 8));
            }),
        V::BadGlobalSignature, trusted);
    // The trusted comment is covered by the global signature, so editing it breaks that signature.
    row("trusted comment changed",
        QByteArray(m_key.sign(program, QStringLiteral("version 3.0")))
            .replace("trusted comment: version 3.0", "trusted comment: version 2.9"),
        V::BadGlobalSignature, trusted);
    // Byte 20 is past the 10-byte algorithm and key ID, so flipping its low bit changes the
    // signature itself.
    row("signature changed",
        withSignatureLine(prehashed, [](QByteArray &line) { line[20] = char(line[20] ^ 1); }),
        V::BadGlobalSignature, trusted);
    {
        QList<QByteArray> lines = prehashed.split('\n');
        // The fourth line is the global signature.
        QByteArray global = QByteArray::fromBase64(lines[3]);
        global[0] = char(global[0] ^ 1);
        lines[3] = global.toBase64();
        row("global signature changed", lines.join('\n'), V::BadGlobalSignature, trusted);
    }
    // The comment must equal the expected text exactly; a longer version that starts with it is
    // rejected.
    row("signed for another version", m_key.sign(program, QStringLiteral("version 2.9.1")),
        V::WrongTrustedComment, trusted);
    row("comment with more after the version",
        m_key.sign(program, QStringLiteral("version 2.9 file:Korvel.x64.exe")),
        V::WrongTrustedComment, trusted);
    // The global signature is still good here; only the file signature fails.
    row("ED of another file", m_key.sign(otherProgram, comment), V::BadFileSignature, trusted);
    row("Ed of another file", m_key.sign(otherProgram, comment, true), V::BadFileSignature,
        trusted);
    // The algorithm is outside the global signature: relabelled, the
    // signature must still fail on the file.
    row("ED relabelled Ed", withSignatureLine(prehashed, [](QByteArray &line) { line[1] = 'd'; }),
        V::BadFileSignature, trusted);
    // A legacy signature checked as a prehashed one fails on the file.
    row("Ed relabelled ED", withSignatureLine(legacy, [](QByteArray &line) { line[1] = 'D'; }),
        V::BadFileSignature, trusted);
    row("unknown algorithm", withSignatureLine(prehashed, [](QByteArray &line) { line[1] = 'X'; }),
        V::UnknownAlgorithm, trusted);
    // Dropping the fourth line leaves no global signature.
    row("three lines", prehashed.split('\n').mid(0, 3).join('\n'), V::Malformed, trusted);
    row("without the untrusted comment", prehashed.mid(prehashed.indexOf('\n') + 1), V::Malformed,
        trusted);
    // The '!' lands four characters into the signature line; because Malformed is expected, the
    // stray character cannot just be skipped.
    row("signature line not base64", QByteArray(prehashed).insert(prehashed.indexOf('\n') + 5, '!'),
        V::Malformed, trusted);
    // Shortening the decoded line by one byte tests the length check.
    row("signature line cut short",
        withSignatureLine(prehashed, [](QByteArray &line) { line.chop(1); }), V::Malformed,
        trusted);
    row("empty", QByteArray(), V::Malformed, trusted);
}

void TestUpdateSignature::signatureVerdicts()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, minisig);
    QFETCH(QStringList, keys);
    QFETCH(SignatureVerdict, verdict);
    // The expected comment here must match the comment used in signatureVerdicts_data.
    QCOMPARE(VerifyUpdateSignature(program, minisig, keys, QStringLiteral("version 2.9")), verdict);
}

// Runs the test with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "tst_updatesignature.moc"
