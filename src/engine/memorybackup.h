#pragma once

#include "engine/memoryreader.h"

#include <QStringList>

// The backup read before a write: the regions the write will touch, read
// as they are. Nothing read here reaches the tables; the digits go to the
// backup file, and the write starts only when every region was read.
class MemoryBackup : public MemoryReader
{
public:
    explicit MemoryBackup(MemoryContext &context);

    // Reads `regions`, one target each. The button of `abortButton` offers
    // Abort meanwhile; BusOperation::None for an action without one.
    bool start(const QList<MemoryTarget> &regions, BusOperation abortButton);
    // One text of digits per region, once the read has ended well.
    const QStringList &digits() const { return m_digits; }

protected:
    void deviceRead(const QString &digits) override;
    void allRead() override;
    QString unchangedText() const override { return QStringLiteral("nothing was written"); }
    QString rereadAdvice() const override { return QStringLiteral("try again"); }
    void stoppedEarly() override;
    bool hasAbortButton() const override { return m_abortButton != BusOperation::None; }

private:
    void putBack();

    QStringList m_digits;
    BusOperation m_abortButton = BusOperation::None;
    MemTable::Bookmark m_bookmark = 0;
};
