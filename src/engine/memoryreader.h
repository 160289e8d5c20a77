#pragma once

#include "engine/memoryoperation.h"

// Reading door-station memory: per door station the bus is initialised, its
// memory selected and read four bytes per command, one command at a time.
// Its read is trusted only when every command got exactly one valid reply
// and the line stayed quiet for a guard time after the last one; otherwise
// nothing of it is used, and it is read once more after the line drained.
class MemoryReader : public MemoryOperation
{
public:
    using MemoryOperation::MemoryOperation;

    void acknowledgement(int step, bool positive) override;
    void dataLine(int step, const QString &payload) override;
    void surplusLine() override;
    void abort() override;
    void portLost() override;

protected:
    enum class Doubt { None, Surplus, NoReply, Invalid, Refused };

    // Reads the door stations of `m_targets`, from the first.
    void startReads();

    // A valid part came: the line the operation logs for it.
    virtual void partTaken(const QString &) {}
    // A door station's whole read, trusted.
    virtual void deviceRead(const QString &digits) = 0;
    // Every door station read.
    virtual void allRead() = 0;
    // What a failed read leaves: "the phone table is unchanged".
    virtual QString unchangedText() const = 0;
    virtual QString rereadAdvice() const { return QStringLiteral("read again"); }
    // The read failed twice (or the port is gone): ends the operation.
    virtual void readFailed(const QString &failure, Doubt why);

    void supervisionExpired() override;
    // What went wrong last, for the operation's own end lines.
    Doubt lastDoubt() const { return m_lastDoubt; }

private:
    void startDevice();
    void TSelMemReadDeviceTimer();
    void partTimerFired();
    void sendPart();
    void TReadSerialsExtTimer();
    // The door station's read cannot be trusted: nothing of it is used.
    void inDoubt(Doubt why);
    void guardEnded();
    EngineTimer &partTimer();
    int dataStep() const;
    static QString doubtText(Doubt why);

    // Of the door station in work.
    bool m_inWork = false;
    bool m_repeated = false;
    int m_readsSent = 0;
    int m_partsReceived = 0;
    bool m_allSent = false;
    // The read timer ticked while a reply was outstanding: the next read
    // goes out when it comes.
    bool m_tickDue = false;
    QString m_received;
    Doubt m_lastDoubt = Doubt::None;
};
