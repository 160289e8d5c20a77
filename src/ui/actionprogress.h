#pragma once

#include "common/actionresult.h"
#include "engine/operationstatus.h"

#include <QObject>
#include <QString>

class BusSession;
class ElapsedTimeDisplay;
class QProgressBar;

// What the status bar shows of a bus action: the operation with the door
// station in work, its part, the share done and the time left as the text
// of the progress bar, and one elapsed time for the whole action, from its
// first command to its result line (a backup before a write and the verify
// after it included).
class ActionProgress : public QObject
{
    Q_OBJECT
public:
    ActionProgress(BusSession &session, QProgressBar *bar, ElapsedTimeDisplay *elapsed,
                   QObject *parent = nullptr);

    // The bus became busy or free again, as the window's button rule sees
    // it. A busy bus starts the action's time unless it already runs.
    void busChanged(bool busy);
    // An action's time is running.
    bool timing() const { return m_timing; }

    // The file-list loaders and the update check show their time too, but
    // never over a bus action's.
    void otherStarted();
    void otherStopped();

    // The text the progress bar shows; empty while no bus operation runs.
    const QString &text() const { return m_text; }
    // "Writing 74565 (MAIN), part 7 of 60 | 12% | 00:00:41 left"
    static QString describe(const OperationStatus::Work &work);

private:
    void refresh();
    void actionFinished(const ActionResult &result);

    BusSession &m_session;
    QProgressBar *m_bar;
    ElapsedTimeDisplay *m_elapsed;
    bool m_timing = false;
    QString m_text;
};
