#pragma once

#include "engine/memoryreader.h"

#include <QStringList>

// Verify after writing: the door stations just written are read back and
// compared with what was sent. Nothing read here reaches the phone table.
class VerifyWrite : public MemoryReader
{
public:
    explicit VerifyWrite(MemoryContext &context);

    // `written` holds the digits sent to each of `targets`. With `withAbort`
    // the Send serials button offers Abort meanwhile.
    // `again` is what the technician does when it differs: "send again".
    bool start(const QList<MemoryTarget> &targets, const QStringList &written, bool withAbort,
               const QString &again = QStringLiteral("send again"));
    void abort() override;

protected:
    void deviceRead(const QString &digits) override;
    void allRead() override;
    QString unchangedText() const override
    {
        return QStringLiteral("the written memory could not be compared");
    }
    QString rereadAdvice() const override { return m_again; }
    void stoppedEarly() override;
    bool hasAbortButton() const override { return m_withAbort; }

private:
    void putBack();

    QStringList m_written;
    bool m_withAbort = false;
    QString m_again;
    QList<qint32> m_differ;
    MemTable::Bookmark m_bookmark = 0;
};
