#include "common/platformservices.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{

std::atomic<PlatformServices::InterruptHandler> s_interruptHandler{nullptr};

#ifdef Q_OS_WIN
LPCWSTR wide(const QString &path)
{
    return reinterpret_cast<LPCWSTR>(path.utf16());
}

// Runs on a thread the system starts for the console event.
BOOL WINAPI consoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const PlatformServices::InterruptHandler handler = s_interruptHandler.load();
    // FALSE hands the event on to the default handler, which ends the program.
    return handler && handler() ? TRUE : FALSE;
}
#else
void interruptSignal(int signal)
{
    const PlatformServices::InterruptHandler handler = s_interruptHandler.load();
    if (handler && handler())
        return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

} // namespace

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

int SystemPlatformServices::moveFileNoReplace(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING an existing target is an error.
    return MoveFileW(wide(from), wide(to)) ? 0 : int(GetLastError());
#else
    // A hard link fails when the name is taken, which a plain rename would
    // silently replace.
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::link(a.constData(), b.constData()) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST || linkError == ENOENT || linkError == EACCES || linkError == EROFS)
            return linkError;
        // A file system without hard links: check, then rename.
        if (QFileInfo::exists(to))
            return EEXIST;
        return std::rename(a.constData(), b.constData()) == 0 ? 0 : errno;
    }
    if (::unlink(a.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(b.constData());
        return unlinkError;
    }
    return 0;
#endif
}

int SystemPlatformServices::deleteFile(const QString &path)
{
#ifdef Q_OS_WIN
    return DeleteFileW(wide(path)) ? 0 : int(GetLastError());
#else
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
#endif
}

QStringList SystemPlatformServices::findEditors()
{
    QStringList found;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("notepad++"));
    if (!onPath.isEmpty())
        found << onPath;
#ifdef Q_OS_WIN
    for (const char *var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString base = qEnvironmentVariable(var);
        const QString exe = base + QStringLiteral("\\Notepad++\\notepad++.exe");
        if (!base.isEmpty() && QFileInfo::exists(exe) && !found.contains(exe))
            found << exe;
    }
#endif
    return found;
}

bool SystemPlatformServices::isTerminal(std::FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

void SystemPlatformServices::writeText(std::FILE *stream, const QString &text)
{
#ifdef Q_OS_WIN
    // _isatty is also true for the NUL device; only a console has a mode.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
#endif
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void SystemPlatformServices::onInterrupt(InterruptHandler handler)
{
    s_interruptHandler.store(handler);
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(&consoleControl, TRUE);
#else
    std::signal(SIGINT, &interruptSignal);
#endif
}
