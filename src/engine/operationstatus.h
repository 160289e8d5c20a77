#pragma once

#include "engine/enginestate.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// What a running memory operation shows: the captions of the buttons that
// start one, the progress bar and the elapsed time. The engine keeps it;
// a front end mirrors it.
class OperationStatus : public QObject
{
    Q_OBJECT
public:
    enum class Elapsed { Reset, Start, Stop };

    // "Read serials", "Send serials", "Parameters"; empty for an operation
    // without a button of its own.
    static QString idleCaption(BusOperation button);
    QString caption(BusOperation button) const;
    void setCaption(BusOperation button, const QString &caption);
    void setIdleCaption(BusOperation button) { setCaption(button, idleCaption(button)); }
    bool showsAbort(BusOperation button) const { return caption(button) == AbortCaption; }

    int progressMaximum() const { return m_maximum; }
    int progressPosition() const { return m_position; }
    void setProgressMaximum(int maximum);
    void setProgressPosition(int position);
    void stepProgress();

    void elapsed(Elapsed action);
    bool elapsedRunning() const { return m_elapsedRunning; }

    // Where the running operation stands, for a front end to name: the door
    // station in work, its command in work, the share of the operation done
    // and an estimate of the time left.
    struct Work {
        BusOperation operation = BusOperation::None;
        qint32 serial = 0;   // door station in work; 0 when none
        int deviceType = -1; // 0 MAIN, 1 EXT
        int part = 0;        // command of that door station in work, from 1; 0: no parts
        int parts = 0;
        int percent = -1;    // of the operation; -1 when not known
        qint64 msLeft = -1;  // -1 when not known
    };
    // One door station of an operation: its serial, type and commands.
    struct PlannedTarget {
        qint32 serial = 0;
        int deviceType = 0;
        int commands = 0;
    };
    // The door stations `operation` works through, in order. The time left
    // counts `msPerCommand` for every command still to send and
    // `msPerTarget` for every door station not begun (initialisation,
    // selection, the quiet guard, the pause before the next).
    void plan(BusOperation operation, const QList<PlannedTarget> &targets, int msPerCommand,
              int msPerTarget);
    // The door station in work, by its place in the plan.
    void setTargetIndex(int index);
    // Find devices: the stage (MAIN or EXT) and the door station whose type
    // is asked; 0 while the stage's search window is open.
    void setSearchStep(bool mainStage, qint32 asked);
    void clearWork();
    Work work() const;

    static constexpr char AbortCaption[] = "Abort";

signals:
    void captionChanged(BusOperation button, const QString &caption);
    void progressChanged(int position, int maximum);
    void elapsedChanged(OperationStatus::Elapsed action);
    // What work() returns may have changed.
    void workChanged();

private:
    QMap<BusOperation, QString> m_captions;
    int m_maximum = 0;
    int m_position = 0;
    bool m_elapsedRunning = false;
    BusOperation m_workOperation = BusOperation::None;
    QList<PlannedTarget> m_plan;
    int m_targetIndex = 0;
    int m_msPerCommand = 0;
    int m_msPerTarget = 0;
    bool m_mainStage = true;
    qint32 m_asked = 0;
};
