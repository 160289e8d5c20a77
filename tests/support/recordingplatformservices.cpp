#include "support/recordingplatformservices.h"

bool RecordingPlatformServices::startProgram(const QString &path, const QStringList &args,
                                             bool hidden)
{
    calls << QStringLiteral("start %1 %2%3")
                 .arg(path)
                 .arg(hidden)
                 .arg(args.isEmpty() ? QString() : QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    return startResult;
}

bool RecordingPlatformServices::openWithDefault(const QString &path)
{
    calls << QStringLiteral("open ") + path;
    return openResult;
}

bool RecordingPlatformServices::copyFileOver(const QString &source, const QString &target)
{
    calls << QStringLiteral("copy %1 %2").arg(source, target);
    return copyResult;
}

int RecordingPlatformServices::moveFileNoReplace(const QString &from, const QString &to)
{
    calls << QStringLiteral("move %1 %2").arg(from, to);
    return m_system.moveFileNoReplace(from, to);
}

int RecordingPlatformServices::deleteFile(const QString &path)
{
    calls << QStringLiteral("delete ") + path;
    return m_system.deleteFile(path);
}

QStringList RecordingPlatformServices::findEditors()
{
    return editors;
}

bool RecordingPlatformServices::isTerminal(std::FILE *)
{
    return terminal;
}

void RecordingPlatformServices::writeText(std::FILE *stream, const QString &text)
{
    // Output is the command's result, not a call to record: it goes out.
    m_system.writeText(stream, text);
}

void RecordingPlatformServices::onInterrupt(InterruptHandler handler)
{
    interruptHandler = handler;
}
