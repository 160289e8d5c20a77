#pragma once

#include <QLabel>

struct ActionResult;

// The result line of the last action, above the log: green when it was
// done, red when it failed. Hidden while an action runs and before the first.
class ResultBanner : public QLabel
{
    Q_OBJECT
public:
    explicit ResultBanner(QWidget *parent = nullptr);

    void showResult(const ActionResult &result);
    // The next action has started.
    void clearResult();

    bool showsDone() const { return m_done; }

private:
    bool m_done = false;
};
