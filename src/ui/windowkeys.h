#pragma once

#include <QKeySequence>
#include <QObject>

class BusSession;
class QAction;
class QLineEdit;
class QPushButton;
class QWidget;

// The main window's keys for work on site: F5 Find devices, F7 Read
// serials, F9 Send serials, F8 Parameters, Esc the running action's Abort
// and Ctrl+F the library search. A key does what a click on its button
// does, and only while that button is offered; the function keys only
// start, Esc only aborts.
class WindowKeys : public QObject
{
    Q_OBJECT
public:
    struct Buttons {
        QPushButton *findDevices;
        QPushButton *readSerials;
        QPushButton *sendSerials;
        QPushButton *parameters;
    };
    WindowKeys(QWidget *window, BusSession &session, const Buttons &buttons, QLineEdit *search);

    // Esc is taken only while an Abort is offered: otherwise it stays with
    // the grids' editors and the dialogs.
    void update();
    // "Shortcut: F7", for the tooltip of an offered button.
    static QString hint(const QKeySequence &key);

    QAction *FindDevicesKey = nullptr;
    QAction *ReadSerialsKey = nullptr;
    QAction *SendSerialsKey = nullptr;
    QAction *ParametersKey = nullptr;
    QAction *AbortKey = nullptr;
    QAction *SearchKey = nullptr;

private:
    QAction *add(QWidget *window, const char *name, const QKeySequence &key);
    QAction *starter(QWidget *window, const char *name, const QKeySequence &key,
                     QPushButton *button);

    BusSession &m_session;
};
