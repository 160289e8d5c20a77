#include "ui/windowkeys.h"

#include "engine/bussession.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

WindowKeys::WindowKeys(QWidget *window, BusSession &session, const Buttons &buttons,
                       QLineEdit *search)
    : QObject(window), m_session(session)
{
    FindDevicesKey =
        starter(window, "FindDevicesKey", QKeySequence(Qt::Key_F5), buttons.findDevices);
    ReadSerialsKey =
        starter(window, "ReadSerialsKey", QKeySequence(Qt::Key_F7), buttons.readSerials);
    SendSerialsKey =
        starter(window, "SendSerialsKey", QKeySequence(Qt::Key_F9), buttons.sendSerials);
    ParametersKey = starter(window, "ParametersKey", QKeySequence(Qt::Key_F8), buttons.parameters);

    AbortKey = add(window, "AbortKey", QKeySequence(Qt::Key_Escape));
    connect(AbortKey, &QAction::triggered, this, [this]() { m_session.abort(); });
    connect(&session.status(), &OperationStatus::captionChanged, this, &WindowKeys::update);

    SearchKey = add(window, "SearchKey", QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(SearchKey, &QAction::triggered, search, [search]() {
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    update();
}

QAction *WindowKeys::add(QWidget *window, const char *name, const QKeySequence &key)
{
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

QAction *WindowKeys::starter(QWidget *window, const char *name, const QKeySequence &key,
                             QPushButton *button)
{
    QAction *action = add(window, name, key);
    connect(action, &QAction::triggered, button, [button]() {
        // A button showing "Abort" is left to Esc.
        if (button->isEnabled() && button->text() != QLatin1String(OperationStatus::AbortCaption))
            button->click();
    });
    return action;
}

void WindowKeys::update()
{
    const OperationStatus &status = m_session.status();
    AbortKey->setEnabled(status.showsAbort(BusOperation::ReadSerials) ||
                         status.showsAbort(BusOperation::SendSerials) ||
                         status.showsAbort(BusOperation::ReadParams));
}

QString WindowKeys::hint(const QKeySequence &key)
{
    return QStringLiteral("Shortcut: ") + key.toString(QKeySequence::NativeText);
}
