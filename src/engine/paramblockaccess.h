#pragma once

#include "engine/memoryreader.h"
#include "engine/memorywriter.h"

// Parameters: the eight-byte parameter block of the MAIN in the device
// table's current row, read into `ParamImage`.
class ParamRead : public MemoryReader
{
public:
    explicit ParamRead(MemoryContext &context);

    // False when the current row is not a MAIN; nothing was sent.
    bool start();
    qint32 serial() const { return m_targets.isEmpty() ? 0 : m_targets.first().serial; }

protected:
    void partTaken(const QString &payload) override;
    void deviceRead(const QString &digits) override;
    void allRead() override;
    QString unchangedText() const override
    {
        return QStringLiteral("the parameters are unchanged");
    }
    void stoppedEarly() override;
    void readFailed(const QString &failure, Doubt why) override;

private:
    QString m_block;
};

// Send parameters and Init memory: a parameter block written to the MAIN in
// the device table's current row. After Init memory the MAIN has four
// buttons ringing the test phones 101 to 104.
class ParamWrite : public MemoryWriter
{
public:
    explicit ParamWrite(MemoryContext &context);

    // False when refused before anything was sent (the log or a message
    // says why).
    bool start(const QString &block, bool initMemory);
    // The same in two halves, with the backup in between.
    bool prepare(const QString &block, bool initMemory);
    void go();
    qint32 serial() const { return m_targets.isEmpty() ? 0 : m_targets.first().serial; }

protected:
    QString &image(const MemoryTarget &target) override;
    void allWritten() override;
    bool hasAbortButton() const override { return false; }

private:
    QString m_block;
    bool m_initMemory = false;
};
