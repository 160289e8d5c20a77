#include "cli/clisession.h"

#include "buslink/comports.h"
#include "cli/cliprogress.h"
#include "memimage/paramblock.h"
#include "phonelists/phonelistfile.h"
#include "phonelists/phonelistio.h"
#include "settings/timeouts.h"
#include "site/sitefile.h"
#include "site/sitereport.h"
#include "tables/seriestype.h"
#include "update/selfreplace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace
{

// Set from a signal handler, or on Windows from the console's own thread.
std::atomic<bool> s_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool interrupted()
{
    return s_interrupted.load();
}

// The first Ctrl-C ends the run as Abort would; a second one is left to
// the system, which ends the program at once.
bool takeFirstInterrupt()
{
    return !s_interrupted.exchange(true);
}

QJsonValue serialJson(const std::optional<qint32> &serial)
{
    return serial ? QJsonValue(*serial) : QJsonValue();
}

QString paramSettingsText(const ParamSettings &s)
{
    return QStringLiteral("%1=%2\n%3=%4\n%5=%6\n%7=%8\n%9=%10\n")
        .arg(ParamKey::AsAddress)
        .arg(s.asAddress)
        .arg(ParamKey::AsFixed)
        .arg(s.asFixed ? 1 : 0)
        .arg(ParamKey::RContactTime)
        .arg(s.rContactTime)
        .arg(ParamKey::IndoorDeviceTime, HalfSecondsText(s.indoorDeviceTime))
        .arg(ParamKey::UseAsLight)
        .arg(s.useAsLight ? 1 : 0);
}

int exitCodeOf(ActionResult::Outcome outcome)
{
    switch (outcome) {
    case ActionResult::Outcome::Done:
        return Exit::Done;
    case ActionResult::Outcome::Refused:
        return Exit::BadInput;
    case ActionResult::Outcome::NotFound:
        return Exit::NotFound;
    case ActionResult::Outcome::BusFailed:
        break;
    }
    return Exit::BusFailed;
}

ActionResult::Outcome outcomeOf(int code)
{
    switch (code) {
    case Exit::Done:
        return ActionResult::Outcome::Done;
    case Exit::BadInput:
        return ActionResult::Outcome::Refused;
    case Exit::NotFound:
        return ActionResult::Outcome::NotFound;
    default:
        return ActionResult::Outcome::BusFailed;
    }
}

QJsonObject paramSettingsJson(const ParamSettings &s)
{
    return {{ParamKey::AsAddress, s.asAddress},
            {ParamKey::AsFixed, s.asFixed},
            {ParamKey::RContactTime, s.rContactTime},
            {ParamKey::IndoorDeviceTime, s.indoorDeviceTime / 2.0},
            {ParamKey::UseAsLight, s.useAsLight}};
}

} // namespace

CliSession::CliSession(const CliOptions &options, const QString &settingsPath,
                       PlatformServices *platform)
    : m_opt(options), m_settingsPath(settingsPath), m_settings(settingsPath),
      m_platform(platform ? *platform : m_systemPlatform),
      m_dialogs([this](const QString &text) { printErr(text); }, options.yes),
      m_session(m_log, m_clock, m_port, m_scanPort, m_dialogs)
{
    m_platform.onInterrupt(&takeFirstInterrupt);
    m_stderrIsTerminal = m_platform.isTerminal(stderr);
    m_monotonic.start();

    connect(&m_log, &OperationLog::lineAppended, this, [this](const QString &line) {
        if (m_watching) {
            m_watched.append(line);
            if (!m_opt.json)
                printOut(line + QLatin1Char('\n'));
        } else if (m_opt.logPath.isEmpty()) {
            printErr(line);
        }
    });

    // The settings in effect, as the window takes them at start.
    m_settings.load();
    m_settings.applyTimeOuts(TimeOutOccasion::Startup, m_session.timers());
    m_session.useSettings(m_settings);
    m_verify = m_opt.verify || m_settings.verifyWrite();
    m_session.setVerifyAfterWrite([this]() { return m_verify; });
    m_session.setProgramName(QStringLiteral("Korvel ") + ProgramVersion);
    if (m_opt.noBackup)
        m_session.setBackupBeforeWrite([]() { return false; });
    connect(&m_session, &BusSession::actionFinished, this,
            [this](const ActionResult &result) { m_lastResult = result; });
    connect(&m_session.status(), &OperationStatus::progressChanged, this, &CliSession::showProgress);
}

CliSession::~CliSession() = default;

