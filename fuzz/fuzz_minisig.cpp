// The update's signature file (`Korvel.x64.exe.minisig`) as the server sends
// it, checked against a fixed key pair of this file. Whatever the bytes,
// the check ends with a verdict; and the same bytes taken as a program file,
// signed here in both of minisign's algorithms, verify, while a changed byte,
// another version in the trusted comment or a changed trusted comment do not.
#include "fuzzsupport.h"
#include "update/updatesignature.h"

#include <sodium.h>

#include <cstring>

namespace
{

struct FuzzKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    QByteArray keyId = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    QString base64;

    FuzzKey()
    {
        // Fixed, so a crash found once replays with the same key.
        const QByteArray pair = QByteArray::fromHex(
            "0700000000000000000000000000000000000000000000000000000000000000"
            "a2fa2f4a355ba2e907a53009e9e37caddf7ac7e66a08ba07631f553072b3f24c");
        std::memcpy(secretKey, pair.constData(), sizeof secretKey);
        std::memcpy(publicKey, pair.constData() + 32, sizeof publicKey);
        base64 = QString::fromLatin1(
            (QByteArray("Ed") + keyId +
             QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey))
                .toBase64());
    }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()), secretKey);
        return signature;
    }

    // A .minisig as minisign writes it.
    QByteArray minisig(const QByteArray &file, bool prehashed, const QByteArray &comment) const
    {
        QByteArray signed_ = file;
        if (prehashed) {
            signed_ = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
            crypto_generichash(reinterpret_cast<unsigned char *>(signed_.data()),
                               crypto_generichash_BYTES_MAX,
                               reinterpret_cast<const unsigned char *>(file.constData()),
                               static_cast<unsigned long long>(file.size()), nullptr, 0);
        }
        const QByteArray signature = sign(signed_);
        return "untrusted comment: signature from minisign secret key\n" +
               (QByteArray(prehashed ? "ED" : "Ed") + keyId + signature).toBase64() +
               "\ntrusted comment: " + comment + "\n" + sign(signature + comment).toBase64() + "\n";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    if (sodium_init() < 0)
        return 0;
    static const FuzzKey key;
    const QStringList keys{key.base64};
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString comment = QStringLiteral("version 2.9");

    // As a signature file: any verdict, never a crash; none without a key.
    UpdateSignature::check(bytes, keys, comment).verifyFile(bytes);
    fuzz::check(UpdateSignature::check(bytes, {}, comment).verdict() != SignatureVerdict::Valid,
                "no key, no valid signature");

    // As a program file.
    for (const bool prehashed : {false, true}) {
        const QByteArray minisig = key.minisig(bytes, prehashed, comment.toUtf8());
        fuzz::check(VerifyUpdateSignature(bytes, minisig, keys, comment) == SignatureVerdict::Valid,
                    "a signature made with the key verifies");
        fuzz::check(VerifyUpdateSignature(bytes, minisig, keys, QStringLiteral("version 3.0")) ==
                        SignatureVerdict::WrongTrustedComment,
                    "another version is refused");
        QByteArray tampered = minisig;
        tampered.replace("version 2.9", "version 3.0");
        fuzz::check(VerifyUpdateSignature(bytes, tampered, keys, QStringLiteral("version 3.0")) ==
                        SignatureVerdict::BadGlobalSignature,
                    "a changed trusted comment is refused");
        if (!bytes.isEmpty()) {
            QByteArray changed = bytes;
            changed[qsizetype(size / 2)] = char(changed.at(qsizetype(size / 2)) ^ 0x01);
            fuzz::check(VerifyUpdateSignature(changed, minisig, keys, comment) ==
                            SignatureVerdict::BadFileSignature,
                        "a changed file is refused");
        }
    }
    return 0;
}
