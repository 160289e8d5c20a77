#include "settings/settingsineffect.h"

#include <QDir>
#include <QFileInfo>

SettingsInEffect::SettingsInEffect(QString iniPath, QObject *parent)
    : QObject(parent), m_path(std::move(iniPath))
{
}

QString SettingsInEffect::backupFolder() const
{
    if (!m_values.backupPath.isEmpty())
        return m_values.backupPath;
    if (m_path.isEmpty())
        return QString();
    return QFileInfo(m_path).absoluteDir().filePath(QStringLiteral("backups"));
}

SettingsValues SettingsInEffect::stored() const
{
    return m_path.isEmpty() ? m_values : LoadSettingsValues(m_path);
}

void SettingsInEffect::load()
{
    SettingsValues values = m_path.isEmpty() ? SettingsValues() : LoadSettingsValues(m_path);
    values.timeOutProtokol = UsableTimeOut(values.timeOutProtokol);
    values.timeOutRead = UsableTimeOut(values.timeOutRead);
    values.timeOutWrite = UsableTimeOut(values.timeOutWrite);
    setValues(values);
}

void SettingsInEffect::setValues(const SettingsValues &values)
{
    m_values = values;
    emit changed();
}

void SettingsInEffect::applyTimeOuts(TimeOutOccasion occasion,
                                     const QList<EngineTimer *> &timers) const
{
    ApplyTimeOuts(m_values, occasion, timers);
}

bool SettingsInEffect::save(const QList<EngineTimer *> &timers, QString *error)
{
    SettingsValues values = m_values;
    TakeTimeOutsFromTimers(timers, values);
    if (!m_path.isEmpty() && !SaveSettingsValues(m_path, values, error))
        return false;
    setValues(values);
    return true;
}
