#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class BusSession;
class OperationLog;
class QAction;
class QMenuBar;

// Undo of what the technician's actions did to the phone table: the rows,
// the button names kept by button number beside them and, where the action
// changed them too, the door stations' fields the rows depend on (a button
// count, a series), so that a restored list matches its door stations again.
// Each action that changed the rows or the names becomes one step and logs
// one line saying what it did.
class PhoneUndo : public QObject
{
    Q_OBJECT
public:
    PhoneUndo(BusSession &session, OperationLog &log, QObject *parent = nullptr);

    // What the tables hold, as far as an undo puts it back.
    struct TablesState {
        QVector<QVector<QVariant>> phones; // every row, in table order
        int phoneRow = -1;
        QMap<qint32, QString> names;
        QVector<QVector<QVariant>> devices; // every row, filter left aside
    };
    // Which door-station fields an undo puts back: one field of one door
    // station, by serial.
    struct DeviceField {
        qint32 serial = 0;
        int field = 0;
    };
    struct DeviceRestore {
        QList<DeviceField> fields;
        bool wholeTable = false; // the door stations themselves were replaced
    };

    // Runs `action`, named as the technician knows it ("Clr table"); when it
    // changed the phone table or the names it becomes one step and its line
    // is logged. `deviceRows` says that the action may replace the door
    // stations (opening a site file), so that an undo puts them back too.
    void record(const QString &name, const std::function<void()> &action, bool deviceRows = false);

    // Ctrl+Z and its reverse; refused with a log line while an action holds
    // the bus.
    void undo();
    void redo();
    bool canUndo() const { return m_stack.canUndo(); }
    QUndoStack &stack() { return m_stack; }

    // The menu "Edit" with "Undo" (Ctrl+Z) and "Redo", before `before` when given.
    void addMenuTo(QMenuBar *bar, QAction *before = nullptr);
    QAction *Undo1 = nullptr;
    QAction *Redo1 = nullptr;

    // The step's own part of the work; public for the step objects only.
    TablesState current() const;
    void apply(const TablesState &target, const DeviceRestore &devices);
    void logLine(const QString &line);

signals:
    // An undo or redo changed the tables: the window recomputes its buttons.
    void restored();

private:
    struct Pending {
        QString name;
        TablesState before;
        bool deviceRows = false;
    };
    void finish(const Pending &pending, const TablesState &after);
    void push(const QString &name, const QString &line, const TablesState &before,
              const DeviceRestore &devices);
    // The clearing rule of a button-count change, around which a step is made.
    void buttonCountRule(const std::function<void()> &apply);
    bool refused(const QString &what);

    BusSession &m_session;
    OperationLog &m_log;
    QUndoStack m_stack;
    // An action that holds the bus, from its start to its result line.
    std::optional<Pending> m_busAction;
    int m_recording = 0;
    bool m_applying = false;
    // A series changed by the technician, until another field changes: the
    // button-count revert that follows it belongs to the same step.
    struct SeriesChange {
        qint32 serial = 0;
        QVariant before;
    };
    std::optional<SeriesChange> m_seriesChange;
};