void CliSession::printErr(const QString &text)
{
    clearProgress();
    writeErr(text + QLatin1Char('\n'));
    // The line in place stays below the log.
    drawProgress();
}

void CliSession::writeErr(const QString &text)
{
    m_platform.writeText(stderr, text);
}

void CliSession::printOut(const QString &text)
{
    m_platform.writeText(stdout, text);
}

void CliSession::showProgress(int position, int maximum)
{
    const qint64 now = m_monotonic.elapsed();
    if (position <= 0) {
        // An operation begins, ends or starts over: its pace counts afresh.
        m_paceFrom.reset();
        m_progressText.clear();
        clearProgress();
        return;
    }
    if (!m_paceFrom || position < m_paceFrom->position)
        m_paceFrom = PacePoint{now, position};
    const MemoryOperation *operation = m_session.runningOperation();
    if (m_opt.quiet || !operation)
        return;
    ProgressState state;
    state.operation = operation->kind();
    const bool writes = WritesParts(state.operation);
    for (const MemoryTarget &t : operation->targets())
        state.stations.append(
            {t.serial, t.deviceType, writes ? t.writeCommands() : t.readCommands()});
    state.index = operation->targetIndex();
    state.position = position;
    state.maximum = maximum;
    state.pacedParts = position - m_paceFrom->position;
    state.paceMs = now - m_paceFrom->ms;
    const QString text = ProgressLine(state);
    // A terminal redraws the line below every log line: with the latest text.
    if (m_stderrIsTerminal)
        m_progressText = text;
    // Into a file or a pipe as into a terminal: a run of a minute shows it
    // is alive, without a line per part.
    if (text.isEmpty() || !m_throttle.admit(now))
        return;
    if (m_stderrIsTerminal) {
        clearProgress();
        drawProgress();
    } else {
        writeErr(QStringLiteral("progress: ") + text + QLatin1Char('\n'));
    }
}

void CliSession::drawProgress()
{
    // Carriage return and blanks only: every console understands them.
    if (!m_stderrIsTerminal || m_progressText.isEmpty())
        return;
    writeErr(QLatin1Char('\r') + m_progressText);
    m_progressShown = int(m_progressText.size());
}

void CliSession::clearProgress()
{
    if (m_progressShown == 0)
        return;
    writeErr(QLatin1Char('\r') + QString(m_progressShown, QLatin1Char(' ')) + QLatin1Char('\r'));
    m_progressShown = 0;
}

ActionResult CliSession::finalResult(int code) const
{
    if (!m_failure.isEmpty())
        return ActionResult::failed(outcomeOf(code), m_opt.command + QStringLiteral(": ") + m_failure);
    // The last action run is the subcommand's own when it says how the run ended.
    if (m_lastResult && m_lastResult->done() == (code == Exit::Done))
        return *m_lastResult;
    if (code == Exit::Done)
        return ActionResult::ok(m_summary.isEmpty() ? m_opt.command + QStringLiteral(", done.")
                                                    : m_summary);
    const QStringList errors = m_dialogs.errors();
    return ActionResult::failed(
        outcomeOf(code), m_opt.command + QStringLiteral(": ") +
                             (errors.isEmpty() ? QStringLiteral("see the messages above.")
                                               : errors.last().simplified()));
}

