#include "ui/phoneundo.h"

#include "common/operationlog.h"
#include "engine/bussession.h"
#include "tables/installationtables.h"
#include "tables/seriestype.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUndoCommand>

namespace
{

// The fields a technician or an action changes, in the order they are put
// back: the series decides which button counts fit, the count comes last.
constexpr int RestoredDeviceFields[] = {DeviceTable::SeriesTypeStr, DeviceTable::DeviceActive,
                                        DeviceTable::DeviceOrder, DeviceTable::IsVideoMain,
                                        DeviceTable::DeviceKeyNo};

constexpr int UndoLimit = 30;

QVector<QVector<QVariant>> storedRows(const MemTable &table)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(table.totalRecordCount());
    for (int i = 0; i < table.totalRecordCount(); ++i) {
        QVector<QVariant> values(table.fieldCount());
        for (int f = 0; f < table.fieldCount(); ++f)
            values[f] = table.storedValue(i, f);
        rows.append(values);
    }
    return rows;
}

bool isEmptyValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

int indexOfSerial(const QVector<QVector<QVariant>> &devices, qint32 serial)
{
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).value(DeviceTable::SerialNo).toInt() == serial)
            return i;
    }
    return -1;
}

int serialCount(const QVector<QVector<QVariant>> &phones)
{
    int n = 0;
    for (const QVector<QVariant> &row : phones) {
        for (const int f : {PhoneTable::SerialNoRead1, PhoneTable::SerialNoRead2})
            n += isEmptyValue(row.value(f)) ? 0 : 1;
    }
    return n;
}

QString rowsText(const QVector<QVector<QVariant>> &phones)
{
    return QStringLiteral("%1 rows with %2 serials").arg(phones.size()).arg(serialCount(phones));
}

QString countText(const QVariant &keyNo)
{
    return QString::number(isEmptyValue(keyNo) ? 0 : keyNo.toInt());
}

// "MAIN 74565"
QString stationText(const QVector<QVariant> &row)
{
    const QVariant type = row.value(DeviceTable::DeviceType);
    const QString typeText =
        DeviceTypeText(isEmptyValue(type) ? std::nullopt : std::optional<qint32>(type.toInt()));
    const QString serial = row.value(DeviceTable::SerialNo).toString();
    return typeText.isEmpty() ? QStringLiteral("door station ") + serial
                              : typeText + QLatin1Char(' ') + serial;
}

// What an action did to the rows and the names, from `before` to `after`.
QString changeText(const PhoneUndo::TablesState &before, const PhoneUndo::TablesState &after)
{
    QString text;
    const auto &b = before.phones;
    const auto &a = after.phones;
    const auto sameButtons = [&]() {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (a.at(i).value(PhoneTable::ID) != b.at(i).value(PhoneTable::ID))
                return false;
        }
        return true;
    };
    if (a == b) {
        text = QStringLiteral("phone table unchanged");
    } else if (a.isEmpty()) {
        text = QStringLiteral("phone table emptied, %1 removed").arg(rowsText(b));
    } else if (b.isEmpty()) {
        text = QStringLiteral("phone table filled, %1 added").arg(rowsText(a));
    } else if (sameButtons()) {
        int set = 0;
        int replaced = 0;
        int emptied = 0;
        for (int i = 0; i < a.size(); ++i) {
            for (const int f : {PhoneTable::SerialNoRead1, PhoneTable::SerialNoRead2}) {
                const QVariant was = b.at(i).value(f);
                const QVariant now = a.at(i).value(f);
                if (was == now)
                    continue;
                if (isEmptyValue(was))
                    ++set;
                else if (isEmptyValue(now))
                    ++emptied;
                else
                    ++replaced;
            }
        }
        QStringList parts;
        if (set > 0)
            parts << QStringLiteral("%1 set").arg(set);
        if (replaced > 0)
            parts << QStringLiteral("%1 replaced").arg(replaced);
        if (emptied > 0)
            parts << QStringLiteral("%1 emptied").arg(emptied);
        text = QStringLiteral("phone table kept its %1 rows; serials: ").arg(a.size()) +
               parts.join(QStringLiteral(", "));
    } else {
        text =
            QStringLiteral("phone table replaced, %1 before, %2 now").arg(rowsText(b), rowsText(a));
    }
    if (before.names != after.names)
        text += QStringLiteral("; button names: %1 before, %2 now")
                    .arg(before.names.size())
                    .arg(after.names.size());
    return text;
}

