#include "engine/verifywrite.h"

#include "common/hexutil.h"
#include "tables/installationtables.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"

VerifyWrite::VerifyWrite(MemoryContext &context) : MemoryReader(context, BusOperation::Verify) {}

bool VerifyWrite::start(const QList<MemoryTarget> &targets, const QStringList &written,
                        bool withAbort, const QString &again)
{
    m_again = again;
    if (targets.isEmpty() || written.size() != targets.size())
        return false;
    m_targets = targets;
    m_written = written;
    m_withAbort = withAbort;
    m_differ.clear();
    m_bookmark = m_ctx.tables.tblDeviceSerials().bookmark();
    int parts = 0;
    for (const MemoryTarget &t : std::as_const(m_targets))
        parts += t.readCommands();
    if (m_withAbort)
        m_ctx.status.setCaption(BusOperation::SendSerials,
                                QLatin1String(OperationStatus::AbortCaption));
    m_ctx.log.append(QStringLiteral("> Verifying written memory..."));
    begin(parts);
    startReads();
    return true;
}

void VerifyWrite::abort()
{
    if (running() && !es().AbortRequested)
        m_ctx.log.append(QStringLiteral("> Verify aborted"));
    MemoryReader::abort();
}

void VerifyWrite::deviceRead(const QString &digits)
{
    const MemoryTarget &t = target();
    // A Pentry MAIN gets the front of its image written and read.
    const QString written = m_written.at(m_index);
    const QString read = digits.left(written.size());
    if (read.compare(written, Qt::CaseInsensitive) == 0) {
        m_ctx.log.append(QStringLiteral("> Verify OK: %1").arg(t.serial));
        return;
    }
    m_differ.append(t.serial);
    int at = 0;
    while (at < written.size() && at < read.size() && written.at(at).toUpper() == read.at(at).toUpper())
        ++at;
    // Named by the two-byte part it lies in, as it was written.
    const int part = at / 4;
    m_ctx.log.append(QStringLiteral("> ERROR: Verify %1: address %2 written %3, read %4")
                         .arg(t.serial)
                         .arg(IntToHexText(t.firstRead + quint32(part * 2)))
                         .arg(written.mid(part * 4, 4), read.mid(part * 4, 4)));
}

void VerifyWrite::allRead()
{
    putBack();
    if (m_differ.isEmpty()) {
        end(OperationEnd::done());
        return;
    }
    end(OperationEnd::failed(
        QStringLiteral("the memory read back differs from what was written on door station %1. "
                       "%2; if it differs again, the door station's memory is faulty.")
            .arg(serialList(m_differ))
            .arg(capitalised(m_again))));
}

void VerifyWrite::stoppedEarly()
{
    putBack();
}

void VerifyWrite::putBack()
{
    if (m_withAbort)
        m_ctx.status.setIdleCaption(BusOperation::SendSerials);
    m_ctx.tables.tblDeviceSerials().gotoBookmark(m_bookmark);
}