int CliSession::finish(int code)
{
    m_progressText.clear();
    clearProgress();
    if (!m_failure.isEmpty())
        printErr(QStringLiteral("error: ") + m_failure);
    const ActionResult result = finalResult(code);
    // A line of our own joins the log; an action's line is in it already.
    if (!m_lastResult || result.line() != m_lastResult->line())
        m_log.append(result.line());
    if (m_opt.json) {
        m_result.insert(QStringLiteral("result"), result.line());
    } else if (m_opt.command == QLatin1String("read") && m_opt.output.isEmpty()) {
        // Standard output carries the phone list itself.
        if (!m_opt.logPath.isEmpty())
            printErr(result.line());
    } else {
        printOut(result.line() + QLatin1Char('\n'));
    }
    if (m_opt.json) {
        m_result.insert(QStringLiteral("command"), m_opt.command);
        m_result.insert(QStringLiteral("ok"), code == Exit::Done);
        m_result.insert(QStringLiteral("exitCode"), code);
        QStringList errors = m_dialogs.errors();
        if (!m_failure.isEmpty())
            errors.append(m_failure);
        if (!errors.isEmpty())
            m_result.insert(QStringLiteral("errors"), QJsonArray::fromStringList(errors));
        printOut(QString::fromUtf8(QJsonDocument(m_result).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('\n'));
    }
    return code;
}

int CliSession::run()
{
    if (!m_opt.logPath.isEmpty() && !m_log.mirrorTo(m_opt.logPath)) {
        m_failure = QStringLiteral("cannot write the log file ") + m_opt.logPath;
        return finish(Exit::BadInput);
    }
    const QString speed = TimingModeLine(m_settings.values().timeOutProtokol);
    if (!speed.isEmpty())
        m_log.append(speed);

    const QString &c = m_opt.command;
    if (c == QLatin1String("ports"))
        return finish(runPorts());
    if (c == QLatin1String("scan"))
        return finish(runScan());
    if (c == QLatin1String("find"))
        return finish(runFind());
    if (c == QLatin1String("read"))
        return finish(runRead());
    if (c == QLatin1String("write"))
        return finish(runWrite());
    if (c == QLatin1String("params"))
        return finish(runParams());
    if (c == QLatin1String("init-memory"))
        return finish(runInitMemory());
    if (c == QLatin1String("monitor"))
        return finish(runMonitor());
    if (c == QLatin1String("backup"))
        return finish(runBackup());
    if (c == QLatin1String("restore"))
        return finish(runRestore());
    if (c == QLatin1String("report"))
        return finish(runReport());
    m_failure = QStringLiteral("unknown subcommand ") + c;
    return finish(Exit::BadInput);
}

bool CliSession::waitUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    const bool wasInterrupted = interrupted();
    connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done() || (interrupted() && !wasInterrupted))
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

int CliSession::resolvePort()
{
    m_com = m_opt.com > 0 ? m_opt.com : m_settings.values().lastPortNo;
    if (m_com <= 0 || m_com > MaxComPort) {
        m_failure = QStringLiteral("no COM port: give --com N (the settings file %1 names no "
                                   "last good port)")
                        .arg(QDir::toNativeSeparators(m_settingsPath));
        return Exit::BadInput;
    }
    m_result.insert(QStringLiteral("com"), m_com);
    return Exit::Done;
}

QJsonObject CliSession::interfaceJson() const
{
    const InterfaceScan &scan = m_session.scan();
    if (!scan.interfaceFound())
        return {};
    return {{QStringLiteral("model"), scan.interfaceModel()},
            {QStringLiteral("serial"), scan.interfaceSerial().toLongLong()}};
}

int CliSession::scanBox()
{
    // The same list the window's port list shows, with its log lines.
    InterfaceScan &scan = m_session.scan();
    scan.cbPortDropDown();
    if (!m_session.choosePort(m_com)) {
        const QString device = ComPortDevice(m_com);
        m_failure = QStringLiteral("COM%1 does not exist%2")
                        .arg(m_com)
                        .arg(device.isEmpty() ? QString()
                                              : QStringLiteral(" (") + device + QLatin1Char(')'));
        return Exit::NotFound;
    }
    m_session.btnScanPortClick();
    // The scan has ended when neither its time window nor its closing runs.
    waitUntil([&scan]() { return !scan.timeOutScan().enabled() && !scan.closePortTimer().enabled(); });
    if (interrupted()) {
        m_failure = QStringLiteral("interrupted");
        return Exit::BusFailed;
    }
    if (!scan.interfaceFound()) {
        m_failure = QStringLiteral("no interface box answered on COM%1").arg(m_com);
        return Exit::NotFound;
    }
    m_result.insert(QStringLiteral("interface"), interfaceJson());
    return Exit::Done;
}

int CliSession::findDevices()
{
    if (const int rc = scanBox())
        return rc;
    // The scan chose the port; the search takes it from there.
    m_session.btnFindMAINClick();
    waitUntil([this]() { return !m_session.searchRunning(); });
    if (interrupted()) {
        m_failure = QStringLiteral("interrupted");
        return Exit::BusFailed;
    }
    if (!m_port.isOpen()) {
        m_failure = QStringLiteral("the bus port COM%1 could not be used").arg(m_com);
        return Exit::BusFailed;
    }
    m_result.insert(QStringLiteral("devices"), devicesJson());
    return Exit::Done;
}