// Where an undo or redo took the tables: "26 rows with 30 serials and 3
// button names in the phone table; MAIN 74565 back to 20 buttons".
QString restoredText(const PhoneUndo::TablesState &target, const PhoneUndo::DeviceRestore &devices,
                     const QString &how)
{
    QString text = how + QLatin1Char(' ') + rowsText(target.phones);
    if (!target.names.isEmpty())
        text += QStringLiteral(" and %1 button names").arg(target.names.size());
    text += QStringLiteral(" in the phone table");
    if (devices.wholeTable)
        text += QStringLiteral("; the device table %1 %2 door stations")
                    .arg(how)
                    .arg(target.devices.size());
    QList<qint32> serials;
    for (const PhoneUndo::DeviceField &f : devices.fields) {
        if (!serials.contains(f.serial))
            serials << f.serial;
    }
    for (const qint32 serial : serials) {
        const int i = indexOfSerial(target.devices, serial);
        if (i < 0)
            continue;
        const QVector<QVariant> &row = target.devices.at(i);
        QStringList what;
        for (const PhoneUndo::DeviceField &f : devices.fields) {
            if (f.serial != serial)
                continue;
            if (f.field == DeviceTable::SeriesTypeStr)
                what.prepend(row.value(f.field).toString());
            else if (f.field == DeviceTable::DeviceKeyNo)
                what << countText(row.value(f.field)) + QStringLiteral(" buttons");
        }
        if (what.isEmpty())
            what << QStringLiteral("its settings");
        text += QStringLiteral("; %1 %2 %3")
                    .arg(stationText(row), how, what.join(QStringLiteral(", ")));
    }
    return text;
}

// One step: the tables before the action; what they held after it is taken
// when the step is undone, for a redo.
class PhoneStep : public QUndoCommand
{
public:
    PhoneStep(PhoneUndo &owner, const QString &name, const PhoneUndo::TablesState &before,
              const PhoneUndo::DeviceRestore &devices)
        : QUndoCommand(name), m_owner(owner), m_before(before), m_devices(devices)
    {
    }

    void undo() override
    {
        m_after = m_owner.current();
        m_owner.apply(m_before, m_devices);
        m_owner.logLine(
            QStringLiteral("> Undo %1: %2.")
                .arg(text(), restoredText(m_before, m_devices, QStringLiteral("back to"))));
    }

    void redo() override
    {
        // Pushed after the action has run: nothing to do the first time.
        if (m_first) {
            m_first = false;
            return;
        }
        m_owner.apply(m_after, m_devices);
        m_owner.logLine(
            QStringLiteral("> Redo %1: %2.")
                .arg(text(), restoredText(m_after, m_devices, QStringLiteral("again"))));
    }

private:
    PhoneUndo &m_owner;
    PhoneUndo::TablesState m_before;
    PhoneUndo::TablesState m_after;
    PhoneUndo::DeviceRestore m_devices;
    bool m_first = true;
};

// The door-station fields an action changed, when it kept the same door
// stations; otherwise the whole table, where the action may replace it.
PhoneUndo::DeviceRestore changedDevices(const PhoneUndo::TablesState &before,
                                        const PhoneUndo::TablesState &after, bool deviceRows)
{
    PhoneUndo::DeviceRestore restore;
    if (before.devices == after.devices)
        return restore;
    bool sameStations = before.devices.size() == after.devices.size();
    for (int i = 0; sameStations && i < before.devices.size(); ++i)
        sameStations =
            indexOfSerial(after.devices,
                          before.devices.at(i).value(DeviceTable::SerialNo).toInt()) >= 0;
    if (!sameStations) {
        // Door stations a search found stay: the bus said so.
        restore.wholeTable = deviceRows;
        return restore;
    }
    for (const QVector<QVariant> &was : before.devices) {
        const qint32 serial = was.value(DeviceTable::SerialNo).toInt();
        const QVector<QVariant> &now = after.devices.at(indexOfSerial(after.devices, serial));
        for (const int field : RestoredDeviceFields) {
            if (was.value(field) != now.value(field))
                restore.fields.append({serial, field});
        }
    }
    return restore;
}

} // namespace

