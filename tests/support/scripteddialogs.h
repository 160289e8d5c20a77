#pragma once

#include "common/dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

// Test double: records every text shown and returns queued answers. Without
// a queued answer a message gets the first button of its set.
class ScriptedDialogs : public Dialogs
{
public:
    struct Shown {
        Kind kind;
        QString text;
        Buttons buttons;
    };

    Answer message(Kind kind, const QString &text, Buttons buttons) override;
    bool inputText(const QString &caption, const QString &prompt, QString &value) override;
    QString saveFileName(const QString &caption, const QString &folder,
                         const QString &suggestedName, const QString &filter,
                         const QString &defaultSuffix) override;
    QString openFileName(const QString &caption, const QString &folder,
                         const QString &filter) override;
    QString pickFolder(const QString &caption, const QString &start) override;

    QList<Shown> shown;
    QList<Answer> answers;
    // Runs while a message is shown, as a modal box's event loop would.
    std::function<void(const Shown &)> whileShown;
    QStringList texts;        // queued answers of the input box, file and folder dialogs
    QStringList captions;     // captions of the input, file and folder dialogs shown
    // Folder, suggested name, filter and default suffix of the last save dialog.
    QStringList lastSave;
    // Folder and filter of the last open dialog.
    QStringList lastOpen;

    QStringList shownTexts() const;

private:
    QString nextText();
};