QJsonArray CliSession::devicesJson() const
{
    QJsonArray devices;
    const DeviceTable &d = m_session.tables().tblDeviceSerials();
    for (int row = 0; row < d.recordCount(); ++row) {
        const auto intAt = [&](int field) { return d.valueAt(row, field).toInt(); };
        QJsonObject device{
            {QStringLiteral("serial"), intAt(DeviceTable::SerialNo)},
            {QStringLiteral("type"), DeviceTypeText(intAt(DeviceTable::DeviceType))},
            {QStringLiteral("series"), d.valueAt(row, DeviceTable::SeriesTypeStr).toString()},
            {QStringLiteral("order"), intAt(DeviceTable::DeviceOrder)},
            {QStringLiteral("video"), d.valueAt(row, DeviceTable::IsVideoMain).toBool()},
            {QStringLiteral("active"), d.valueAt(row, DeviceTable::DeviceActive).toBool()}};
        const QVariant keys = d.valueAt(row, DeviceTable::DeviceKeyNo);
        if (!keys.isNull() && keys.toInt() > 0)
            device.insert(QStringLiteral("buttons"), keys.toInt());
        devices.append(device);
    }
    return devices;
}

QString CliSession::deviceLines() const
{
    QString text;
    const DeviceTable &d = m_session.tables().tblDeviceSerials();
    for (int row = 0; row < d.recordCount(); ++row) {
        text += QStringLiteral("%1\t%2\t%3\t%4")
                    .arg(d.valueAt(row, DeviceTable::SerialNo).toInt())
                    .arg(DeviceTypeText(d.valueAt(row, DeviceTable::DeviceType).toInt()),
                         d.valueAt(row, DeviceTable::SeriesTypeStr).toString())
                    .arg(d.valueAt(row, DeviceTable::DeviceOrder).toInt());
        if (d.valueAt(row, DeviceTable::IsVideoMain).toBool())
            text += QStringLiteral("\tvideo");
        text += QLatin1Char('\n');
    }
    return text;
}

int CliSession::applyButtonCounts()
{
    DeviceTable &d = m_session.tables().tblDeviceSerials();
    QList<qint32> matched;
    int row = 0;
    for (d.first(); !d.eof(); d.next(), ++row) {
        const qint32 serial = d.intValue(DeviceTable::SerialNo).value_or(0);
        const QString what = QStringLiteral("door station %1 (%2, order %3)")
                                 .arg(serial)
                                 .arg(DeviceTypeText(d.intValue(DeviceTable::DeviceType)))
                                 .arg(d.intValue(DeviceTable::DeviceOrder).value_or(0));
        StationCount station;
        if (m_opt.buttons) {
            if (row >= m_opt.buttons->size()) {
                m_failure = what + QStringLiteral(" has no button count in --buttons");
                return Exit::BadInput;
            }
            station.count = m_opt.buttons->at(row);
        } else {
            const auto it =
                std::find_if(m_opt.install->cbegin(), m_opt.install->cend(),
                             [serial](const StationCount &s) { return s.serial == serial; });
            if (it == m_opt.install->cend()) {
                m_failure = what + QStringLiteral(" has no button count in the installation file");
                return Exit::BadInput;
            }
            station = *it;
            matched.append(serial);
        }
        // What the technician sets in the device grid, in the grid's order:
        // series and video first, since they decide the counts offered.
        if (!station.series.isEmpty())
            SetFieldValue(d, DeviceTable::SeriesTypeStr, station.series);
        if (station.video) {
            if (!d.isMain()) {
                m_failure = what + QStringLiteral(": only a MAIN has video");
                return Exit::BadInput;
            }
            SetFieldValue(d, DeviceTable::IsVideoMain, true);
        }
        if (station.count == 0) {
            SetFieldValue(d, DeviceTable::DeviceActive, false);
            continue;
        }
        const QList<int> choices = d.keyNoChoices();
        if (!choices.contains(station.count)) {
            QStringList offered;
            for (int choice : choices)
                offered << QString::number(choice);
            m_failure = what + QStringLiteral(", %1: %2 buttons is not possible (choices: %3; 0 "
                                              "leaves it out)")
                                   .arg(d.textValue(DeviceTable::SeriesTypeStr))
                                   .arg(station.count)
                                   .arg(offered.join(QStringLiteral(", ")));
            return Exit::BadInput;
        }
        SetFieldValue(d, DeviceTable::DeviceKeyNo, station.count);
    }
    if (m_opt.buttons && m_opt.buttons->size() > row) {
        m_failure = QStringLiteral("--buttons gives %1 counts for %2 door stations found")
                        .arg(m_opt.buttons->size())
                        .arg(row);
        return Exit::BadInput;
    }
    if (m_opt.install) {
        for (const StationCount &s : std::as_const(*m_opt.install)) {
            if (!matched.contains(s.serial) && s.count > 0) {
                m_failure = QStringLiteral("door station %1 of the installation file was not "
                                           "found on the bus")
                                .arg(s.serial);
                return Exit::NotFound;
            }
        }
    }
    d.first();
    m_result.insert(QStringLiteral("devices"), devicesJson());
    return Exit::Done;
}

