#pragma once

#include "tables/devicetable.h"
#include "tables/phonetable.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Dialogs;

// The two tables of one installation with the rules that tie them together:
// the device grid's editing rules, the buttons under the phone grid and the
// consistency checks run before reading, writing and importing.
class InstallationTables : public QObject
{
    Q_OBJECT
public:
    explicit InstallationTables(Dialogs &dialogs, QObject *parent = nullptr);

    DeviceTable &tblDeviceSerials() { return m_devices; }
    const DeviceTable &tblDeviceSerials() const { return m_devices; }
    PhoneTable &tblPhoneSerials() { return m_phones; }
    const PhoneTable &tblPhoneSerials() const { return m_phones; }

    // The check box "on find device clear table" (`cbClearPhoneTbl`); on
    // when nothing is set.
    void setClearPhoneTblOption(std::function<bool()> isChecked);
    // The setting "Show warnings" (`aWarnings`); on when nothing is set.
    void setShowWarnings(std::function<bool()> isOn);
    // Runs what a change of a button count does to the phone table and the
    // names, handed over as `apply`, whenever that is more than nothing; the
    // window wraps it to make it undoable. Without a wrapper it just runs.
    using ButtonCountRule = std::function<void(const std::function<void()> &apply)>;
    void setButtonCountRuleWrapper(ButtonCountRule wrapper)
    {
        m_buttonCountWrapper = std::move(wrapper);
    }
    // Where a check's log lines go; without one they are dropped.
    void setLogLine(std::function<void(const QString &)> append) { m_logLine = std::move(append); }

    // "Clr table": removes every phone row and every button name, without a
    // question.
    void clearPhoneTable();
    // "Clr data": empties both serial columns; rows, button numbers and the
    // current row stay.
    void clearPhoneData();
    // "Set test data": creates one row per button when the phone table is
    // empty, then fills PhoneSN1 with 1001... or, when the first row already
    // holds 1001, PhoneSN2 with 2001...
    void setTestData();

    // A click on a device grid cell: toggles a check-box column, then checks
    // the row's button count.
    void deviceCellClicked(int field);
    // The Enter key in the device grid: checks the row's button count.
    void deviceEnterPressed();
    // Toggles `DeviceActive` or `IsVideoMain` of the current row; the video
    // flag only on a MAIN row (error box otherwise). False when nothing changed.
    bool toggleDeviceCheckBox(int field);

    // The name of an installation button (a flat or a person). Names belong
    // to button numbers, not to serials: reading, importing and the buttons
    // under the phone grid that keep the rows keep them too.
    QString buttonName(qint32 button) const { return m_names.value(button); }
    // An empty name removes it; false for a button number below 1.
    bool setButtonName(qint32 button, const QString &name);
    const QMap<qint32, QString> &buttonNames() const { return m_names; }
    void setButtonNames(const QMap<qint32, QString> &names);
    // While held, a change of a button count leaves the names alone: Find
    // devices rebuilds the device table with counts of 0 before the counts
    // of an open site file are put back.
    void holdButtonNames(bool held) { m_namesHeld = held; }
    // The buttons of the active door stations, counted without any message.
    qint32 activeButtonTotal() const;
    // The active door station an installation button belongs to: the
    // MAIN's buttons come first, then each active EXT's in order. Nothing
    // for a button beyond the active door stations' counts.
    std::optional<qint32> doorStationOfButton(qint32 button) const;

    // Choices of the "BtnNo:" column for the current device row.
    QList<int> currentKeyNoChoices() const { return m_devices.keyNoChoices(); }
    // Whether the Parameters button applies to the current device row.
    bool isCurrentDeviceMain() const { return m_devices.isMain(); }

    // True when a consistency rule is broken (its error box has been shown).
    // `aTotalKeyNo` is the button total of the active door stations, handed
    // back whatever the outcome.
    bool CheckDataError(qint32 &aTotalKeyNo);
    // Reverts a button count that the current row's choices do not offer to
    // the highest choice, with a warning; only while "Show warnings" is on.
    void CheckTotalBtnNo();
    // The question asked by "Send serials" when the phone table's length
    // differs from `aTotalKeyNo`. True to go on with the write.
    bool confirmSendLength(qint32 aTotalKeyNo);

signals:
    // The current device row changed, its series changed, or a check box of
    // it was toggled: refill the "BtnNo:" choices, enable Parameters for a
    // MAIN and start `TRefreshScroll`.
    void currentDeviceChanged();
    // The button states need `UpdateBtnState`.
    void updateBtnStateRequested();
    // A button name was set, removed or pruned.
    void buttonNamesChanged();

private slots:
    void tblDeviceSerialsFieldChange(int field);

private:
    void fillTestSerials();
    // Only the names of buttons that still exist stay.
    void pruneButtonNames();

    Dialogs &m_dialogs;
    DeviceTable m_devices;
    PhoneTable m_phones;
    std::function<bool()> m_clearPhoneTbl;
    std::function<bool()> m_showWarnings;
    std::function<void(const QString &)> m_logLine;
    QMap<qint32, QString> m_names;
    bool m_namesHeld = false;
    ButtonCountRule m_buttonCountWrapper;
};
