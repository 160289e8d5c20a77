// Soak: write-and-read cycles of a MAIN and two EXT door stations on the
// in-process simulator in virtual time, each cycle with random faults from a repeatable generator
// (refusals, lost replies, replies late past the time-out, garbled and split
// lines, key presses before a reply and telegram pairs at random moments).
//
// After every operation it checks what a technician relies on:
//   - each door station's memory is what was written, or a "> ERROR:" line
//     of the operation names that door station;
//   - a read gives exactly the memory, or fails with the phone table as it was;
//   - no operation outlives its supervision bound (else: a hang);
//   - the bus is free again afterwards (the buttons come back);
//   - one result line, "> Done:" only when the memory or the table is right,
//     "> FAILED:" only with an "> ERROR:" line or an abort.
//
//   bench_soak [cycles] [start]     (defaults 200 and 1; start: the random generator's)
//
// SOAK_FAULT_RATE (faults per command, default 0.004) and SOAK_PRESS_GAP_MS
// (mean time between key presses, default 90000) make the bus rougher.
//
// It prints the figures and exits 1 when there was a violation or a hang.
#include "support/busrig.h"
#include "memimage/phoneserialcodec.h"
#include "tables/seriestype.h"

#include <QCoreApplication>
#include <QMap>

#include <cstdio>
#include <cstdlib>
#include <random>

using sim::Command;
using sim::Fault;

namespace {

struct Station {
    const char *line;
    int keys;
};
const Station Stations[] = {{"main 74565 type=A00 version=010", 20},
                            {"ext 703710 type=000 version=702", 16},
                            {"ext 703712 type=000 version=702", 26}};
constexpr int StepMs = 300;                 // every engine timer
constexpr int SupervisionMs = 10 * StepMs;  // at least 3 s
constexpr int DrainGuardMs = 2 * StepMs;
constexpr int DrainMaxMs = 10 * StepMs;

QString kindName(Fault::Kind kind)
{
    switch (kind) {
    case Fault::Kind::Negative:
        return QStringLiteral("refusal");
    case Fault::Kind::Drop:
        return QStringLiteral("lost reply");
    case Fault::Kind::Late:
        return QStringLiteral("late reply");
    case Fault::Kind::Garble:
        return QStringLiteral("garbled line");
    case Fault::Kind::Split:
        return QStringLiteral("split line");
    case Fault::Kind::Telegram:
        return QStringLiteral("key press before a reply");
    default:
        return QStringLiteral("other");
    }
}

class Soak
{
public:
    Soak(int cycles, unsigned start) : m_cycles(cycles), m_rng(start) {}

    int run();

private:
    bool setUp();
    void cycle(int n);
    // Runs the action `press` starts to its end; false for a hang.
    bool runAction(const std::function<void()> &press, int frames, int from);
    void violation(const QString &what);
    QString memoryOf(const MemoryTarget &t);
    QList<MemoryTarget> targets() const;
    QStringList phoneRows() const;
    QStringList expectedRows();
    void randomTable();
    Fault chooseFault(Command command);

    int m_cycle = 0;
    const int m_cycles;
    std::mt19937 m_rng;
    BusRig m_rig;
    FakeClock &m_clock = m_rig.clock;
    OperationLog &m_log = m_rig.log;
    sim::QbxSimulator &m_sim = m_rig.simulator;
    ScriptedDialogs &m_dialogs = m_rig.dialogs;
    BusSession &m_session = m_rig.session;
    InstallationTables &m_tables = m_session.tables();