int CliSession::selectMain()
{
    DeviceTable &d = m_session.tables().tblDeviceSerials();
    if (m_opt.serial) {
        if (!d.locate(DeviceTable::SerialNo, *m_opt.serial)) {
            m_failure = QStringLiteral("door station %1 was not found").arg(*m_opt.serial);
            return Exit::NotFound;
        }
        if (!d.isMain()) {
            m_failure = QStringLiteral("door station %1 is an EXT; the parameters live in the "
                                       "MAIN")
                            .arg(*m_opt.serial);
            return Exit::BadInput;
        }
        return Exit::Done;
    }
    if (!d.locate(DeviceTable::DeviceType, 0)) {
        m_failure = QStringLiteral("no MAIN door station found");
        return Exit::NotFound;
    }
    return Exit::Done;
}

int CliSession::runOperation(const std::function<void()> &press)
{
    m_lastResult.reset();
    press();
    // A wait for Abort lasts as long as the step's supervision would.
    QElapsedTimer waiting;
    const auto stalled = [this, &waiting]() {
        if (!m_session.waitingForAbort()) {
            waiting.invalidate();
            return false;
        }
        if (!waiting.isValid())
            waiting.start();
        return waiting.elapsed() >= m_session.supervisionMs();
    };
    while (m_session.memoryBusy()) {
        waitUntil([&]() { return !m_session.memoryBusy() || (!m_abortPressed && stalled()); });
        if (!m_session.memoryBusy() || m_abortPressed)
            continue;
        // Ctrl-C, or a wait no one is there to end: what Abort does, once.
        m_abortPressed = true;
        printErr(interrupted() ? QStringLiteral("Interrupted: aborting the operation...")
                               : QStringLiteral("No one can press Abort here: the operation is "
                                                "aborted after %1 s.")
                                     .arg(m_session.supervisionMs() / 1000));
        m_session.abort();
    }
    if (!m_lastResult)
        return Exit::BusFailed;
    return exitCodeOf(m_lastResult->outcome);
}

int CliSession::runPorts()
{
    m_session.scan().cbPortDropDown();
    QJsonArray ports;
    QString text;
    for (const QString &entry : m_session.scan().entries()) {
        bool isNumber = false;
        const int n = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        text += QStringLiteral("COM%1\t%2\n").arg(n).arg(ComPortDevice(n));
        ports.append(
            QJsonObject{{QStringLiteral("com"), n}, {QStringLiteral("device"), ComPortDevice(n)}});
    }
    m_result.insert(QStringLiteral("ports"), ports);
    if (!m_opt.json)
        printOut(text);
    m_summary = QStringLiteral("ports, %1 COM port%2 found.")
                    .arg(ports.size())
                    .arg(ports.size() == 1 ? QString() : QStringLiteral("s"));
    return Exit::Done;
}

int CliSession::runScan()
{
    if (const int rc = resolvePort())
        return rc;
    const int rc = scanBox();
    if (rc == Exit::Done && !m_opt.json)
        printOut(m_session.scan().interfaceModel() + QLatin1Char(' ') +
                 m_session.scan().interfaceSerial() +
                 QLatin1Char('\n'));
    return rc;
}

int CliSession::findStations()
{
    if (const int rc = findDevices())
        return rc;
    if (m_session.tables().tblDeviceSerials().recordCount() == 0) {
        m_failure = QStringLiteral("no door station found on the bus");
        return Exit::NotFound;
    }
    return Exit::Done;
}

int CliSession::runFind()
{
    if (const int rc = resolvePort())
        return rc;
    if (const int rc = findStations())
        return rc;
    if (!m_opt.json)
        printOut(deviceLines());
    return Exit::Done;
}

