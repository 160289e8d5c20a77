#pragma once

#include "common/actionresult.h"
#include "engine/memorybackup.h"
#include "engine/memoryoperation.h"
#include "engine/operationstatus.h"
#include "engine/paramblockaccess.h"
#include "engine/readserials.h"
#include "engine/restorememory.h"
#include "engine/sendserials.h"
#include "engine/verifywrite.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class BusEngine;

// Where the backups read before a write go.
struct BackupStore {
    using Save = std::function<QString(const QList<MemoryTarget> &regions,
                                       const QStringList &digits, QString &error)>;
    // "Back up before writing"; no backup when not set.
    std::function<bool()> enabled;
    // Asked before any frame: empty when a backup can be written, otherwise
    // why not.
    std::function<QString()> checkPlace;
    // Saves what was read; the file's path, or empty with `error`.
    Save save;
};

// The memory operations behind the window's buttons: Read serials, Send
// serials, Parameters, Send parameters and Init memory, each with the
// read-back after a write when "Verify after writing" is on, and one result
// line for every action the technician started.
class MemoryAccess : public QObject
{
    Q_OBJECT
public:
    MemoryAccess(BusEngine &engine, OperationLog &log, SerialLink &port, InstallationTables &tables,
                 Dialogs &dialogs, EngineClock &clock, QObject *parent = nullptr);
    ~MemoryAccess() override;

    OperationStatus &status() { return m_status; }
    EngineState &state();

    // Button handlers: each press starts the operation, or aborts it while
    // the button shows "Abort".
    void btnReadSNClick();
    void btnSendSNClick();
    void btnParamsClick();
    // "Send parameters": `block` to the MAIN in the device table's current row.
    void startParamWrite(const QString &block);
    // "Init memory": the default block to the MAIN in the current row, then
    // Send serials of its four test phones. Every check runs first.
    void startInitMemory();
    // Backup: `regions` read and handed to `save`, nothing written.
    void startBackup(const QList<MemoryTarget> &regions, const BackupStore::Save &save);
    // Restore: each region written back with its digits, then read back and
    // compared. Backed up first like every write.
    void startRestore(const QList<MemoryTarget> &regions, const QStringList &digits);
    // A restore refused before it started: its result line.
    void refuseRestore(const QString &why) { refuse(Action::Restore, why, false); }
    Dialogs &dialogs() { return m_dialogs; }

    // Every write (Send serials, Send parameters, Init memory, Restore) reads
    // the memory it will touch first and stores it here; when that fails,
    // nothing is written.
    void setBackupStore(BackupStore store) { m_backupStore = std::move(store); }

    // The parameter block as the MAIN last read or took it.
    const QString &knownParamBlock() const { return m_knownParamBlock; }
    void setKnownParamBlock(const QString &block) { m_knownParamBlock = block; }
    // The result line of the last verify, and when it came.
    const QString &lastVerify() const { return m_lastVerify; }
    const QDateTime &lastVerifyTime() const { return m_lastVerifyTime; }
    void setLastVerify(const QString &line, const QDateTime &time)
    {
        m_lastVerify = line;
        m_lastVerifyTime = time;
    }

    // True while an operation runs, waits for its Abort, drains the line or
    // sends its reset.
    bool busy() const;
    // The running operation is stopped where only its Abort goes on.
    bool waitingForAbort() const;
    // The supervision bound of the step in work.
    int supervisionMs() const;
    // The operation holding the bus, for a progress display; null when none.
    const MemoryOperation *runningOperation() const { return busy() ? m_current : nullptr; }

    // The parameters dialog: filled from `ParamImage` (false when it cannot
    // be) and shown modally after a parameter read.
    void setParamsDialog(std::function<bool()> fill, std::function<void()> show)
    {
        m_fillParams = std::move(fill);
        m_showParams = std::move(show);
    }
    // "Verify after writing", read at the moment a write ends.
    void setVerifyAfterWrite(std::function<bool()> isOn) { m_verifyOn = std::move(isOn); }
    // "Read at reply speed", read at every reply.
    void setFastRead(std::function<bool()> isOn) { m_context.fastRead = std::move(isOn); }

    // The hexadecimal memory images of the phone serials.
    QString MainImage;
    QString ExtImage;

signals:
    // The window recomputes its button states.
    void buttonStatesChanged();
    // One operation ended (a write, its read-back, a read); `ok` is false
    // when it failed or was aborted.
    void operationFinished(BusOperation operation, bool ok);

private:
    enum class Action {
        None,
        ReadSerials,
        SendSerials,
        Parameters,
        SendParameters,
        InitMemory,
        Backup,
        Restore,
    };

    bool startAction(Action action);
    void run(MemoryOperation &operation, bool started);
    void refuse(Action action, const QString &why, bool withBox);
    void finish(const ActionResult &result);
    void onEnded(MemoryOperation &operation, const OperationEnd &end);
    void writeEnded(bool params, const OperationEnd &end, bool verified);
    bool verifyAfter(MemoryWriter &writer, bool withAbort);
    bool initMemoryChecks();
    static QString actionName(Action action);
    bool backupWanted() const { return m_backupStore.enabled && m_backupStore.enabled(); }
    // Reads `regions` for the backup, then runs `write`; a backup that cannot
    // be read or saved ends the action with nothing written.
    void backupThen(const QList<MemoryTarget> &regions, BusOperation abortButton,
                    std::function<void()> write);
    void backupEnded(const OperationEnd &end);
    void restoreEnded(const OperationEnd &end, bool verify);

    BusEngine &m_engine;
    Dialogs &m_dialogs;
    EngineClock &m_clock;
    OperationStatus m_status;
    MemoryContext m_context;
    ReadSerials m_readSerials;
    SendSerials m_sendSerials;
    ParamRead m_paramRead;
    ParamWrite m_paramWrite;
    VerifyWrite m_verify;
    MemoryBackup m_backup;
    RestoreMemory m_restore;
    MemoryOperation *m_current = nullptr;
    Action m_action = Action::None;
    bool m_verifyingParams = false;
    bool m_verified = false;
    // A verify ended within the running action: its result line is the
    // last verify's.
    bool m_verifyRan = false;
    std::function<bool()> m_fillParams;
    std::function<void()> m_showParams;
    std::function<bool()> m_verifyOn;
    BackupStore m_backupStore;
    // What the backup hands its digits to, and what runs after it.
    BackupStore::Save m_backupSave;
    std::function<void()> m_afterBackup;
    QString m_knownParamBlock;
    QString m_lastVerify;
    QDateTime m_lastVerifyTime;
};
