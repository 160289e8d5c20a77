#include "engine/restorememory.h"

#include "common/hexutil.h"
#include "engine/operationstatus.h"

RestoreMemory::RestoreMemory(MemoryContext &context) : MemoryWriter(context, BusOperation::Restore)
{
}

bool RestoreMemory::fits(const QList<MemoryTarget> &regions, const QStringList &digits)
{
    if (regions.isEmpty() || regions.size() != digits.size())
        return false;
    for (int i = 0; i < regions.size(); ++i) {
        if (digits.at(i).size() != regions.at(i).writeCommands() * 4 || !IsHexText(digits.at(i)))
            return false;
    }
    return true;
}

bool RestoreMemory::start(const QList<MemoryTarget> &regions, const QStringList &digits)
{
    if (!fits(regions, digits))
        return false;
    int parts = 0;
    for (const MemoryTarget &t : regions)
        parts += t.writeCommands();
    m_targets = regions;
    m_images = digits;
    m_ctx.status.setCaption(BusOperation::SendSerials,
                            QLatin1String(OperationStatus::AbortCaption));
    begin(parts);
    startWrites(digits);
    return true;
}

QString &RestoreMemory::image(const MemoryTarget &)
{
    return m_images[m_index];
}

void RestoreMemory::stoppedEarly()
{
    m_ctx.status.setIdleCaption(BusOperation::SendSerials);
}
