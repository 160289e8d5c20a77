#include "ui/columnfit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>

int FittedColumnWidth(const QTableView &grid, int column, const ColumnContent &content)
{
    const QStyle *style = grid.style();
    // A selected cell draws its text bold: the bold text must fit too.
    QFont bold = grid.font();
    bold.setBold(true);
    const QFontMetrics plain(grid.font());
    const QFontMetrics strong(bold);
    int text = 0;
    for (const QString &sample : content.samples)
        text = qMax(text, qMax(plain.horizontalAdvance(sample), strong.horizontalAdvance(sample)));
    // The item view's text margin on both sides, and the grid line.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    int width = text > 0 ? text + 2 * margin + 1 : 0;
    if (content.checkBox)
        width = qMax(width, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &grid) +
                                2 * margin + 1);
    if (content.pickList && text > 0) {
        // The editor is a frameless combo box: next to its arrow the widest
        // entry must stay readable.
        QStyleOptionComboBox box;
        box.initFrom(&grid);
        box.frame = false;
        box.editable = true;
        box.rect = QRect(0, 0, 200, plain.height() + 4);
        const int field =
            style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, &grid)
                .width();
        width = qMax(width, text + 2 * margin + 1 + (box.rect.width() - field));
    }
    if (const QHeaderView *header = grid.horizontalHeader())
        width = qMax(width, header->sectionSizeHint(column));
    if (content.minimum > 0)
        width = qMax(width, content.minimum);
    if (content.maximum > 0)
        width = qMin(width, content.maximum);
    return width;
}

void FitColumns(QTableView &grid, const QHash<int, ColumnContent> &columns)
{
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        grid.setColumnWidth(it.key(), FittedColumnWidth(grid, it.key(), it.value()));
}
