#include "engine/memorybackup.h"

#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "tables/installationtables.h"

MemoryBackup::MemoryBackup(MemoryContext &context) : MemoryReader(context, BusOperation::Backup) {}

bool MemoryBackup::start(const QList<MemoryTarget> &regions, BusOperation abortButton)
{
    if (regions.isEmpty())
        return false;
    m_targets = regions;
    m_digits.clear();
    m_abortButton = abortButton;
    // The write after it starts from the row the technician chose.
    m_bookmark = m_ctx.tables.tblDeviceSerials().bookmark();
    int parts = 0;
    for (const MemoryTarget &t : std::as_const(m_targets))
        parts += t.readCommands();
    if (hasAbortButton())
        m_ctx.status.setCaption(m_abortButton, QLatin1String(OperationStatus::AbortCaption));
    m_ctx.log.append(QStringLiteral("> Backing up the memory to be written..."));
    begin(parts);
    startReads();
    return true;
}

void MemoryBackup::deviceRead(const QString &digits)
{
    const MemoryTarget &t = target();
    m_digits.append(digits);
    m_ctx.log.append(QStringLiteral("> Backup read: door station %1, %2 bytes from %3.")
                         .arg(t.serial)
                         .arg(digits.size() / 2)
                         .arg(t.firstRead, 4, 16, QLatin1Char('0')));
}

void MemoryBackup::allRead()
{
    putBack();
    end(OperationEnd::done());
}

void MemoryBackup::stoppedEarly()
{
    putBack();
}

void MemoryBackup::putBack()
{
    if (hasAbortButton())
        m_ctx.status.setIdleCaption(m_abortButton);
    m_ctx.tables.tblDeviceSerials().gotoBookmark(m_bookmark);
}
