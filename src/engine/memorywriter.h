#pragma once

#include "engine/memoryoperation.h"

#include <QStringList>

// Writing door-station memory, stop-and-wait: per door station the bus is
// initialised, its memory selected and written two bytes per command, each
// sent after the previous one was acknowledged. Every write ends with the
// reset.
//
// Each address has three repetitions, for refusals and lost acknowledgements
// alike, granted anew by every positive acknowledgement: the same two bytes
// again at the same address are harmless. A surplus line after a positive
// acknowledgement shows that acknowledgement may have belonged to another
// line, so its command goes out again; and a door station is left only after
// the line stayed quiet for a guard time.
class MemoryWriter : public MemoryOperation
{
public:
    using MemoryOperation::MemoryOperation;

    void acknowledgement(int step, bool positive) override;
    void surplusLine() override;
    void abort() override;
    void portLost() override;

    // What each door station was sent, for the read-back.
    const QStringList &written() const { return m_written; }

protected:
    // Writes `written` (one text of digits per door station of `m_targets`),
    // from the first.
    void startWrites(const QStringList &written);

    // The image the door station in work is written from, consumed from the
    // front as writes are acknowledged.
    virtual QString &image(const MemoryTarget &target) = 0;
    // Every door station written, before the reset.
    virtual void allWritten() {}
    // What the technician does after a failure: "send again".
    virtual QString againAdvice() const { return QStringLiteral("send again"); }

    void supervisionExpired() override;

private:
    enum class Command { None, Init, Select, Write };

    void startDevice();
    void sendInit();
    void TSelMemWriteDeviceTimer();
    void partTimerFired();
    void TWriteSerialsExtTimer();
    void TResetTimer();
    void guardEnded();
    void resend(Command command);
    // The address's repetitions are used up.
    void budgetSpent(Command command);
    // The write cannot go on: its "> ERROR:" lines are written; the reset follows.
    void failWrite(const QString &failure);
    // The door stations of the operation not written: those after the one
    // in work, and with `untouchedCurrent` the one in work when no write
    // went out to it. Empty when there are none.
    QString notWritten(bool untouchedCurrent) const;
    void logNotWritten(bool untouchedCurrent);
    QString mayBeIncomplete() const;
    EngineTimer &partTimer();
    int writeStep() const;

    QStringList m_written;
    // The command awaiting its acknowledgement, and the last one acknowledged.
    Command m_outstanding = Command::None;
    Command m_acked = Command::None;
    bool m_ackedPositive = false;
    quint32 m_ackedAddress = 0;
    QString m_ackedDigits;
    QString m_sentDigits;
    // A write went out to the door station in work.
    bool m_deviceTouched = false;
    // Of the command in work, since its last positive acknowledgement.
    int m_refusals = 0;
    int m_noAnswers = 0;
    // Set once the write cannot complete; the result line's reason.
    QString m_failure;
};
