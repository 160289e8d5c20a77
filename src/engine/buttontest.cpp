#include "engine/buttontest.h"

#include "tables/phonetable.h"

#include <algorithm>

namespace
{

// A phone serial of a row: 0 and an empty field mean no phone.
qint32 serialAt(const PhoneTable &phones, int row, int field)
{
    const QVariant v = phones.valueAt(row, field);
    return v.isNull() || !v.isValid() ? 0 : v.toInt();
}

// "1-5, 7, 19": runs of three or more numbers shortened, so that a long
// door station still fits the line.
QString compressed(const QList<qint32> &sorted)
{
    QStringList parts;
    for (int i = 0; i < sorted.size();) {
        int j = i;
        while (j + 1 < sorted.size() && sorted.at(j + 1) == sorted.at(j) + 1)
            ++j;
        if (j - i >= 2) {
            parts << QStringLiteral("%1-%2").arg(sorted.at(i)).arg(sorted.at(j));
        } else {
            for (int k = i; k <= j; ++k)
                parts << QString::number(sorted.at(k));
        }
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

ButtonTest::ButtonTest(const PhoneTable &phones, QObject *parent)
    : QObject(parent), m_phones(phones)
{
}

void ButtonTest::setRunning(bool on)
{
    if (on) {
        m_called.clear();
        m_notInTable.clear();
    }
    m_running = on;
    emit changed();
}

void ButtonTest::called(qint32 serial, const QTime &at)
{
    if (!m_running)
        return;
    m_called.insert(serial);
    if (!holds(serial) &&
        std::none_of(m_notInTable.cbegin(), m_notInTable.cend(),
                     [serial](const NotInTable &e) { return e.serial == serial; }))
        m_notInTable.append({serial, at});
    emit changed();
}

bool ButtonTest::holds(qint32 serial) const
{
    for (int row = 0; row < m_phones.recordCount(); ++row) {
        if (serialAt(m_phones, row, PhoneTable::SerialNoRead1) == serial ||
            serialAt(m_phones, row, PhoneTable::SerialNoRead2) == serial)
            return true;
    }
    return false;
}

bool ButtonTest::rowTested(int row) const
{
    if (row < 0 || row >= m_phones.recordCount())
        return false;
    const qint32 s1 = serialAt(m_phones, row, PhoneTable::SerialNoRead1);
    const qint32 s2 = serialAt(m_phones, row, PhoneTable::SerialNoRead2);
    return (s1 > 0 && m_called.contains(s1)) || (s2 > 0 && m_called.contains(s2));
}

QString ButtonTest::progressText() const
{
    int buttons = 0;
    int tested = 0;
    QList<qint32> notYet;
    QStringList unnumbered;
    for (int row = 0; row < m_phones.recordCount(); ++row) {
        if (serialAt(m_phones, row, PhoneTable::SerialNoRead1) <= 0 &&
            serialAt(m_phones, row, PhoneTable::SerialNoRead2) <= 0)
            continue;
        ++buttons;
        if (rowTested(row)) {
            ++tested;
            continue;
        }
        const QVariant id = m_phones.valueAt(row, PhoneTable::ID);
        if (id.isNull() || !id.isValid())
            unnumbered << QStringLiteral("row %1").arg(row + 1);
        else
            notYet << id.toInt();
    }
    if (buttons == 0)
        return QStringLiteral("No phone serials in the table to test.");
    QString text = QStringLiteral("%1 of %2 buttons tested").arg(tested).arg(buttons);
    if (tested < buttons) {
        std::sort(notYet.begin(), notYet.end());
        notYet.erase(std::unique(notYet.begin(), notYet.end()), notYet.end());
        QStringList parts;
        if (!notYet.isEmpty())
            parts << compressed(notYet);
        parts << unnumbered;
        text += QStringLiteral("; not yet: ") + parts.join(QStringLiteral(", "));
    }
    return text;
}

QString ButtonTest::notInTableText(const NotInTable &entry)
{
    return QStringLiteral("not in table: %1 at %2")
        .arg(entry.serial)
        .arg(entry.at.toString(QStringLiteral("HH:mm")));
}
