#include "update/updatesignature.h"

#include <sodium.h>

namespace
{

constexpr qsizetype KeyIdBytes = 8;
constexpr qsizetype SignatureBytes = crypto_sign_BYTES;
constexpr qsizetype PublicKeyBytes = crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype HashBytes = crypto_generichash_BYTES_MAX; // BLAKE2b-512

const QByteArray UntrustedPrefix = "untrusted comment: ";
const QByteArray TrustedPrefix = "trusted comment: ";

std::optional<QByteArray> strictBase64(const QByteArray &text, qsizetype bytes)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != bytes)
        return std::nullopt;
    return decoded.decoded;
}

bool verifyDetached(const QByteArray &signature, const QByteArray &message, const QByteArray &key)
{
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}

// The four lines of a .minisig file; a line end may be CR LF, and only
// empty lines may follow.
std::optional<QList<QByteArray>> signatureLines(const QByteArray &minisig)
{
    QList<QByteArray> lines = minisig.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (lines.size() > 4 && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 4 || !lines.at(0).startsWith(UntrustedPrefix) ||
        !lines.at(2).startsWith(TrustedPrefix))
        return std::nullopt;
    return lines;
}

} // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(const QString &base64)
{
    const std::optional<QByteArray> bytes =
        strictBase64(base64.trimmed().toLatin1(), 2 + KeyIdBytes + PublicKeyBytes);
    if (!bytes || !bytes->startsWith("Ed"))
        return std::nullopt;
    return MinisignPublicKey{bytes->mid(2, KeyIdBytes), bytes->mid(2 + KeyIdBytes)};
}

QList<MinisignPublicKey> UsablePublicKeys(const QStringList &publicKeys)
{
    QList<MinisignPublicKey> keys;
    for (const QString &text : publicKeys) {
        if (const std::optional<MinisignPublicKey> key = ParseMinisignPublicKey(text))
            keys.append(*key);
    }
    return keys;
}

UpdateSignature UpdateSignature::check(const QByteArray &minisig, const QStringList &publicKeys,
                                       const QString &trustedComment)
{
    UpdateSignature result;
    if (sodium_init() < 0) {
        result.m_verdict = SignatureVerdict::NoCrypto;
        return result;
    }
    const std::optional<QList<QByteArray>> lines = signatureLines(minisig);
    if (!lines)
        return result; // Malformed
    const std::optional<QByteArray> signatureLine =
        strictBase64(lines->at(1), 2 + KeyIdBytes + SignatureBytes);
    const std::optional<QByteArray> globalSignature = strictBase64(lines->at(3), SignatureBytes);
    if (!signatureLine || !globalSignature)
        return result;

    const QByteArray algorithm = signatureLine->left(2);
    if (algorithm != "Ed" && algorithm != "ED") {
        result.m_verdict = SignatureVerdict::UnknownAlgorithm;
        return result;
    }
    const QByteArray keyId = signatureLine->mid(2, KeyIdBytes);
    const QByteArray signature = signatureLine->mid(2 + KeyIdBytes);
    const QByteArray comment = lines->at(2).mid(TrustedPrefix.size());

    // The global signature covers the signature and the trusted comment, so
    // neither can be swapped on its own; a key ID is no proof, so every
    // trusted key with that ID is tried.
    result.m_verdict = SignatureVerdict::UnknownKey;
    for (const MinisignPublicKey &key : UsablePublicKeys(publicKeys)) {
        if (key.keyId != keyId)
            continue;
        if (!verifyDetached(*globalSignature, signature + comment, key.key)) {
            result.m_verdict = SignatureVerdict::BadGlobalSignature;
            continue;
        }
        if (comment != trustedComment.toUtf8()) {
            result.m_verdict = SignatureVerdict::WrongTrustedComment;
            return result;
        }
        result.m_verdict = SignatureVerdict::Valid;
        result.m_prehashed = algorithm == "ED";
        result.m_signature = signature;
        result.m_key = key.key;
        return result;
    }
    return result;
}

SignatureVerdict UpdateSignature::verifyFile(const QByteArray &file) const
{
    if (m_verdict != SignatureVerdict::Valid)
        return m_verdict;
    QByteArray message = file;
    if (m_prehashed) {
        message = QByteArray(HashBytes, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char *>(message.data()), size_t(HashBytes),
                           reinterpret_cast<const unsigned char *>(file.constData()),
                           static_cast<unsigned long long>(file.size()), nullptr, 0);
    }
    return verifyDetached(m_signature, message, m_key) ? SignatureVerdict::Valid
                                                       : SignatureVerdict::BadFileSignature;
}

SignatureVerdict VerifyUpdateSignature(const QByteArray &file, const QByteArray &minisig,
                                       const QStringList &publicKeys, const QString &trustedComment)
{
    return UpdateSignature::check(minisig, publicKeys, trustedComment).verifyFile(file);
}
