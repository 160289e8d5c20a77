#include "ui/logview.h"

#include "common/operationlog.h"

#include <QScrollBar>

LogView::LogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Nothing trims the log while the program runs, and nobody types in
    // it: its lines stay what the program reported. Selecting and copying
    // still work, and Ctrl+Z reaches the tables' undo.
    setMaximumBlockCount(0);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void LogView::attach(OperationLog &log)
{
    for (const QString &line : log.lines())
        appendLine(line);
    connect(&log, &OperationLog::lineAppended, this, &LogView::appendLine);
}

void LogView::appendLine(const QString &line)
{
    appendPlainText(line);
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QPlainTextEdit::resizeEvent(event);
    if (atEnd)
        bar->setValue(bar->maximum());
}
