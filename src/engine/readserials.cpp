#include "engine/readserials.h"

#include "tables/installationtables.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "memimage/phoneserialcodec.h"

ReadSerials::ReadSerials(MemoryContext &context)
    : MemoryReader(context, BusOperation::ReadSerials)
{
}

bool ReadSerials::start()
{
    qint32 total = 0;
    if (m_ctx.tables.CheckDataError(total) || !planActiveDevices(false))
        return false;
    m_buttons = total;
    m_ctx.mainImage.clear();
    m_ctx.extImage.clear();
    m_deviceImages.clear();
    restrictDeviceTable();
    int parts = 0;
    for (const MemoryTarget &t : std::as_const(m_targets))
        parts += t.readCommands();
    m_ctx.status.setCaption(BusOperation::ReadSerials,
                            QLatin1String(OperationStatus::AbortCaption));
    begin(parts);
    startReads();
    return true;
}

void ReadSerials::partTaken(const QString &payload)
{
    m_ctx.log.append(
        QStringLiteral("> Received data part(%1): ").arg(m_ctx.status.progressPosition()) +
        payload);
}

void ReadSerials::deviceRead(const QString &digits)
{
    m_deviceImages.append(digits);
}

void ReadSerials::allRead()
{
    // The images in the order of the door stations: the MAIN's, then each
    // EXT's at its order number.
    for (int i = 0; i < m_targets.size(); ++i)
        (m_targets.at(i).deviceType == 0 ? m_ctx.mainImage : m_ctx.extImage)
            .append(m_deviceImages.value(i));
    DecodePhoneSerials(m_ctx.tables.tblDeviceSerials(), m_ctx.tables.tblPhoneSerials(),
                       m_ctx.mainImage, m_ctx.extImage, m_ctx.log);
    // The grid shows the list from its first button, not from the last row added.
    m_ctx.tables.tblPhoneSerials().first();
    m_ctx.status.setIdleCaption(BusOperation::ReadSerials);
    es().ActiveOperation = BusOperation::None;
    m_ctx.status.clearWork();
    m_ctx.status.setProgressPosition(0);
    es().BusStep = Step::Idle;
    m_ctx.log.append(QStringLiteral("Serials writed in read column!"));
    end(OperationEnd::done());
}

void ReadSerials::stoppedEarly()
{
    m_ctx.status.setIdleCaption(BusOperation::ReadSerials);
    restoreDeviceTable();
}
