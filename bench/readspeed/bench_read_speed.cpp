// Read serials of a 150-button installation (a Korvel MAIN of 20 buttons and
// five Korvel EXT stations of 26) on the simulator's line model: 9600 baud at
// 10 bits a byte, plus a reply latency. Read once paced by the read time-out
// and once with "Read at reply speed", and print for each door station's read
// phase (first read command to last reply) the time taken against that
// phase's line time: its read frames and replies at 9600 baud plus one
// latency per reply. Goal at reply speed: at most 1.2 times the line time.
//
//   bench_read_speed [latency-ms] [--real]
//
// Virtual time by default (deterministic: the engine's pacing alone);
// --real runs on the wall clock, the engine's own work and the event loop
// included.
#include "engine/bussession.h"
#include "common/dialogs.h"
#include "buslink/frames.h"
#include "common/operationlog.h"
#include "sim/qbxsimulator.h"
#include "sim/simlink.h"
#include "support/fakeclock.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

struct Phase {
    qint32 serial = 0;
    int reads = 0;
    qint64 firstSendUs = -1;
    qint64 lastReplyUs = -1;
    qint64 lineUs = 0;
};

struct Run {
    QList<Phase> phases;
    qint64 totalUs = 0;
    bool same = false;
};

class Bench
{
public:
    Bench(EngineClock &clock, bool real, int latencyMs)
        : m_clock(clock), m_real(real), m_latency(latencyMs), m_port(m_sim, clock),
          m_scanPort(m_sim, clock), m_session(m_log, clock, m_port, m_scanPort, m_dialogs)
    {
        m_sim.setLineModel(latencyMs);
        for (sim::SimLink *link : {&m_port, &m_scanPort}) {
            link->setPorts({7}, {7});
            link->setSimulatorPort(7);
        }
        m_session.scan().cbPortDropDown();
        m_session.choosePort(7);
    }

    bool setUp();
    Run read(bool fast);

private:
    void waitUntil(const std::function<bool()> &done);
    qint64 nowUs() const;

    EngineClock &m_clock;
    bool m_real;
    int m_latency;
    OperationLog m_log;
    sim::QbxSimulator m_sim;
    sim::SimLink m_port;
    sim::SimLink m_scanPort;
    ScriptedDialogs m_dialogs;
    BusSession m_session;
    InstallationTables &m_tables = m_session.tables();
    QStringList m_written;
    QElapsedTimer m_wall;
};

qint64 Bench::nowUs() const
{
    return m_real ? m_wall.nsecsElapsed() / 1000 : m_clock.nowMs() * 1000;
}

