#pragma once

#include "settings/settingsstore.h"
#include "settings/timeouts.h"

#include <QList>
#include <QObject>
#include <QString>

class EngineTimer;

// The settings in effect while the program runs: what the settings file held
// at start, with every change the settings dialog has made since (some take
// effect at once, the time-outs on "Apply settings" only, when they reach the
// engine's timers). The window and korvel-cli read them here; the dialog
// edits them.
class SettingsInEffect : public QObject
{
    Q_OBJECT
public:
    // `iniPath` empty: kept in memory only, never written.
    explicit SettingsInEffect(QString iniPath = QString(), QObject *parent = nullptr);

    const QString &path() const { return m_path; }
    const SettingsValues &values() const { return m_values; }

    // Start-up: the file's values (the defaults for settings in memory only),
    // every unusable time-out read as the default.
    void load();
    // What the file holds now (in memory only: what is in effect), without
    // changing what is in effect.
    SettingsValues stored() const;
    // Takes `values` as the ones in effect.
    void setValues(const SettingsValues &values);

    bool showWarnings() const { return m_values.warnings; }
    bool verifyWrite() const { return m_values.verifyWrite; }
    bool fastRead() const { return m_values.fastRead; }
    bool loadOnlyCurrentYear() const { return m_values.loadOnlyCurrent; }
    QString txtFilePath() const { return m_values.txtFilePath; }
    QString txtTestFilePath() const { return m_values.txtTestFilePath; }
    // The folder of the backups: aBackupPath, or "backups" beside the
    // settings file. Empty for settings in memory only without a folder set,
    // which then take no backups.
    QString backupFolder() const;
    bool backupBeforeWrite() const
    {
        return m_values.backupBeforeWrite && !backupFolder().isEmpty();
    }

    // Sets the intervals of the timers that take a time-out on that occasion.
    void applyTimeOuts(TimeOutOccasion occasion, const QList<EngineTimer *> &timers) const;
    // Writes the values in effect, with the time-outs the holding timers
    // have now, to the file; `error` says why not. Nothing is written, and
    // true returned, for settings kept in memory only.
    bool save(const QList<EngineTimer *> &timers, QString *error = nullptr);

signals:
    void changed();

private:
    QString m_path;
    SettingsValues m_values;
};