PhoneUndo::PhoneUndo(BusSession &session, OperationLog &log, QObject *parent)
    : QObject(parent), m_session(session), m_log(log)
{
    m_stack.setUndoLimit(UndoLimit);
    InstallationTables &tables = m_session.tables();
    tables.setButtonCountRuleWrapper(
        [this](const std::function<void()> &apply) { buttonCountRule(apply); });
    // Connected after the tables' own rule: a button-count change has
    // already used the series change before this forgets it.
    connect(&tables.tblDeviceSerials(), &MemTable::fieldValueChanged, this, [this](int field) {
        if (m_applying)
            return;
        const DeviceTable &devices = m_session.tables().tblDeviceSerials();
        if (field != DeviceTable::SeriesTypeStr) {
            m_seriesChange.reset();
            return;
        }
        // Signalled from the edit buffer: the stored row still holds the old series.
        const qint32 serial = devices.intValue(DeviceTable::SerialNo).value_or(0);
        const QVector<QVector<QVariant>> rows = storedRows(devices);
        const int i = indexOfSerial(rows, serial);
        if (m_seriesChange && m_seriesChange->serial == serial)
            return; // the first series of a run of changes is the one to go back to
        m_seriesChange = SeriesChange{serial, i < 0 ? QVariant() : rows.at(i).value(field)};
    });
    connect(&m_session, &BusSession::actionStarted, this, [this](const QString &action) {
        if (m_busAction)
            return;
        m_seriesChange.reset();
        m_busAction = Pending{action, current(), false};
    });
    // Its line goes before the result line, which ends every action; the
    // scan reports only its end, which does for a scan that changes no table.
    const auto ended = [this]() {
        if (!m_busAction)
            return;
        const Pending pending = *m_busAction;
        m_busAction.reset();
        finish(pending, current());
    };
    connect(&m_session, &BusSession::actionEnding, this, ended);
    connect(&m_session, &BusSession::actionFinished, this, ended);
}

