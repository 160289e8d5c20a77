#include "common/platformservices.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

bool SystemPlatformServices::startProgram(const QString &path, const QStringList &args,
                                          bool hidden)
{
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    if (hidden) {
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) {
            a->flags |= CREATE_NO_WINDOW;
        });
    }
    return process.startDetached();
#else
    Q_UNUSED(hidden);
    return QProcess::startDetached(path, args, QFileInfo(path).absolutePath());
#endif
}

bool SystemPlatformServices::openWithDefault(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool SystemPlatformServices::copyFileOver(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    // Copy beside the target, flush it, then replace the target in one step:
    // a full disk or a failed copy never leaves a half-written program file,
    // and a running program (which holds its file) stays as it is.
    const QString temp = target + QStringLiteral(".part");
    const auto wide = [](const QString &path) { return reinterpret_cast<LPCWSTR>(path.utf16()); };
    DeleteFileW(wide(temp));
    if (!CopyFileW(wide(source), wide(temp), FALSE))
        return false;
    const HANDLE copy = CreateFileW(wide(temp), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = copy != INVALID_HANDLE_VALUE && FlushFileBuffers(copy);
    if (copy != INVALID_HANDLE_VALUE)
        CloseHandle(copy);
    if (!flushed || !MoveFileExW(wide(temp), wide(target),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(wide(temp));
        return false;
    }
    return true;
#else
    // A program that runs holds its file, as on Windows: the kernel refuses
    // to open a running executable for writing.
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (errno == ETXTBSY)
        return false;
    // Copy beside the target and rename over it, so that a failed copy never
    // leaves the folder without a working program file.
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) !=
        0) {
        QFile::remove(temp);
        return false;
    }
    return true;
#endif
}
