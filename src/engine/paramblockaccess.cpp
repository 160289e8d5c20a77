#include "engine/paramblockaccess.h"

#include "tables/installationtables.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "memimage/paramblock.h"

ParamRead::ParamRead(MemoryContext &context) : MemoryReader(context, BusOperation::ReadParams) {}

bool ParamRead::start()
{
    DeviceTable &devices = m_ctx.tables.tblDeviceSerials();
    if (!devices.hasCurrent() || !devices.isMain())
        return false;
    m_targets = {ParamBlockTarget(devices.intValue(DeviceTable::SerialNo).value_or(0))};
    m_targets.first().row = devices.bookmark();
    es().ParamImage.clear();
    m_block.clear();
    m_ctx.status.setCaption(BusOperation::ReadParams, QLatin1String(OperationStatus::AbortCaption));
    begin(m_targets.first().readCommands());
    startReads();
    return true;
}

void ParamRead::partTaken(const QString &payload)
{
    m_ctx.log.append(
        QStringLiteral("> Received param part(%1): ").arg(m_ctx.status.progressPosition()) +
        payload);
}

void ParamRead::deviceRead(const QString &digits)
{
    m_block = digits;
}

void ParamRead::allRead()
{
    es().ParamImage = m_block;
    m_ctx.log.append(QStringLiteral("Received all parameters!"));
    m_ctx.status.setIdleCaption(BusOperation::ReadParams);
    end(OperationEnd::done());
}

void ParamRead::stoppedEarly()
{
    m_ctx.status.setIdleCaption(BusOperation::ReadParams);
}

void ParamRead::readFailed(const QString &failure, Doubt why)
{
    if (why == Doubt::Invalid)
        m_ctx.log.append(QStringLiteral("> ERROR: wrong length in parameters!"));
    MemoryReader::readFailed(failure, why);
}

ParamWrite::ParamWrite(MemoryContext &context) : MemoryWriter(context, BusOperation::WriteParams)
{
}

bool ParamWrite::start(const QString &block, bool initMemory)
{
    if (!prepare(block, initMemory))
        return false;
    go();
    return true;
}

bool ParamWrite::prepare(const QString &block, bool initMemory)
{
    DeviceTable &devices = m_ctx.tables.tblDeviceSerials();
    if (!devices.hasCurrent() || !devices.isMain())
        return false;
    if (!IsParamBlock(block)) {
        // Only a whole block of 16 digits may reach the door station.
        m_ctx.log.append(QStringLiteral("> ERROR: Parameter block [") + block +
                         QStringLiteral("] is not valid! Nothing was sent."));
        return false;
    }
    m_targets = {ParamBlockTarget(devices.intValue(DeviceTable::SerialNo).value_or(0))};
    m_targets.first().row = devices.bookmark();
    m_block = block;
    m_initMemory = initMemory;
    return true;
}

void ParamWrite::go()
{
    EngineState &s = es();
    s.ParamImage = m_block;
    s.InitMemoryMode = m_initMemory;
    begin(m_targets.first().writeCommands());
    startWrites({m_block});
}

QString &ParamWrite::image(const MemoryTarget &)
{
    return es().ParamImage;
}

void ParamWrite::allWritten()
{
    EngineState &s = es();
    if (!s.InitMemoryMode)
        return;
    // The door station now holds the default block: four buttons ringing
    // the test phones.
    DeviceTable &devices = m_ctx.tables.tblDeviceSerials();
    PhoneTable &phones = m_ctx.tables.tblPhoneSerials();
    devices.gotoBookmark(target().row);
    SetFieldValue(devices, DeviceTable::DeviceKeyNo, 4);
    // The rows, not the names: names belong to button numbers.
    phones.clear();
    for (qint32 id = 1; id <= 4; ++id)
        phones.appendRow(id, 100 + id, std::nullopt);
}
