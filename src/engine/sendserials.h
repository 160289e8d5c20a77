#pragma once

#include "engine/memorywriter.h"

#include <QStringList>

// Send serials: the phone table encoded and written to every active door
// station, MAIN first, then the reset.
class SendSerials : public MemoryWriter
{
public:
    explicit SendSerials(MemoryContext &context);

    // False when a check, the layout refusal or the length question stopped
    // it (each with its message); nothing was sent. `askLength` false skips
    // the length question, already answered by the caller.
    bool start(bool askLength = true);
    // The same in two halves, so that the memory it will write can be backed
    // up in between: `prepare` runs every check and fixes what each door
    // station gets; `go` writes exactly that.
    bool prepare(bool askLength = true);
    void go();
    int buttons() const { return m_buttons; }

protected:
    QString &image(const MemoryTarget &target) override;
    void stoppedEarly() override;

private:
    int m_buttons = 0;
    QStringList m_planned;
    int m_parts = 0;
};
