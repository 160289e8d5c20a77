#pragma once

#include "tables/memtable.h"
#include "engine/seriesdecision.h"

#include <QList>
#include <QString>

#include <optional>

class BusEngine;

// Find devices: initialise the bus for MAIN door stations, search them,
// ask each one's type and version, then the same for EXT door stations,
// filling the device table as door stations answer.
//
// A type reply is applied only to the door station it was asked of: it is
// held until the next step goes out, and a surplus line before that puts it
// in doubt. A door station whose query timed out or was in doubt is asked
// once more at the end of its stage, after the line has been drained.
class DeviceSearch
{
public:
    explicit DeviceSearch(BusEngine &engine);

    void btnFindMAINClick();
    bool running() const { return m_running; }

    // From the dispatcher.
    void acknowledgement(int step, bool positive, const QString &payload);
    void announcement(const QString &payload);
    void typeReply(const QString &payload);
    void surplusLine();
    // The port refused a frame or was found unusable by the initialisation.
    void portRefused();
    // The open port went away.
    void portFailed();

private:
    void TSearchArvoTimer();
    void TSearchKennungTimer();
    void TSearchExtTimer();
    void TTimeOutSendTimer();
    void TSeriesTypeTimeOutTimer();

    void setRunning(bool running);
    bool send(const QByteArray &frame);
    // After a type reply or a drained time-out: the next query, or the
    // stage's end.
    void afterQuery();
    void applyPendingReply();
    // A door station that must be asked again, or, in the second round,
    // one that never told its type.
    struct Asked {
        MemTable::Bookmark row = 0;
        qint32 serial = 0;
    };
    void notAnswered(const Asked &asked);
    void endStage();
    void finish();
    // Ends a search that cannot go on, with its result line.
    void fail(const QString &why);
    bool mainStage() const;

    BusEngine &m_engine;
    bool m_running = false;
    // Find devices was pressed and has not yet handed over to the search
    // (the port may be reopening, with events processed meanwhile).
    bool m_entered = false;
    int m_portNumber = 0;
    // The initialisation was refused: a surplus line before the window
    // closes shows the refusal may have been another line; it is sent again.
    bool m_initRefused = false;

    // The door stations of the stage to ask, the next one, and those to ask
    // again in the stage's second round.
    QList<Asked> m_queue;
    int m_next = 0;
    QList<Asked> m_again;
    bool m_secondRound = false;
    Asked m_asked;
    struct PendingReply {
        Asked asked;
        SeriesDecision decision;
        QString type;
        QString version;
    };
    std::optional<PendingReply> m_pending;
    QList<qint32> m_unanswered;
};
