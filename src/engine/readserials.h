#pragma once

#include "engine/memoryreader.h"

#include <QStringList>

// Read serials: the phone-serial table of every active door station, MAIN
// first, rebuilt into the phone table once every door station's read is
// trusted. A failed read leaves the phone table as it was.
class ReadSerials : public MemoryReader
{
public:
    explicit ReadSerials(MemoryContext &context);

    // False when a check refused it (with its message); nothing was sent.
    bool start();
    // Buttons and door stations of the last read, for its result line.
    int buttons() const { return m_buttons; }

protected:
    void partTaken(const QString &payload) override;
    void deviceRead(const QString &digits) override;
    void allRead() override;
    QString unchangedText() const override
    {
        return QStringLiteral("the phone table is unchanged");
    }
    void stoppedEarly() override;

private:
    QStringList m_deviceImages;
    int m_buttons = 0;
};
