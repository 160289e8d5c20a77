#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The detached signature of an update in minisign's format
// (`Korvel.x64.exe.minisig`), checked with libsodium against the public keys
// the program trusts.

// A minisign public key: the base64 form (the second line of minisign.pub).
struct MinisignPublicKey {
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes, Ed25519
};

std::optional<MinisignPublicKey> ParseMinisignPublicKey(const QString &base64);
// The keys of `publicKeys` that are minisign public keys; others are left out.
QList<MinisignPublicKey> UsablePublicKeys(const QStringList &publicKeys);

// Why a signature was refused.
enum class SignatureVerdict {
    Valid,
    Malformed,           // not a minisign signature file
    UnknownAlgorithm,    // neither "Ed" nor "ED"
    UnknownKey,          // made with a key that is not trusted
    BadGlobalSignature,  // the signature line or the trusted comment was changed
    WrongTrustedComment, // signed for another version
    BadFileSignature,    // the file is not the one signed
    NoCrypto,            // libsodium could not be initialised
};

class UpdateSignature
{
public:
    // Reads a .minisig file and checks what needs no program file: a trusted
    // key made it, the global signature over the signature and its trusted
    // comment holds, and the trusted comment is exactly `trustedComment`.
    static UpdateSignature check(const QByteArray &minisig, const QStringList &publicKeys,
                                 const QString &trustedComment);

    SignatureVerdict verdict() const { return m_verdict; }
    // The file against the signature: "Ed" signs the file itself, "ED" its
    // BLAKE2b-512 hash. Valid only when verdict() is Valid and the file
    // is the one signed.
    SignatureVerdict verifyFile(const QByteArray &file) const;

private:
    SignatureVerdict m_verdict = SignatureVerdict::Malformed;
    bool m_prehashed = false;
    QByteArray m_signature; // 64 bytes
    QByteArray m_key;       // the trusted key that made it
};

// Both steps at once: the signature file, then the program file.
SignatureVerdict VerifyUpdateSignature(const QByteArray &file, const QByteArray &minisig,
                                       const QStringList &publicKeys,
                                       const QString &trustedComment);
