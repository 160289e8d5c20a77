#pragma once

#include "engine/enginestate.h"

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

    static constexpr char AbortCaption[] = "Abort";

signals:
    void captionChanged(BusOperation button, const QString &caption);
    void progressChanged(int position, int maximum);
    void elapsedChanged(OperationStatus::Elapsed action);

private:
    QMap<BusOperation, QString> m_captions;
    int m_maximum = 0;
    int m_position = 0;
    bool m_elapsedRunning = false;
};
