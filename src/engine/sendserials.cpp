#include "engine/sendserials.h"

#include "common/hexutil.h"
#include "tables/installationtables.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "memimage/phoneserialcodec.h"

SendSerials::SendSerials(MemoryContext &context) : MemoryWriter(context, BusOperation::SendSerials)
{
}

bool SendSerials::start(bool askLength)
{
    if (!prepare(askLength))
        return false;
    go();
    return true;
}

bool SendSerials::prepare(bool askLength)
{
    m_planned.clear();
    qint32 total = 0;
    if (m_ctx.tables.CheckDataError(total) || !planActiveDevices(true) ||
        (askLength && !m_ctx.tables.confirmSendLength(total)))
        return false;
    m_buttons = total;
    EncodePhoneSerials(m_ctx.tables.tblDeviceSerials(), m_ctx.tables.tblPhoneSerials(),
                       m_ctx.mainImage, m_ctx.extImage, m_ctx.log);

    // What each door station gets, cut from the images now: a door station
    // never takes digits that belong to another.
    QStringList written;
    int extAt = 0;
    int parts = 0;
    for (const MemoryTarget &t : std::as_const(m_targets)) {
        const int chars = t.writeCommands() * 4;
        const QString &image = t.deviceType == 0 ? m_ctx.mainImage : m_ctx.extImage;
        const int at = t.deviceType == 0 ? 0 : extAt;
        if (t.deviceType == 1)
            extAt += chars;
        if (image.size() < at + chars || !IsHexText(image.mid(at, chars))) {
            m_ctx.log.append(QStringLiteral("> ERROR: No complete memory image for door station "
                                            "%1. Nothing was sent.")
                                 .arg(t.serial));
            return false;
        }
        written.append(image.mid(at, chars));
        parts += t.writeCommands();
    }
    m_planned = written;
    m_parts = parts;
    return true;
}

void SendSerials::go()
{
    restrictDeviceTable();
    m_ctx.status.setCaption(BusOperation::SendSerials,
                            QLatin1String(OperationStatus::AbortCaption));
    begin(m_parts);
    startWrites(m_planned);
}

QString &SendSerials::image(const MemoryTarget &target)
{
    return target.deviceType == 0 ? m_ctx.mainImage : m_ctx.extImage;
}

void SendSerials::stoppedEarly()
{
    m_ctx.status.setIdleCaption(BusOperation::SendSerials);
}
