#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>

class PhoneTable;

// The button test at the door station: the technician presses one call
// button after the other while the key-press monitor logs the calls. The
// test keeps the phone serials called since it was switched on and the
// called serials the phone table did not hold. Which rows are tested follows
// from the serials, so a serial corrected in the table during the test
// counts at once.
class ButtonTest : public QObject
{
    Q_OBJECT
public:
    struct NotInTable {
        qint32 serial = 0;
        QTime at;
    };

    explicit ButtonTest(const PhoneTable &phones, QObject *parent = nullptr);

    // Switched on, the test starts afresh; off, it takes no more calls.
    void setRunning(bool on);
    bool running() const { return m_running; }

    // A call the monitor logged at `at`; ignored while the test is off.
    void called(qint32 serial, const QTime &at);

    // The row at view position `row` holds a serial called during the test.
    bool rowTested(int row) const;
    // "24 of 26 buttons tested; not yet: 7, 19". Buttons are the rows that
    // hold a phone serial: a button without one cannot call.
    QString progressText() const;
    // Called serials the table did not hold, in the order of their first call.
    const QList<NotInTable> &notInTable() const { return m_notInTable; }
    // "not in table: 4660 at 10:41"
    static QString notInTableText(const NotInTable &entry);

signals:
    // A call was taken, or the test was switched on or off.
    void changed();

private:
    bool holds(qint32 serial) const;

    const PhoneTable &m_phones;
    bool m_running = false;
    QSet<qint32> m_called;
    QList<NotInTable> m_notInTable;
};
