#pragma once

#include "common/actionresult.h"
#include "engine/enginestate.h"
#include "tables/memtable.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class BusEngine;
class DeviceTable;
class Dialogs;
class EngineClock;
class EngineTimer;
class InstallationTables;
class OperationLog;
class OperationStatus;
class SerialLink;

// One door station of a memory operation, taken from the device table when
// the operation starts, so that edits in the grid cannot change what a
// running operation reads or writes.
struct MemoryTarget {
    MemTable::Bookmark row = 0;
    qint32 serial = 0;
    int deviceType = 0;  // 0 MAIN, 1 EXT
    int seriesCode = 0;
    bool paramBlock = false;  // the parameter block, not the phone serials
    quint32 firstRead = 0;
    quint32 lastRead = 0;
    quint32 firstWrite = 0;
    quint32 lastWrite = 0;

    int readCommands() const { return int((lastRead - firstRead) / 4 + 1); }
    int writeCommands() const { return int((lastWrite - firstWrite) / 2 + 1); }
    int imageChars() const { return readCommands() * 8; }
};

// The phone-serial range of a door station; nothing for a MAIN of no
// supported series.
std::optional<MemoryTarget> PhoneSerialTarget(qint32 serial, int deviceType, int seriesCode);
// The parameter block in front of a MAIN's phone serials.
MemoryTarget ParamBlockTarget(qint32 serial);
// Any region of a door station's memory, by its read addresses: `bytes`, a
// multiple of 4, from `firstRead`.
MemoryTarget RegionTarget(qint32 serial, int deviceType, quint32 firstRead, int bytes);
// The phone-serial ranges of the active door stations that have one, in
// order, each with its row.
QList<MemoryTarget> ActivePhoneSerialTargets(DeviceTable &devices);

// What every memory operation works with.
struct MemoryContext {
    BusEngine &engine;
    OperationLog &log;
    SerialLink &port;
    InstallationTables &tables;
    Dialogs &dialogs;
    EngineClock &clock;
    OperationStatus &status;
    // The hexadecimal memory images of the phone serials.
    QString &mainImage;
    QString &extImage;
    // "Read at reply speed": the next read goes out as soon as a reply is in.
    std::function<bool()> fastRead;
};

// How an operation ended. `failure` says what failed and what to do; the
// action's name goes in front of it in the result line.
struct OperationEnd {
    bool ok = true;
    ActionResult::Outcome outcome = ActionResult::Outcome::Done;
    QString failure;

    static OperationEnd done() { return {}; }
    static OperationEnd failed(const QString &why,
                               ActionResult::Outcome outcome = ActionResult::Outcome::BusFailed)
    {
        return {false, outcome, why};
    }
};

// What the memory operations share: their door stations, the supervision
// of every step that waits for a reply, the drain, and how they begin and
// end. An operation runs from its start until the bus is free again, also
// while it waits for its Abort, drains the line or sends its reset.
class MemoryOperation
{
public:
    MemoryOperation(MemoryContext &context, BusOperation kind);
    virtual ~MemoryOperation();
    MemoryOperation(const MemoryOperation &) = delete;
    MemoryOperation &operator=(const MemoryOperation &) = delete;

    BusOperation kind() const { return m_kind; }
    bool running() const { return m_running; }
    // Stopped where only the technician's Abort goes on.
    bool waitingForAbort() const { return m_waitingForAbort; }
    const QList<MemoryTarget> &targets() const { return m_targets; }
    // The target in work, an index into targets().
    int targetIndex() const { return m_index; }
    // The supervision bound of the step in work.
    int supervisionMs() const { return m_supervisionMs; }

    // Fed by the dispatcher while this operation holds the bus.
    virtual void acknowledgement(int step, bool positive) = 0;
    virtual void dataLine(int step, const QString &payload);
    virtual void surplusLine() = 0;
    // The Abort button.
    virtual void abort() = 0;
    // The port was found unusable when sending: stopped as by Abort.
    void portUnusable()
    {
        m_portUnusable = true;
        abort();
    }
    virtual void portLost() = 0;
    // The supervision timer fired: expired unless there was activity since.
    void supervisionTick();

    // Called once the operation has ended and the bus is free again.
    std::function<void(const OperationEnd &)> ended;

protected:
    virtual void supervisionExpired() = 0;
    // Whether the operation has an Abort button to wait for.
    virtual bool hasAbortButton() const { return true; }
    // Captions and table put back when the operation stops early.
    virtual void stoppedEarly() {}

    EngineState &es();
    MemoryTarget &target() { return m_targets[m_index]; }
    bool hasTarget() const { return m_index >= 0 && m_index < m_targets.size(); }
    bool lastTarget() const { return m_index + 1 >= m_targets.size(); }

    // Marks the operation running: `ActiveOperation` is set, captions,
    // progress and elapsed time start.
    void begin(int progressMaximum);
    // The bus is free again: step 99, no supervision, no step timer.
    void end(const OperationEnd &how);

    // What every Abort does at once: no step goes on, the caption, progress
    // and elapsed time are put back. False when there is nothing to abort.
    bool haltForAbort();

    void armSupervision(const EngineTimer &stepTimer);
    void stopSupervision();
    // An ended or aborted operation's next step must not fire into the one
    // started after it.
    void stopStepTimers();

    // InitCode from the door station in work, then the initialisation.
    void initBus(int step, const EngineTimer &supervisionTimer);
    // Selects the door station in work; its acknowledgement is awaited.
    bool sendSelect(const EngineTimer &supervisionTimer);
    // False, with the operation stopped as by its Abort, when the port
    // refused the frame.
    bool sent(bool ok);

    // After a refusal that is left to the technician: the "> ERROR:" line
    // says to press Abort. False for an operation without an Abort button,
    // which must end instead.
    bool waitForAbort(const QString &error, const QString &advice);
    void stopWaitingForAbort() { m_waitingForAbort = false; }

    // The active rows in order; false (with its error box) when one has no
    // phone-serial range, or, for a write, no layout.
    bool planActiveDevices(bool write);
    void restrictDeviceTable();
    void restoreDeviceTable();
    void gotoTarget();
    // Tells the status which door stations the operation works through and
    // how long their commands take, for its estimate of the time left.
    void planWork(bool write, int msPerCommand, int msPerTarget);
    void UpdateBtnState();
    // "74565" or "703710, 703712"
    static QString serialList(const QList<qint32> &serials);
    // Advice such as "send again" at the start of a sentence.
    static QString capitalised(const QString &text);

    MemoryContext &m_ctx;
    QList<MemoryTarget> m_targets;
    int m_index = 0;
    // The stop came from the port, not from the technician.
    bool m_portUnusable = false;

private:
    BusOperation m_kind;
    bool m_running = false;
    bool m_waitingForAbort = false;
    bool m_restricted = false;
    int m_supervisionMs = 3000;
    qint64 m_lastActivityMs = 0;
};
