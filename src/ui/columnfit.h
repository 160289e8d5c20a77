#pragma once

#include <QHash>
#include <QStringList>

class QTableView;

// Column widths from what the columns must show whole: the widest of their
// samples in the grid's font, bold as a selected cell draws it, their
// header caption, a check box where they show one, and the drop-down arrow
// of a pick list's editor.
struct ColumnContent {
    QStringList samples;
    bool checkBox = false;
    bool pickList = false;
    // Bounds for text typed by the technician (names): 0 for none.
    int minimum = 0;
    int maximum = 0;
};

int FittedColumnWidth(const QTableView &grid, int column, const ColumnContent &content);
// Sets each listed column of `grid` to its fitted width.
void FitColumns(QTableView &grid, const QHash<int, ColumnContent> &columns);

// The largest phone or door-station serial, and the widest series text.
inline const QString LargestSerialText = QStringLiteral("1048575");
inline const QString WidestSeriesText = QStringLiteral("Unsupported");
