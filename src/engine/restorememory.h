#pragma once

#include "engine/memorywriter.h"

#include <QStringList>

// Restore from a backup: each region written back byte for byte, as it was
// read, then the reset. The read-back that compares follows as after any
// write.
class RestoreMemory : public MemoryWriter
{
public:
    explicit RestoreMemory(MemoryContext &context);

    // `digits` holds one text per region of `regions`. False when they do
    // not fit each other; nothing was sent.
    bool start(const QList<MemoryTarget> &regions, const QStringList &digits);
    // Whole two-byte writes only: never padded, never cut.
    static bool fits(const QList<MemoryTarget> &regions, const QStringList &digits);

protected:
    QString &image(const MemoryTarget &target) override;
    void stoppedEarly() override;
    QString againAdvice() const override { return QStringLiteral("restore again"); }

private:
    // Consumed from the front as writes are acknowledged.
    QStringList m_images;
};
