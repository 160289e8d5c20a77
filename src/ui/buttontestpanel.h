#pragma once

#include <QObject>

class ButtonTest;
class PhoneGrid;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QListWidget;

// The button test in the window: the check box "Button test" beside
// "Detect double key press", the count line above the phone grid, the
// grid's "Tested" column and, under the grid, the called serials the table
// does not hold. Line, column and list show only while the test runs.
class ButtonTestPanel : public QObject
{
    Q_OBJECT
public:
    // `checkBoxRow` is the row that holds "Detect double key press".
    ButtonTestPanel(ButtonTest &test, PhoneGrid *grid, QBoxLayout *checkBoxRow,
                    QObject *parent = nullptr);

    QCheckBox *cbButtonTest = nullptr;
    QLabel *lblButtonTest = nullptr;
    QListWidget *lbNotInTable = nullptr;

private:
    void refresh();

    ButtonTest &m_test;
    PhoneGrid *m_grid;
};