void Bench::waitUntil(const std::function<bool()> &done)
{
    if (!m_real) {
        static_cast<FakeClock &>(m_clock).advanceUntil(done, 24 * 3600 * 1000, 1);
        return;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

bool Bench::setUp()
{
    m_wall.start();
    QStringList stations{QStringLiteral("main 74565 type=A00 version=010")};
    for (int i = 0; i < 5; ++i)
        stations << QStringLiteral("ext %1 type=000 version=702").arg(703710 + i);
    for (const QString &line : stations) {
        sim::Station s;
        if (!sim::Station::parse(line, s))
            return false;
        m_sim.addStation(s);
    }
    m_session.btnFindMAINClick();
    waitUntil([this]() { return m_session.idle(); });
    DeviceTable &devices = m_tables.tblDeviceSerials();
    if (devices.recordCount() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        devices.setCurrentPosition(i);
        SetFieldValue(devices, DeviceTable::DeviceKeyNo, i == 0 ? 20 : 26);
    }
    devices.first();
    m_tables.setTestData();
    m_tables.setTestData();
    // The write keeps its interval, as the door stations' memory needs;
    // short here, since only the reads are measured.
    for (EngineTimer *timer : m_session.timers()) {
        if (timer->name() == QLatin1String("TWriteSerials") ||
            timer->name() == QLatin1String("TWriteSerialsExt"))
            timer->setInterval(50);
    }
    m_session.btnSendSNClick();
    waitUntil([this]() { return m_session.idle(); });
    const PhoneTable &phones = m_tables.tblPhoneSerials();
    for (int i = 0; i < phones.recordCount(); ++i)
        m_written << phones.valueAt(i, PhoneTable::SerialNoRead1).toString() + "|" +
                         phones.valueAt(i, PhoneTable::SerialNoRead2).toString();
    return m_log.lastLine().startsWith(QLatin1String("> Done: Send serials")) &&
           m_written.size() == 150;
}

Run Bench::read(bool fast)
{
    Run run;
    m_session.setFastRead([fast]() { return fast; });
    m_tables.clearPhoneData();
    // One read reply's line time: the frame out, the latency, the reply in.
    const qint64 readLineUs = sim::QbxSimulator::lineMicros(int(ReadLocationFrame(0x8400).size())) +
                              qint64(m_latency) * 1000 +
                              sim::QbxSimulator::lineMicros(
                                  int(sim::QbxSimulator::replyLine(QStringLiteral("00000000")).size()));
    const QMetaObject::Connection watch =
        QObject::connect(&m_log, &OperationLog::lineAppended, [&](const QString &line) {
            if (line.startsWith(QLatin1String("> Selecting device for mem access"))) {
                run.phases.append(Phase());
                run.phases.last().serial = qint32(m_session.state().InitCode);
            } else if (line.startsWith(QLatin1String("> EEPROM Location: ")) &&
                       !run.phases.isEmpty()) {
                Phase &p = run.phases.last();
                if (p.firstSendUs < 0)
                    p.firstSendUs = nowUs();
                ++p.reads;
                p.lineUs += readLineUs;
            } else if (line.startsWith(QLatin1String("> Received data part(")) &&
                       !run.phases.isEmpty()) {
                run.phases.last().lastReplyUs = nowUs();
            }
        });
    const qint64 start = nowUs();
    m_session.btnReadSNClick();
    waitUntil([this]() { return m_session.idle(); });
    run.totalUs = nowUs() - start;
    QObject::disconnect(watch);
    QStringList back;
    const PhoneTable &phones = m_tables.tblPhoneSerials();
    for (int i = 0; i < phones.recordCount(); ++i)
        back << phones.valueAt(i, PhoneTable::SerialNoRead1).toString() + "|" +
                    phones.valueAt(i, PhoneTable::SerialNoRead2).toString();
    run.same = back == m_written && m_log.lastLine().startsWith(QLatin1String("> Done: Read serials"));
    return run;
}

double print(const char *name, const Run &run)
{
    std::printf("%s\n", name);
    double worst = 0;
    for (int i = 0; i < run.phases.size(); ++i) {
        const Phase &p = run.phases.at(i);
        const double taken = double(p.lastReplyUs - p.firstSendUs) / 1000.0;
        const double line = double(p.lineUs) / 1000.0;
        const double ratio = taken / line;
        worst = qMax(worst, ratio);
        std::printf("  door station %d (%s): %2d reads, read phase %8.1f ms, line time %7.1f ms, "
                    "%5.2f x\n",
                    i + 1, i == 0 ? "MAIN" : "EXT ", p.reads, taken, line, ratio);
    }
    std::printf("  whole operation %.1f s; read back equals written: %s\n",
                double(run.totalUs) / 1e6, run.same ? "yes" : "NO");
    return worst;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int latency = 15;
    bool real = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--real") == 0)
            real = true;
        else
            latency = qMax(0, std::atoi(argv[i]));
    }
    FakeClock fake;
    RealClock wall;
    Bench bench(real ? static_cast<EngineClock &>(wall) : fake, real, latency);
    if (!bench.setUp()) {
        std::printf("the installation could not be written on the simulator\n");
        return 1;
    }
    std::printf("installation: 150 buttons (MAIN 20 + 5 x EXT 26); line 9600 baud, reply latency "
                "%d ms; %s time; read time-out 300 ms\n",
                latency, real ? "wall-clock" : "virtual");
    const Run paced = bench.read(false);
    print("paced by the read time-out:", paced);
    const Run fast = bench.read(true);
    const double worst = print("at reply speed (\"Read at reply speed\" on):", fast);
    std::printf("at reply speed, worst read phase against its line time: %.3f (goal: at most 1.2)\n",
                worst);
    return paced.same && fast.same && worst <= 1.2 ? 0 : 1;
}
