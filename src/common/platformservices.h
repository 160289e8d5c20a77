#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// Operating-system services the program needs, behind one seam: Windows
// and Linux branches here; tests use a recording fake.
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;
    // Starts a program detached; `hidden` asks for no visible window.
    virtual bool startProgram(const QString &path, const QStringList &args = {},
                              bool hidden = false) = 0;
    // Opens a file with the system's default action.
    virtual bool openWithDefault(const QString &path) = 0;
    // Copies `source` over `target`, replacing it. On failure the old target
    // is left as it was.
    virtual bool copyFileOver(const QString &source, const QString &target) = 0;
    // Renames a file, never replacing an existing `to`; 0 on success,
    // otherwise the operating system's error code, which the log shows.
    virtual int moveFileNoReplace(const QString &from, const QString &to) = 0;
    // Deletes a file; 0 or the operating system's error code.
    virtual int deleteFile(const QString &path) = 0;
    // The editors to open a phone list with, best first: "notepad++" on the
    // search path, and on Windows where its installer puts it.
    virtual QStringList findEditors() = 0;
    // Whether `stream` goes to a terminal (a console window on Windows).
    virtual bool isTerminal(std::FILE *stream) = 0;
    // Writes `text` to standard output or error and flushes it. A Windows
    // console window gets it as Unicode (its OEM code page would garble
    // names with umlauts); files and pipes get the local 8-bit encoding.
    virtual void writeText(std::FILE *stream, const QString &text) = 0;
    // Ctrl-C (and Ctrl-Break on Windows) calls `handler`, on whatever thread
    // the system chooses, so it may only set a flag. When it returns false
    // the system's default action ends the program.
    using InterruptHandler = bool (*)();
    virtual void onInterrupt(InterruptHandler handler) = 0;
};

class SystemPlatformServices : public PlatformServices
{
public:
    bool startProgram(const QString &path, const QStringList &args, bool hidden) override;
    bool openWithDefault(const QString &path) override;
    bool copyFileOver(const QString &source, const QString &target) override;
    int moveFileNoReplace(const QString &from, const QString &to) override;
    int deleteFile(const QString &path) override;
    QStringList findEditors() override;
    bool isTerminal(std::FILE *stream) override;
    void writeText(std::FILE *stream, const QString &text) override;
    void onInterrupt(InterruptHandler handler) override;
};
