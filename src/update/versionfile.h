#pragma once

#include "common/fieldutil.h"

#include <QString>

#include <optional>

// Compares two versions part by part, as numbers: 2.10 is newer than 2.9,
// 3.0 newer than 2.10, 2.8.1 newer than 2.8; a missing part counts as 0
// (2.8.0 is 2.8). Returns -1, 0 or 1 as `a` is older than, the same as or
// newer than `b`; nullopt with `error` set when either is not a version
// (digits in parts separated by single full stops).
std::optional<int> CompareVersions(const QString &a, const QString &b, QString *error);

// The version file on the server: "version;unused;size[;sha256]".
struct VersionFileInfo {
    QString version;      // field 1
    QString expectedSize; // field 3, exactly as written (compared as text)
    QString sha256;       // field 4 when it is 64 hexadecimal digits, else empty
};

VersionFileInfo ParseVersionFile(const QString &text);