int CliSession::runRead()
{
    if (const int rc = resolvePort())
        return rc;
    for (const QString &path : {m_opt.output, m_opt.site}) {
        if (!path.isEmpty() && !QFileInfo(path).absoluteDir().exists()) {
            m_failure = QStringLiteral("the folder of %1 does not exist").arg(path);
            return Exit::BadInput;
        }
    }
    // An existing site file gives the counts when none are given, and keeps
    // its details and names.
    SiteFile site;
    const bool fromSite = !m_opt.site.isEmpty() && QFileInfo::exists(m_opt.site);
    if (fromSite) {
        if (const int rc = loadSite(m_opt.site, site))
            return rc;
    } else if (!m_opt.buttons && !m_opt.install) {
        m_failure = QStringLiteral("%1 does not exist; give the button counts: --buttons or "
                                   "--install")
                        .arg(m_opt.site);
        return Exit::BadInput;
    }
    if (fromSite)
        m_session.openSite(site);
    if (const int rc = findStations())
        return rc;
    if (m_opt.buttons || m_opt.install) {
        if (const int rc = applyButtonCounts())
            return rc;
    } else if (const int rc = checkSiteFound(site)) {
        return rc;
    }
    if (const int rc = runOperation([this]() { m_session.btnReadSNClick(); }))
        return rc;
    if (!m_opt.site.isEmpty()) {
        if (const int rc = saveSite(m_opt.site))
            return rc;
    }

    const QVector<PhoneListLine> lines = PhoneTableLines(m_session.tables().tblPhoneSerials());
    const QByteArray bytes = FormatPhoneListFile(lines);
    if (!m_opt.output.isEmpty()) {
        QString error;
        if (!WritePhoneListFile(m_opt.output, bytes, error)) {
            m_failure = QStringLiteral("cannot write %1: %2").arg(m_opt.output, error);
            return Exit::BadInput;
        }
        m_log.append(QStringLiteral("> Exported: ") + QDir::toNativeSeparators(m_opt.output));
    }
    if (m_opt.json) {
        QJsonArray buttons;
        for (int i = 0; i < lines.size(); ++i) {
            buttons.append(QJsonObject{{QStringLiteral("button"), i + 1},
                                       {QStringLiteral("serial1"), serialJson(lines[i].serial1)},
                                       {QStringLiteral("serial2"), serialJson(lines[i].serial2)}});
        }
        m_result.insert(QStringLiteral("phoneList"), buttons);
    } else if (m_opt.output.isEmpty()) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
    return Exit::Done;
}

int CliSession::checkListAgainstCounts()
{
    // Before any frame: every field must be a phone serial (or --yes), and
    // the counts given must hold the list. One MAIN row carrying the total
    // puts the list through the same import and check as after the search,
    // with the same message.
    int total = 0;
    if (m_opt.buttons) {
        for (int count : std::as_const(*m_opt.buttons))
            total += count;
    } else {
        for (const StationCount &s : std::as_const(*m_opt.install))
            total += s.count;
    }
    InstallationTables planned(m_dialogs);
    if (total > 0) {
        DeviceTable &d = planned.tblDeviceSerials();
        d.appendFoundDevice(0, 0, 0);
        d.first();
        SetFieldValue(d, DeviceTable::DeviceKeyNo, total);
    }
    QString error;
    ImportResult imported;
    if (!aImportFromTXT(planned.tblPhoneSerials(), total, m_opt.file, error, &imported)) {
        m_failure = QStringLiteral("cannot read the phone list %1: %2").arg(m_opt.file, error);
        return Exit::BadInput;
    }
    // In the window the emptied fields show in the grid before Send serials;
    // here no one would see them until the door station stays silent.
    if (imported.badFields > 0 && !m_opt.yes) {
        m_failure = QStringLiteral("the phone list %1 has %2 field(s) that are not phone serials "
                                   "(first in line %3); nothing was written. Give --yes to write "
                                   "it with those fields empty.")
                        .arg(QDir::toNativeSeparators(m_opt.file))
                        .arg(imported.badFields)
                        .arg(imported.firstBadLine);
        return Exit::BadInput;
    }
    if (total == 0)
        return Exit::Done;
    qint32 checked = 0;
    return planned.CheckDataError(checked) ? Exit::BadInput : Exit::Done;
}

