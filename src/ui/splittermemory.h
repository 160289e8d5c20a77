#pragma once

#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QSplitter;

// Remembers the main window's splitters in the settings file. Like the
// other opt-in settings, their keys are written only once the technician
// has moved a splitter, or when the file holds them already.
class SplitterMemory : public QObject
{
    Q_OBJECT
public:
    explicit SplitterMemory(QString iniPath, QObject *parent = nullptr);

    // Puts back the sizes stored under `key`, when they fit the splitter;
    // otherwise `defaults`, when given, decides them as the window is first
    // shown (only then do the panes know the room they ask for).
    void add(QSplitter *splitter, QLatin1String key,
             std::function<QList<int>()> defaults = nullptr);
    // Writes what is to be written; false with `error` on the first failure.
    bool save(QString *error = nullptr) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QSplitter> splitter;
        QLatin1String key;
        bool moved = false;
        std::function<QList<int>()> defaults;
    };

    QString m_iniPath;
    QList<Entry> m_entries;
};
