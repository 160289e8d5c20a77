#pragma once
// Signing keys for the update tests, made at test time by the minisign
// command, as a release manager makes them: minisign -G for the key pair,
// minisign -S to sign a program file with a trusted comment.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

struct TestSigningKey {
    QString publicKey;  // the base64 form, the second line of the .pub file
    QString secretFile; // unencrypted (-W)
    QString error;      // empty when made

    static QString run(const QStringList &args)
    {
        QProcess minisign;
        minisign.setProcessChannelMode(QProcess::MergedChannels);
        minisign.start(QStringLiteral("minisign"), args);
        minisign.closeWriteChannel();
        if (!minisign.waitForFinished(60000) || minisign.exitStatus() != QProcess::NormalExit ||
            minisign.exitCode() != 0) {
            return QStringLiteral("minisign %1: %2 %3")
                .arg(args.join(' '), minisign.errorString(),
                     QString::fromLocal8Bit(minisign.readAll()));
        }
        return QString();
    }

    static TestSigningKey make(const QString &folder, const QString &name)
    {
        TestSigningKey key;
        const QDir dir(folder);
        const QString pub = dir.filePath(name + QStringLiteral(".pub"));
        key.secretFile = dir.filePath(name + QStringLiteral(".key"));
        key.error = run({"-G", "-f", "-W", "-p", pub, "-s", key.secretFile});
        if (!key.error.isEmpty())
            return key;
        QFile file(pub);
        if (!file.open(QIODevice::ReadOnly)) {
            key.error = QStringLiteral("cannot read ") + pub;
            return key;
        }
        key.publicKey = QString::fromLatin1(file.readAll().split('\n').value(1).trimmed());
        return key;
    }

    // The .minisig of `program` with `trustedComment`: prehashed ("ED", what
    // minisign writes by default) or, with `legacy`, over the file itself ("Ed").
    QByteArray sign(const QByteArray &program, const QString &trustedComment, bool legacy = false,
                    QString *failure = nullptr) const
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Korvel.x64.exe"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size()) {
            if (failure)
                *failure = QStringLiteral("cannot write ") + path;
            return {};
        }
        file.close();
        QStringList args{"-S", "-s", secretFile, "-m", path, "-t", trustedComment};
        if (legacy)
            args << QStringLiteral("-l");
        const QString error = run(args);
        if (failure)
            *failure = error;
        QFile minisig(path + QStringLiteral(".minisig"));
        if (!error.isEmpty() || !minisig.open(QIODevice::ReadOnly))
            return {};
        return minisig.readAll();
    }
};