int CliSession::runWrite()
{
    if (!m_opt.site.isEmpty()) {
        // The site file's tables as they are: counts, series, order, phones.
        SiteFile site;
        if (const int rc = loadSite(m_opt.site, site))
            return rc;
        if (const int rc = resolvePort())
            return rc;
        m_session.openSite(site);
        if (const int rc = findStations())
            return rc;
        if (const int rc = checkSiteFound(site))
            return rc;
        qint32 total = 0;
        if (m_session.tables().CheckDataError(total))
            return Exit::BadInput;
        const int rc = runOperation([this]() { m_session.btnSendSNClick(); });
        m_result.insert(QStringLiteral("buttons"), total);
        if (m_verify)
            m_result.insert(QStringLiteral("verified"), rc == Exit::Done);
        return rc;
    }
    if (const int rc = checkListAgainstCounts())
        return rc;
    if (const int rc = resolvePort())
        return rc;
    if (const int rc = findStations())
        return rc;
    if (const int rc = applyButtonCounts())
        return rc;

    // "<= Import" with the file named here instead of picked in the list.
    QString error;
    qint32 total = 0;
    if (m_session.tables().CheckDataError(total))
        return Exit::BadInput;
    ImportResult imported;
    if (!aImportFromTXT(m_session.tables().tblPhoneSerials(), total, m_opt.file, error, &imported)) {
        m_failure = QStringLiteral("cannot read the phone list %1: %2").arg(m_opt.file, error);
        return Exit::BadInput;
    }
    LogImport(m_log, QFileInfo(m_opt.file).fileName(), imported);

    const int rc = runOperation([this]() { m_session.btnSendSNClick(); });
    m_result.insert(QStringLiteral("buttons"), total);
    if (m_verify)
        m_result.insert(QStringLiteral("verified"), rc == Exit::Done);
    return rc;
}

int CliSession::runParams()
{
    if (const int rc = resolvePort())
        return rc;
    if (const int rc = findStations())
        return rc;
    if (const int rc = selectMain())
        return rc;
    const qint32 serial = m_session.tables().tblDeviceSerials().intValue(DeviceTable::SerialNo).value_or(0);
    m_result.insert(QStringLiteral("serial"), serial);
    if (const int rc = runOperation([this]() { m_session.btnParamsClick(); }))
        return rc;
    const QString readBlock = m_session.paramBlock();
    const std::optional<ParamSettings> read = ReadParamSettings(readBlock);
    if (!read) {
        m_failure = QStringLiteral("the parameter block [%1] read is not valid").arg(readBlock);
        return Exit::BusFailed;
    }
    m_result.insert(QStringLiteral("block"), readBlock);
    m_result.insert(QStringLiteral("settings"), paramSettingsJson(*read));
    if (!m_opt.set) {
        if (!m_opt.json)
            printOut(paramSettingsText(*read));
        return Exit::Done;
    }

    ParamSettings wanted = *read;
    const ParamChanges &set = *m_opt.set;
    if (set.asAddress)
        wanted.asAddress = *set.asAddress;
    if (set.asFixed)
        wanted.asFixed = *set.asFixed;
    if (set.rContactTime)
        wanted.rContactTime = *set.rContactTime;
    if (set.indoorDeviceTime)
        wanted.indoorDeviceTime = *set.indoorDeviceTime;
    if (set.useAsLight)
        wanted.useAsLight = *set.useAsLight;
    const QString block = WriteParamSettings(wanted, readBlock, m_dialogs);
    if (block.isEmpty()) {
        m_failure = QStringLiteral("the block read holds an R contact time of %1 s, which has no "
                                   "setting: give %2=0..7")
                        .arg(wanted.rContactTime)
                        .arg(ParamKey::RContactTime);
        return Exit::BadInput;
    }
    // "Send parameters" of the dialog: the new block for the current row.
    if (const int rc = runOperation([this, block]() { m_session.writeParams(block); }))
        return rc;
    m_result.insert(QStringLiteral("block"), block);
    m_result.insert(QStringLiteral("settings"), paramSettingsJson(wanted));
    if (!m_opt.json)
        printOut(paramSettingsText(wanted));
    return Exit::Done;
}

int CliSession::runInitMemory()
{
    if (const int rc = resolvePort())
        return rc;
    if (const int rc = findStations())
        return rc;
    if (const int rc = applyButtonCounts())
        return rc;
    if (const int rc = selectMain())
        return rc;
    DeviceTable &d = m_session.tables().tblDeviceSerials();
    if (GetSeriesType(d.textValue(DeviceTable::SeriesTypeStr)) != 2) {
        m_failure = QStringLiteral("Init memory is for a Pentry MAIN; door station %1 is %2")
                        .arg(d.intValue(DeviceTable::SerialNo).value_or(0))
                        .arg(d.textValue(DeviceTable::SeriesTypeStr));
        return Exit::BadInput;
    }
    // "Init memory" of the "+" menu: the default block, then Send serials.
    const int rc = runOperation([this]() { m_session.initMemory(); });
    m_result.insert(QStringLiteral("devices"), devicesJson());
    return rc;
}