void PhoneUndo::addMenuTo(QMenuBar *bar, QAction *before)
{
    auto *edit = new QMenu(QStringLiteral("&Edit"), bar);
    edit->setObjectName(QStringLiteral("Edit1"));
    bar->insertMenu(before, edit);
    Undo1 = edit->addAction(QStringLiteral("&Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo1 = edit->addAction(QStringLiteral("&Redo"));
    Redo1->setObjectName(QStringLiteral("Redo1"));
    Redo1->setShortcut(QKeySequence::Redo);
    const auto follow = [this]() {
        Undo1->setEnabled(m_stack.canUndo());
        Undo1->setToolTip(m_stack.canUndo() ? QStringLiteral("Undo ") + m_stack.undoText()
                                            : QStringLiteral("Nothing to undo"));
        Undo1->setStatusTip(Undo1->toolTip());
        Redo1->setEnabled(m_stack.canRedo());
        Redo1->setToolTip(m_stack.canRedo() ? QStringLiteral("Redo ") + m_stack.redoText()
                                            : QStringLiteral("Nothing to redo"));
        Redo1->setStatusTip(Redo1->toolTip());
    };
    // The menu may go before the stack: the window's children go in order.
    connect(&m_stack, &QUndoStack::indexChanged, edit, follow);
    follow();
    connect(Undo1, &QAction::triggered, this, &PhoneUndo::undo);
    connect(Redo1, &QAction::triggered, this, &PhoneUndo::redo);
}

PhoneUndo::TablesState PhoneUndo::current() const
{
    const InstallationTables &tables = m_session.tables();
    const PhoneTable &phones = tables.tblPhoneSerials();
    TablesState s;
    s.phones = storedRows(phones);
    s.phoneRow = phones.hasCurrent() && phones.state() != MemTable::State::Insert
                     ? phones.currentPosition()
                     : -1;
    s.names = tables.buttonNames();
    s.devices = storedRows(tables.tblDeviceSerials());
    return s;
}

void PhoneUndo::apply(const TablesState &target, const DeviceRestore &devices)
{
    m_applying = true;
    InstallationTables &tables = m_session.tables();
    DeviceTable &deviceTable = tables.tblDeviceSerials();
    if (devices.wholeTable) {
        deviceTable.cancel();
        deviceTable.clear();
        deviceTable.appendRows(target.devices);
        deviceTable.first();
    } else {
        deviceTable.post();
        for (const DeviceField &f : devices.fields) {
            const int i = indexOfSerial(target.devices, f.serial);
            // A door station gone since (a new search) keeps nothing to put back.
            if (i >= 0 && deviceTable.locate(DeviceTable::SerialNo, f.serial))
                SetFieldValue(deviceTable, f.field, target.devices.at(i).value(f.field));
        }
    }
    // The rows after the counts: a count put back empties the table again
    // under "on find device clear table".
    PhoneTable &phones = tables.tblPhoneSerials();
    phones.cancel();
    phones.clear();
    static_cast<MemTable &>(phones).appendRows(target.phones);
    if (target.phoneRow < 0 || !phones.setCurrentPosition(target.phoneRow))
        phones.first();
    tables.setButtonNames(target.names);
    m_applying = false;
    m_seriesChange.reset();
    emit restored();
}

void PhoneUndo::logLine(const QString &line)
{
    m_log.append(line);
}

void PhoneUndo::record(const QString &name, const std::function<void()> &action, bool deviceRows)
{
    // Inside another recorded action the outer one makes the step.
    if (m_applying || m_recording > 0) {
        action();
        return;
    }
    const Pending pending{name, current(), deviceRows};
    m_seriesChange.reset();
    ++m_recording;
    action();
    --m_recording;
    const TablesState after = current();
    finish(pending, after);
    // A table button pressed while an action holds the bus is its own
    // step; the action's line must not claim that change too.
    if (m_busAction)
        m_busAction->before = after;
}

void PhoneUndo::finish(const Pending &pending, const TablesState &after)
{
    if (after.phones == pending.before.phones && after.names == pending.before.names)
        return;
    push(pending.name,
         QStringLiteral("> %1: %2. Ctrl+Z undoes it.")
             .arg(pending.name, changeText(pending.before, after)),
         pending.before, changedDevices(pending.before, after, pending.deviceRows));
}

void PhoneUndo::push(const QString &name, const QString &line, const TablesState &before,
                     const DeviceRestore &devices)
{
    m_log.append(line);
    m_stack.push(new PhoneStep(*this, name, before, devices));
}

void PhoneUndo::buttonCountRule(const std::function<void()> &apply)
{
    // A running action, a recorded one or an undo make their own step.
    if (m_applying || m_recording > 0 || m_busAction || !m_session.idle()) {
        apply();
        return;
    }
    const DeviceTable &devices = m_session.tables().tblDeviceSerials();
    // Signalled from the edit buffer: the stored rows still hold the old count.
    TablesState before = current();
    const qint32 serial = devices.intValue(DeviceTable::SerialNo).value_or(0);
    const QVariant newCount = devices.value(DeviceTable::DeviceKeyNo);
    const int i =
        devices.state() == MemTable::State::Insert ? -1 : indexOfSerial(before.devices, serial);
    QString name = QStringLiteral("Button count change");
    QString what = QStringLiteral("Button count changed");
    DeviceRestore restore;
    if (i >= 0) {
        QVector<QVariant> &row = before.devices[i];
        const QString countChange =
            QStringLiteral("from %1 to %2")
                .arg(countText(row.value(DeviceTable::DeviceKeyNo)), countText(newCount));
        if (m_seriesChange && m_seriesChange->serial == serial) {
            // The series change made the count revert: one step for both.
            name = QStringLiteral("Series change");
            what = QStringLiteral("Series of %1 changed from %2 to %3, its button count %4")
                       .arg(stationText(row), m_seriesChange->before.toString(),
                            row.value(DeviceTable::SeriesTypeStr).toString(), countChange);
            row[DeviceTable::SeriesTypeStr] = m_seriesChange->before;
            restore.fields.append({serial, DeviceTable::SeriesTypeStr});
        } else {
            what =
                QStringLiteral("Button count of %1 changed %2").arg(stationText(row), countChange);
        }
        restore.fields.append({serial, DeviceTable::DeviceKeyNo});
    }
    m_seriesChange.reset();
    ++m_recording;
    apply();
    --m_recording;
    const TablesState after = current();
    if (after.phones == before.phones && after.names == before.names)
        return;
    push(name, QStringLiteral("> %1: %2. Ctrl+Z undoes it.").arg(what, changeText(before, after)),
         before, restore);
}

bool PhoneUndo::refused(const QString &what)
{
    if (m_recording > 0 || m_applying)
        return true;
    if (m_busAction || !m_session.idle()) {
        const QString running =
            m_busAction ? m_busAction->name : QStringLiteral("an operation on the bus");
        m_log.append(QStringLiteral("> %1 refused: %2 is running; %3 when it has ended.")
                         .arg(what, running, what.toLower()));
        return true;
    }
    return false;
}

void PhoneUndo::undo()
{
    if (m_stack.canUndo() && !refused(QStringLiteral("Undo")))
        m_stack.undo();
}

void PhoneUndo::redo()
{
    if (m_stack.canRedo() && !refused(QStringLiteral("Redo")))
        m_stack.redo();
}
