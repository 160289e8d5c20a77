#pragma once

#include "common/platformservices.h"

#include <QStringList>

// Test double: records each call. It starts no program and opens nothing;
// files are moved and deleted for real, as the tests work in temporary
// folders and check the files.
class RecordingPlatformServices : public PlatformServices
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

    QStringList calls;
    bool copyResult = true;
    // What starting a program and opening a file report: false stands for a
    // system where neither the editor nor a default action is there.
    bool startResult = true;
    bool openResult = true;
    QStringList editors;
    bool terminal = false;
    InterruptHandler interruptHandler = nullptr;

private:
    SystemPlatformServices m_system;
};
