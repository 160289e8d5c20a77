#include "ui/buttontestpanel.h"

#include "engine/buttontest.h"
#include "tables/memtable.h"
#include "ui/grids.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>

ButtonTestPanel::ButtonTestPanel(ButtonTest &test, PhoneGrid *grid, QBoxLayout *checkBoxRow,
                                 QObject *parent)
    : QObject(parent), m_test(test), m_grid(grid)
{
    QWidget *box = grid->parentWidget();
    cbButtonTest = new QCheckBox(QStringLiteral("Button test"), box);
    cbButtonTest->setObjectName(QStringLiteral("cbButtonTest"));
    cbButtonTest->setToolTip(QStringLiteral("Press every call button at the door station: the "
                                            "grid ticks each one called, no message box waits "
                                            "at the PC"));
    checkBoxRow->addWidget(cbButtonTest);

    lblButtonTest = new QLabel(box);
    lblButtonTest->setObjectName(QStringLiteral("lblButtonTest"));
    lblButtonTest->setWordWrap(true);
    lbNotInTable = new QListWidget(box);
    lbNotInTable->setObjectName(QStringLiteral("lbNotInTable"));
    lbNotInTable->setSelectionMode(QAbstractItemView::NoSelection);
    // The line above the grid, the list right under it.
    if (auto *layout = qobject_cast<QBoxLayout *>(box->layout())) {
        const int at = layout->indexOf(grid);
        layout->insertWidget(at < 0 ? 0 : at, lblButtonTest);
        layout->insertWidget(at < 0 ? layout->count() : at + 2, lbNotInTable);
    }

    // Shown beside the button number: the tick must be in sight at once,
    // whatever the serial and name columns need.
    grid->horizontalHeader()->moveSection(
        grid->horizontalHeader()->visualIndex(PhoneTableModel::ColTested), 1);
    PhoneTableModel *model = grid->phoneModel();
    model->setTestedRows([this](int row) { return m_test.rowTested(row); });
    connect(cbButtonTest, &QCheckBox::toggled, this, [this](bool on) { m_test.setRunning(on); });
    connect(&m_test, &ButtonTest::changed, this, &ButtonTestPanel::refresh);
    // Rows and serials edited during the test count at once.
    MemTable &phones = model->table();
    connect(&phones, &MemTable::rowsReset, this, &ButtonTestPanel::refresh);
    connect(&phones, &MemTable::rowValuesChanged, this, &ButtonTestPanel::refresh);
    refresh();
}

void ButtonTestPanel::refresh()
{
    const bool running = m_test.running();
    m_grid->setColumnHidden(PhoneTableModel::ColTested, !running);
    lblButtonTest->setVisible(running);
    lbNotInTable->setVisible(running && !m_test.notInTable().isEmpty());
    if (!running)
        return;
    lblButtonTest->setText(m_test.progressText());
    if (lbNotInTable->count() != m_test.notInTable().size()) {
        lbNotInTable->clear();
        for (const ButtonTest::NotInTable &entry : m_test.notInTable())
            lbNotInTable->addItem(ButtonTest::notInTableText(entry));
        // As high as its entries, at most three: the grid keeps the room.
        const int rows = qMin(lbNotInTable->count(), 3);
        if (rows > 0)
            lbNotInTable->setFixedHeight(rows * lbNotInTable->sizeHintForRow(0) +
                                         2 * lbNotInTable->frameWidth());
        lbNotInTable->scrollToBottom();
    }
    m_grid->phoneModel()->testedChanged();
}
