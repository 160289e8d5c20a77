#include "ui/resultbanner.h"

#include "common/actionresult.h"

ResultBanner::ResultBanner(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("ResultBanner"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMargin(4);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    hide();
}

void ResultBanner::showResult(const ActionResult &result)
{
    m_done = result.done();
    // Dark text on a light ground: readable in either colour, also for
    // those who tell red from green badly, as the line itself says which.
    setStyleSheet(m_done ? QStringLiteral("QLabel { background: #d4edda; color: #155724; "
                                          "border: 1px solid #7fbf8f; }")
                         : QStringLiteral("QLabel { background: #f8d7da; color: #721c24; "
                                          "border: 1px solid #d9838c; }"));
    setText(result.line());
    show();
}

void ResultBanner::clearResult()
{
    hide();
    clear();
}
