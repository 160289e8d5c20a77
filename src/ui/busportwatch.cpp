#include "ui/busportwatch.h"

#include "buslink/seriallink.h"
#include "engine/bussession.h"

BusPortWatch::BusPortWatch(SerialLink &port, BusSession &session, QObject *parent)
    : QObject(parent), m_port(port)
{
    connect(&port, &SerialLink::portFailed, this, [this]() {
        m_lost = true;
        emit changed();
    });
    // A scan that finds the box has opened the port: it is there again.
    connect(&session.scan(), &InterfaceScan::buttonEnabled, this,
            [this](InterfaceScan::Button button, bool enabled) {
                if (button == InterfaceScan::Button::FindDevices && enabled)
                    m_lost = false;
            });
    connect(&session, &BusSession::actionFinished, this, [this](const ActionResult &result) {
        // Find devices that could not open the port would not open it the
        // next time either: only a scan shows it is back.
        if (!result.done() && result.text.startsWith(QLatin1String("Find devices")) &&
            !m_port.isOpen() && result.outcome != ActionResult::Outcome::Refused)
            m_lost = true;
        // A scan closes the bus port first, whatever it finds.
        emit changed();
    });
}

bool BusPortWatch::open() const
{
    return m_port.isOpen();
}
