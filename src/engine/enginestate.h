#pragma once

#include "tables/memtable.h"

#include <QString>

// The running bus operation, named after the button that started it.
// Verify is the read-back that may follow a write, Backup the read before
// one, Restore the write of a backup.
enum class BusOperation {
    None,
    FindDevices,
    ReadSerials,
    SendSerials,
    ReadParams,
    WriteParams,
    Verify,
    Backup,
    Restore,
};

// What a progress line says the operation is doing to a door station:
// "Writing 74565 (MAIN)", "Reading the parameters of 74565 (MAIN)".
inline QString BusOperationVerb(BusOperation operation)
{
    switch (operation) {
    case BusOperation::ReadSerials:
        return QStringLiteral("Reading");
    case BusOperation::SendSerials:
        return QStringLiteral("Writing");
    case BusOperation::ReadParams:
        return QStringLiteral("Reading the parameters of");
    case BusOperation::WriteParams:
        return QStringLiteral("Writing the parameters of");
    case BusOperation::Verify:
        return QStringLiteral("Verifying");
    case BusOperation::Backup:
        return QStringLiteral("Backing up");
    case BusOperation::Restore:
        return QStringLiteral("Restoring");
    case BusOperation::FindDevices:
    case BusOperation::None:
        break;
    }
    return QString();
}

// The engine state every bus operation shares.
struct EngineState {
    int BusStep = 0;
    // The next line is the reply to the request last sent; with `AckPending`
    // that reply is the box's acknowledgement.
    bool ReplyPending = false;
    bool AckPending = false;
    quint32 InitCode = 0;
    int FoundCount = 0;
    QString LastSerial;
    BusOperation ActiveOperation = BusOperation::None;
    bool AbortRequested = false;
    int RetryCount = 0;
    quint32 MemAddress = 0;
    bool LastPartRequested = false;
    bool InitMemoryMode = false;
    MemTable::Bookmark DeviceBookmark = 0;
    // The MAIN's parameter block as 16 hex digits, read or to be written.
    QString ParamImage;
};

// Step codes of `BusStep`.
namespace Step {
constexpr int InitSearch = 0;
constexpr int Search = 1;
constexpr int InitRead = 2;
constexpr int SelMemRead = 3;
constexpr int InitWrite = 4;
constexpr int SerialsStep = 5;   // select before a write, or phone-serial data of a read
constexpr int DataStep = 6;      // phone-serial write, or parameter data of a read
constexpr int WriteParams = 7;
constexpr int SeriesType = 8;
constexpr int Idle = 99;
} // namespace Step
