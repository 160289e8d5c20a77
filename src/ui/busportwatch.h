#pragma once

#include <QObject>

class BusSession;
class SerialLink;

// What the button rule needs to know of the bus port: whether it is open,
// and whether it failed (a pulled cable, a USB adapter gone) or Find
// devices could not open it, since the last Scan Port that found the
// interface box on it.
class BusPortWatch : public QObject
{
    Q_OBJECT
public:
    BusPortWatch(SerialLink &port, BusSession &session, QObject *parent = nullptr);

    bool open() const;
    bool lost() const { return m_lost; }

signals:
    // The button states need recomputing.
    void changed();

private:
    SerialLink &m_port;
    bool m_lost = false;
};