int CliSession::runMonitor()
{
    if (const int rc = resolvePort())
        return rc;
    // A bus without door stations can still be watched.
    if (const int rc = findDevices())
        return rc;
    bool portLost = false;
    connect(&m_port, &SerialLink::portFailed, this, [&portLost]() { portLost = true; });
    // The monitor's own result, not the search's.
    m_lastResult.reset();
    printErr(m_opt.seconds > 0
                 ? QStringLiteral("Watching the bus for %1 s (Ctrl-C ends)...").arg(m_opt.seconds)
                 : QStringLiteral("Watching the bus (Ctrl-C ends)..."));
    m_watching = true;
    QElapsedTimer watched;
    watched.start();
    const qint64 limit = qint64(m_opt.seconds) * 1000;
    waitUntil([&]() { return portLost || (limit > 0 && watched.elapsed() >= limit); });
    m_watching = false;
    m_result.insert(QStringLiteral("lines"), QJsonArray::fromStringList(m_watched));
    m_summary = QStringLiteral("monitor, %1 line%2 watched.")
                    .arg(m_watched.size())
                    .arg(m_watched.size() == 1 ? QString() : QStringLiteral("s"));
    if (portLost) {
        m_failure = QStringLiteral("the bus port was lost");
        return Exit::BusFailed;
    }
    return Exit::Done;
}

int CliSession::loadSite(const QString &path, SiteFile &site)
{
    QStringList warnings;
    QString error;
    if (!ReadSiteFile(path, site, warnings, error)) {
        m_failure = QStringLiteral("cannot open %1: %2").arg(QDir::toNativeSeparators(path), error);
        return Exit::BadInput;
    }
    for (const QString &warning : std::as_const(warnings))
        m_log.append(QStringLiteral("> Warning: ") + QDir::toNativeSeparators(path) +
                     QStringLiteral(": ") + warning);
    return Exit::Done;
}

int CliSession::checkSiteFound(const SiteFile &site)
{
    const DeviceTable &d = m_session.tables().tblDeviceSerials();
    for (const SiteDoorStation &station : site.doorStations) {
        if (station.active && !d.lookup(DeviceTable::SerialNo, station.serial, DeviceTable::SerialNo)) {
            m_failure = QStringLiteral("door station %1 of the site file was not found on the bus")
                            .arg(station.serial);
            return Exit::NotFound;
        }
    }
    m_result.insert(QStringLiteral("devices"), devicesJson());
    return Exit::Done;
}

int CliSession::saveSite(const QString &path)
{
    SiteFile site = m_session.currentSite();
    site.saved = QDateTime::currentDateTime();
    QString error;
    if (!WriteSiteFile(path, site, error)) {
        m_failure = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), error);
        return Exit::BadInput;
    }
    m_log.append(QStringLiteral("> Site saved: ") + QDir::toNativeSeparators(path));
    m_result.insert(QStringLiteral("site"), QDir::toNativeSeparators(path));
    return Exit::Done;
}

int CliSession::runBackup()
{
    if (!QFileInfo(m_opt.output).absoluteDir().exists()) {
        m_failure = QStringLiteral("the folder of %1 does not exist").arg(m_opt.output);
        return Exit::BadInput;
    }
    if (const int rc = resolvePort())
        return rc;
    if (const int rc = findStations())
        return rc;
    const int rc = runOperation([this]() { m_session.backupToFile(m_opt.output); });
    if (rc == Exit::Done)
        m_result.insert(QStringLiteral("backup"), QDir::toNativeSeparators(m_opt.output));
    return rc;
}

int CliSession::runRestore()
{
    SiteFile backup;
    if (const int rc = loadSite(m_opt.file, backup))
        return rc;
    if (backup.withMemory().isEmpty()) {
        m_failure = QStringLiteral("%1 holds no door-station memory: it is a site file, not a "
                                   "backup")
                        .arg(QDir::toNativeSeparators(m_opt.file));
        return Exit::BadInput;
    }
    if (const int rc = resolvePort())
        return rc;
    if (const int rc = findStations())
        return rc;
    return runOperation([this, backup]() { m_session.restore(backup); });
}

int CliSession::runReport()
{
    SiteFile site;
    if (const int rc = loadSite(m_opt.file, site))
        return rc;
    QString error;
    if (!WriteSiteReportPdf(site, {ProgramVersion, QDateTime::currentDateTime()}, m_opt.output,
                            error)) {
        m_failure = QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(m_opt.output), error);
        return Exit::BadInput;
    }
    m_summary = QStringLiteral("report, %1 written.").arg(QDir::toNativeSeparators(m_opt.output));
    return Exit::Done;
}
