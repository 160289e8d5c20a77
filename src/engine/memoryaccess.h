#pragma once

#include "common/actionresult.h"
#include "engine/memoryoperation.h"
#include "engine/operationstatus.h"
#include "engine/paramblockaccess.h"
#include "engine/readserials.h"
#include "engine/sendserials.h"
#include "engine/verifywrite.h"

#include <QObject>
#include <QString>

#include <functional>

class BusEngine;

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

    // True while an operation runs, waits for its Abort, drains the line or
    // sends its reset.
    bool busy() const;
    // The running operation is stopped where only its Abort goes on.
    bool waitingForAbort() const;
    // The supervision bound of the step in work.
    int supervisionMs() const;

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
    enum class Action { None, ReadSerials, SendSerials, Parameters, SendParameters, InitMemory };

    bool startAction(Action action);
    void run(MemoryOperation &operation, bool started);
    void refuse(Action action, const QString &why, bool withBox);
    void finish(const ActionResult &result);
    void onEnded(MemoryOperation &operation, const OperationEnd &end);
    void writeEnded(bool params, const OperationEnd &end, bool verified);
    bool verifyAfter(MemoryWriter &writer, bool withAbort);
    bool initMemoryChecks();
    static QString actionName(Action action);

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
    MemoryOperation *m_current = nullptr;
    Action m_action = Action::None;
    bool m_verifyingParams = false;
    bool m_verified = false;
    std::function<bool()> m_fillParams;
    std::function<void()> m_showParams;
    std::function<bool()> m_verifyOn;
};