    bool m_faultsOn = false;
    double m_faultRate = qEnvironmentVariableIsSet("SOAK_FAULT_RATE")
                             ? qEnvironmentVariable("SOAK_FAULT_RATE").toDouble()
                             : 0.004;
    // Mean time between two key presses somewhere on the bus.
    double m_pressGapMs = qEnvironmentVariableIntValue("SOAK_PRESS_GAP_MS") > 0
                              ? qEnvironmentVariableIntValue("SOAK_PRESS_GAP_MS")
                              : 90000;
    QMap<QString, int> m_faults;
    int m_done[2] = {0, 0};    // write, read
    int m_failed[2] = {0, 0};
    int m_violations = 0;
    int m_hangs = 0;
    int m_aborts = 0;
};

bool Soak::setUp()
{
    m_session.setParamsDialog([]() { return true; }, []() {});
    for (EngineTimer *timer : m_session.timers())
        timer->setInterval(timer->name() == QLatin1String("TSearchExt") ||
                                   timer->name() == QLatin1String("TTimeOutSend")
                               ? timer->interval()
                               : StepMs);
    for (const Station &s : Stations) {
        sim::Station station;
        if (!sim::Station::parse(QString::fromLatin1(s.line), station))
            return false;
        m_sim.addStation(station);
    }
    m_sim.setFaultChooser([this](Command command, int) { return chooseFault(command); });
    m_session.btnFindMAINClick();
    if (!m_clock.advanceUntil([this]() { return m_session.idle(); }, 60000))
        return false;
    DeviceTable &devices = m_tables.tblDeviceSerials();
    if (devices.recordCount() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        devices.setCurrentPosition(i);
        if (!SetFieldValue(devices, DeviceTable::DeviceKeyNo, Stations[i].keys))
            return false;
    }
    devices.first();
    return true;
}

Fault Soak::chooseFault(Command command)
{
    Fault none;
    if (!m_faultsOn)
        return none;
    switch (command) {
    case Command::InitBus:
    case Command::SelMemAccess:
    case Command::ReadLocation:
    case Command::WriteData:
        break;
    default:
        return none;
    }
    if (std::uniform_real_distribution<double>(0, 1)(m_rng) >= m_faultRate)
        return none;
    static const Fault::Kind kinds[] = {Fault::Kind::Negative, Fault::Kind::Drop,
                                        Fault::Kind::Late,     Fault::Kind::Garble,
                                        Fault::Kind::Split,    Fault::Kind::Telegram};
    Fault f;
    f.kind = kinds[std::uniform_int_distribution<int>(0, 5)(m_rng)];
    f.remaining = 1;
    if (f.kind == Fault::Kind::Late) {
        // Past the supervision time-out, while the drain waits for quiet.
        f.delayMs = SupervisionMs + std::uniform_int_distribution<int>(1, DrainGuardMs - 50)(m_rng);
    }
    if (f.kind == Fault::Kind::Telegram)
        f.telegramSerial = quint32(std::uniform_int_distribution<int>(1, 0xFFFFF)(m_rng));
    ++m_faults[kindName(f.kind)];
    return f;
}

void Soak::violation(const QString &what)
{
    ++m_violations;
    std::printf("cycle %d: %s\n", m_cycle, qPrintable(what));
}

QList<MemoryTarget> Soak::targets() const
{
    QList<MemoryTarget> out;
    const DeviceTable &devices = m_tables.tblDeviceSerials();
    for (int i = 0; i < devices.recordCount(); ++i) {
        const qint32 serial = devices.valueAt(i, DeviceTable::SerialNo).toInt();
        const int type = devices.valueAt(i, DeviceTable::DeviceType).toInt();
        const int series = GetSeriesType(devices.valueAt(i, DeviceTable::SeriesTypeStr).toString());
        if (const std::optional<MemoryTarget> t = PhoneSerialTarget(serial, type, series))
            out.append(*t);
    }
    return out;
}

QString Soak::memoryOf(const MemoryTarget &t)
{
    const sim::Station *station = m_sim.station(quint32(t.serial));
    const int from = int(t.firstRead - sim::MemoryBase);
    return QString::fromLatin1(station->memory.mid(from, t.writeCommands() * 2).toHex().toUpper());
}

QStringList Soak::phoneRows() const
{
    QStringList rows;
    const PhoneTable &phones = m_tables.tblPhoneSerials();
    for (int i = 0; i < phones.recordCount(); ++i)
        rows << phones.valueAt(i, PhoneTable::SerialNoRead1).toString() + QLatin1Char('|') +
                    phones.valueAt(i, PhoneTable::SerialNoRead2).toString();
    return rows;
}

QStringList Soak::expectedRows()
{
    // The phone table the door stations' memories hold, decoded apart.
    QString mainImage;
    QString extImage;
    for (const MemoryTarget &t : targets()) {
        const sim::Station *station = m_sim.station(quint32(t.serial));
        const QString read = QString::fromLatin1(
            station->memory.mid(int(t.firstRead - sim::MemoryBase), t.readCommands() * 4)
                .toHex()
                .toUpper());
        (t.deviceType == 0 ? mainImage : extImage).append(read);
    }
    InstallationTables scratch(m_dialogs);
    OperationLog quiet;
    PhoneTable &phones = scratch.tblPhoneSerials();
    DecodePhoneSerials(m_tables.tblDeviceSerials(), phones, mainImage, extImage, quiet);
    QStringList rows;
    for (int i = 0; i < phones.recordCount(); ++i)
        rows << phones.valueAt(i, PhoneTable::SerialNoRead1).toString() + QLatin1Char('|') +
                    phones.valueAt(i, PhoneTable::SerialNoRead2).toString();
    return rows;
}

void Soak::randomTable()
{
    PhoneTable &phones = m_tables.tblPhoneSerials();
    if (phones.recordCount() == 0)
        m_tables.setTestData();
    std::uniform_int_distribution<int> serial(1, 0xFFFFF);
    std::uniform_int_distribution<int> pick(0, 9);
    for (phones.first(); !phones.eof(); phones.next()) {
        const int p = pick(m_rng);
        SetFieldValue(phones, PhoneTable::SerialNoRead1, p == 0 ? QVariant() : QVariant(serial(m_rng)));
        SetFieldValue(phones, PhoneTable::SerialNoRead2, p < 6 ? QVariant() : QVariant(serial(m_rng)));
    }
    phones.first();
}

bool Soak::runAction(const std::function<void()> &press, int frames, int from)
{
    // The longest an operation may take: every frame with all its
    // repetitions each ending in a time-out and a drain, and the guards.
    const qint64 bound = qint64(frames) * 4 * (SupervisionMs + DrainMaxMs) + 120000;
    const qint64 start = m_clock.nowMs();
    press();
    qint64 waitingSince = -1;
    while (!m_session.idle()) {
        if (m_clock.nowMs() - start > bound) {
            ++m_hangs;
            std::printf("cycle %d: hang, %s\n", m_cycle, qPrintable(m_log.lastLine()));
            return false;
        }
        m_clock.advance(10);
        // No one to press Abort: as korvel-cli, after the supervision time.
        if (m_session.waitingForAbort()) {
            if (waitingSince < 0)
                waitingSince = m_clock.nowMs();
            if (m_clock.nowMs() - waitingSince >= SupervisionMs) {
                ++m_aborts;
                m_session.abort();
                waitingSince = -1;
            }
        } else {
            waitingSince = -1;
        }
    }
    // The bus is free: no step of the operation may still be on its way.
    for (EngineTimer *timer : m_session.timers()) {
        if (timer->enabled() && !timer->name().startsWith(QLatin1String("TSearch")) &&
            timer->name() != QLatin1String("TTimeOutSend"))
            violation(QStringLiteral("timer %1 still runs after the operation").arg(timer->name()));
    }
    int results = 0;
    for (const QString &line : m_log.lines().mid(from)) {
        if (line.startsWith(QLatin1String("> Done: ")) || line.startsWith(QLatin1String("> FAILED: ")))
            ++results;
    }
    if (results != 1)
        violation(QStringLiteral("%1 result lines for one action").arg(results));
    return true;
}

void Soak::cycle(int n)
{
    m_cycle = n;
    m_faultsOn = false;
    randomTable();
    const QStringList table = phoneRows();
    QString mainImage;
    QString extImage;
    OperationLog quiet;
    EncodePhoneSerials(m_tables.tblDeviceSerials(), m_tables.tblPhoneSerials(), mainImage, extImage,
                       quiet);

    // Telegram pairs at random moments of the cycle (about 110 s of bus time).
    std::exponential_distribution<double> gap(1.0 / m_pressGapMs);
    for (double at = gap(m_rng); at < 110000; at += gap(m_rng)) {
        const quint32 serial = quint32(std::uniform_int_distribution<int>(1, 0xFFFFF)(m_rng));
        m_clock.callAfter(int(at), [this, serial]() { m_sim.press(serial, 3); });
    }
    m_faultsOn = true;

    // Write.
    const QList<MemoryTarget> all = targets();
    int writeFrames = 0;
    for (const MemoryTarget &t : all)
        writeFrames += t.writeCommands() + 2;
    int from = m_log.count();
    if (!runAction([this]() { m_session.btnSendSNClick(); }, writeFrames, from))
        return;
    const QStringList lines = m_log.lines().mid(from);
    const QString joined = lines.join(QLatin1Char('\n'));
    const bool writeDone = joined.contains(QLatin1String("> Done: Send serials"));
    ++(writeDone ? m_done : m_failed)[0];
    int extAt = 0;
    bool allRight = true;
    for (const MemoryTarget &t : all) {
        const int chars = t.writeCommands() * 4;
        const QString wanted = t.deviceType == 0 ? mainImage.left(chars) : extImage.mid(extAt, chars);
        if (t.deviceType == 1)
            extAt += chars;
        if (memoryOf(t) == wanted)
            continue;
        allRight = false;
        bool named = false;
        for (const QString &line : lines)
            named = named || (line.startsWith(QLatin1String("> ERROR:")) &&
                              line.contains(QString::number(t.serial)));
        if (!named)
            violation(QStringLiteral("door station %1 holds other memory than written, and no "
                                     "ERROR line names it")
                          .arg(t.serial));
    }
    if (writeDone && !allRight)
        violation(QStringLiteral("Send serials said Done with wrong memory"));
    if (!writeDone && !joined.contains(QLatin1String("> ERROR:")))
        violation(QStringLiteral("Send serials FAILED without an ERROR line"));

    // Read back, into a cleared table.
    m_tables.clearPhoneData();
    const QStringList cleared = phoneRows();
    int readFrames = 0;
    for (const MemoryTarget &t : all)
        readFrames += t.readCommands() + 2;
    from = m_log.count();
    if (!runAction([this]() { m_session.btnReadSNClick(); }, readFrames * 2, from))
        return;
    m_faultsOn = false;
    const QString readLines = m_log.lines().mid(from).join(QLatin1Char('\n'));
    const bool readDone = readLines.contains(QLatin1String("> Done: Read serials"));
    ++(readDone ? m_done : m_failed)[1];
    if (qEnvironmentVariableIsSet("SOAK_VERBOSE")) {
        for (const QString &line : m_log.lines().mid(from)) {
            if (line.startsWith(QLatin1String("> ERROR")) || line.startsWith(QLatin1String("> FAILED")))
                std::printf("  %d read: %s\n", n, qPrintable(line));
        }
    }
    if (readDone) {
        if (phoneRows() != expectedRows())
            violation(QStringLiteral("Read serials said Done, but the phone table differs from "
                                     "the memory"));
        if (writeDone && phoneRows() != table)
            violation(QStringLiteral("a Done write read back as another table"));
    } else {
        if (phoneRows() != cleared)
            violation(QStringLiteral("a failed read changed the phone table"));
        if (!readLines.contains(QLatin1String("> ERROR:")) &&
            !readLines.contains(QLatin1String(": aborted")))
            violation(QStringLiteral("Read serials FAILED without an ERROR line"));
    }
    // Let the presses scheduled for this cycle pass before the next one.
    m_clock.advance(1000);
}

int Soak::run()
{
    if (!setUp()) {
        std::printf("the installation could not be found on the simulator\n");
        return 2;
    }
    const qint64 started = m_clock.nowMs();
    for (int n = 1; n <= m_cycles; ++n) {
        cycle(n);
        if (m_hangs > 0)
            break;
    }
    const double hours = double(m_clock.nowMs() - started) / 3600000.0;
    std::printf("cycles %d (%.1f h of bus time), fault rate %.3f per command\n", m_cycle, hours,
                m_faultRate);
    std::printf("faults injected:");
    int total = 0;
    for (auto it = m_faults.cbegin(); it != m_faults.cend(); ++it) {
        std::printf(" %s %d;", qPrintable(it.key()), it.value());
        total += it.value();
    }
    std::printf(" in all %d; key presses at random moments, one per %.0f s on average\n", total,
                m_pressGapMs / 1000);
    std::printf("Send serials: Done %d, FAILED %d\n", m_done[0], m_failed[0]);
    std::printf("Read serials: Done %d, FAILED %d\n", m_done[1], m_failed[1]);
    std::printf("aborted after waiting for Abort: %d\n", m_aborts);
    std::printf("invariant violations: %d\nhangs: %d\n", m_violations, m_hangs);
    return m_violations == 0 && m_hangs == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const unsigned start = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u;
    Soak soak(cycles, start);
    return soak.run();
}
