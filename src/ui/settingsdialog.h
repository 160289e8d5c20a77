#pragma once

#include "settings/settingsineffect.h"
#include "settings/timeouts.h"

#include <QDialog>
#include <QGroupBox>
#include <QList>
#include <QSpinBox>

#include <functional>

class CrashReporter;
class Dialogs;
class EngineTimer;
class OperationLog;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A group of radio buttons with one selected index, -1 for none.
class SettingsRadioGroup : public QGroupBox
{
public:
    SettingsRadioGroup(const QString &title, const QStringList &items, int columns,
                       QWidget *parent = nullptr);
    int itemIndex() const;
    void setItemIndex(int index);
    // Emits idClicked(index) when the technician picks an item.
    QButtonGroup *buttons() const { return m_buttons; }
    QRadioButton *item(int index) const;

private:
    QButtonGroup *m_buttons;
};

// A time-out field: 200..999, at most three digits. Text that is not a
// whole number counts as 200, a typed value is brought into range when the
// field is left.
class TimeOutSpinEdit : public QSpinBox
{
public:
    explicit TimeOutSpinEdit(QWidget *parent = nullptr);
    void fixup(QString &input) const override;
};

// What the settings dialog works with.
struct SettingsDialogServices {
    // The settings in effect, which the dialog edits; their file is the one
    // it reads and writes (none: in memory only).
    SettingsInEffect &settings;
    // The engine's timers, matched by name; any of the twelve may be missing.
    QList<EngineTimer *> timers;
    Dialogs &dialogs;
    OperationLog &log;
    CrashReporter *reporter = nullptr;
};

// The settings dialog, an editor of the settings in effect. It is created at
// start and only hidden between showings. The folders and the check boxes
// take effect as they change, saved or not; the time-outs on "Apply
// settings". Each showing reads the file again for the folders, the port
// type and "Automatically send bug report".
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(const SettingsDialogServices &services, QWidget *parent = nullptr);

    void setTimers(const QList<EngineTimer *> &timers) { m_timers = timers; }
    void setCrashReporter(CrashReporter *reporter) { m_reporter = reporter; }
    // Refresh of the programming and test file lists, set by the main window.
    std::function<void()> RefreshTxtFileList;
    std::function<void()> RefreshTxtTestFileList;

    // Start-up: reads the file into the timers, the fields and the crash reporter.
    void LoadSettings();
    // Writes the nine keys of TimeSett, ReportSett and PathSett, with the
    // confirmation message when `confirm` is set. A failed write becomes a
    // log line (and an error box in place of the confirmation); the result
    // says whether the file was written.
    bool SaveSettings(bool confirm);

    // Set a control without running its click handler.
    static void SetCheckedSilently(QCheckBox *box, bool checked);
    static void SetItemIndexSilently(SettingsRadioGroup *group, int index);

    // Handlers, named after their controls.
    void FormShow();
    void rgSerialClick();
    void spTimeOutChange();
    void edbtnTxtPathChange();
    void edbtnTxtTestPathChange();
    void edbtnTxtPathButtonClick();
    void edbtnTxtTestPathButtonClick();
    void btnRefreshClick();
    void btnRefreshTestClick();
    void cbLoadCurrYearClick();
    void cbSendBugReportClick(); // also "Show warnings"
    void btnApplyClick();
    // The question on closing with unsaved changes; true when the dialog may close.
    bool FormCloseQuery();

    bool SettingsChanged = false;
    bool TestFolderChanged = false;

    SettingsRadioGroup *rgSerial = nullptr;
    QGroupBox *gbTimeOut = nullptr;
    TimeOutSpinEdit *spTimeOutProtokol = nullptr;
    TimeOutSpinEdit *spTimeOutRead = nullptr;
    TimeOutSpinEdit *spTimeOutWrite = nullptr;
    QGroupBox *gbOther = nullptr;
    QLineEdit *edbtnTxtPath = nullptr;
    QAction *edbtnTxtPathButton = nullptr;
    QPushButton *btnRefresh = nullptr;
    QCheckBox *cbLoadCurrYear = nullptr;
    QLineEdit *edbtnTxtTestPath = nullptr;
    QAction *edbtnTxtTestPathButton = nullptr;
    QPushButton *btnRefreshTest = nullptr;
    QCheckBox *cbSendBugReport = nullptr;
    QCheckBox *cbShowWarnings = nullptr;
    QCheckBox *cbVerifyWrite = nullptr;
    QCheckBox *cbFastRead = nullptr;
    QCheckBox *cbBackupBeforeWrite = nullptr;
    QLineEdit *edBackupPath = nullptr;
    QAction *edBackupPathButton = nullptr;
    QPushButton *btnApply = nullptr;

public slots:
    // Close box and Escape.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWidgets();
    void applySettings();
    void applyTimeOutsFromFields();
    int timeOutInEffect(TimeOutKind kind) const;
    void pickFolder(QLineEdit *field);
    void setFolder(QLineEdit *field, const QString &path);
    void syncCrashReporter();
    // The settings in effect with the fields that take effect as they change.
    SettingsValues fromFields() const;
    void takeEffect();

    SettingsInEffect &m_settings;
    QList<EngineTimer *> m_timers;
    Dialogs &m_dialogs;
    OperationLog &m_log;
    CrashReporter *m_reporter;
};
