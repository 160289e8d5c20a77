#pragma once

#include "common/platformservices.h"

#include <QStringList>

// Test double: records each call and does nothing else.
class RecordingPlatformServices : public PlatformServices
{
public:
    bool startProgram(const QString &path, const QStringList &args, bool hidden) override;
    bool openWithDefault(const QString &path) override;
    bool copyFileOver(const QString &source, const QString &target) override;

    QStringList calls;
    bool copyResult = true;
    // What starting a program and opening a file report: false stands for a
    // system where neither the editor nor a default action is there.
    bool startResult = true;
    bool openResult = true;
};
