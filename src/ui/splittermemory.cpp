#include "ui/splittermemory.h"

#include "settings/settingsstore.h"

#include <QEvent>
#include <QSplitter>

SplitterMemory::SplitterMemory(QString iniPath, QObject *parent)
    : QObject(parent), m_iniPath(std::move(iniPath))
{
}

void SplitterMemory::add(QSplitter *splitter, QLatin1String key,
                         std::function<QList<int>()> defaults)
{
    const int index = int(m_entries.size());
    m_entries.append({splitter, key, false, nullptr});
    connect(splitter, &QSplitter::splitterMoved, this,
            [this, index]() { m_entries[index].moved = true; });
    const QList<int> sizes = m_iniPath.isEmpty() ? QList<int>() : LoadSplitterSizes(m_iniPath, key);
    // Sizes of another layout (a version with more panes) are not forced on this one.
    if (sizes.size() == splitter->count()) {
        splitter->setSizes(sizes);
    } else if (defaults) {
        m_entries[index].defaults = std::move(defaults);
        splitter->installEventFilter(this);
    }
}

bool SplitterMemory::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        for (Entry &e : m_entries) {
            if (e.splitter == watched && e.defaults) {
                e.splitter->setSizes(e.defaults());
                e.defaults = nullptr;
                e.splitter->removeEventFilter(this);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool SplitterMemory::save(QString *error) const
{
    if (m_iniPath.isEmpty())
        return true;
    for (const Entry &e : m_entries) {
        if (!e.splitter || (!e.moved && !SplitterSizesPresent(m_iniPath, e.key)))
            continue;
        if (!SaveSplitterSizes(m_iniPath, e.key, e.splitter->sizes(), error))
            return false;
    }
    return true;
}
