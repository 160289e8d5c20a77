#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class DeviceTable;
class Dialogs;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;

// The parameters dialog: shows and edits the five settings of the MAIN door
// station's parameter block. It also carries the "Init memory" pop-up of the
// main window's "+" button, since both start the parameter write.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    // `paramImage` is the engine's `ParamImage`, the block last read; it
    // outlives the dialog.
    TForm2(Dialogs &dialogs, const QString &paramImage, QWidget *parent = nullptr);

    // "Send parameters": the parameter write of a new block for the device
    // table's current row.
    void setStartParamWrite(std::function<void(const QString &block)> start)
    {
        m_startParamWrite = std::move(start);
    }
    // "Init memory" for the device table's current row.
    void setStartInitMemory(std::function<void()> start) { m_startInitMemory = std::move(start); }

    // Sets the controls from `ParamImage`. A block that is not 16 hexadecimal
    // digits gets an error box, leaves the controls as they were and gives
    // false: the dialog must then not be shown.
    bool FillParamsDialog();
    // A new 16-digit block from the controls and `ParamImage`; empty when a
    // list has no selection or `ParamImage` is not a block.
    QString CreateParamsStr() const;

    // The "+" button: "Init memory" only for a Pentry current row; the menu
    // opens below `btnOption`.
    void btnOptionClick(QWidget *btnOption, const DeviceTable &tblDeviceSerials);

    QGroupBox *gbSettings;
    QComboBox *cbASAddress;
    QCheckBox *chkASFix;
    QComboBox *cbRTime;
    QComboBox *cbDevAudioTime;
    QCheckBox *chkUseAsLight;
    QPushButton *btnSendParams;
    QPushButton *btnCancel;
    QMenu *InitMenu;
    QAction *InitParams1;

public slots:
    void btnSendParamsClick();
    void InitParams1Click();

private:
    Dialogs &m_dialogs;
    const QString &ParamImage;
    std::function<void(const QString &)> m_startParamWrite;
    std::function<void()> m_startInitMemory;
};
