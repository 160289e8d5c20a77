#include "tables/installationtables.h"

#include "common/dialogs.h"
#include "tables/seriestype.h"

#include <limits>

namespace
{

std::function<bool()> orAlwaysOn(std::function<bool()> f)
{
    return f ? std::move(f) : [] { return true; };
}

} // namespace

InstallationTables::InstallationTables(Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_clearPhoneTbl(orAlwaysOn({})),
      m_showWarnings(orAlwaysOn({}))
{
    // tblDeviceSerialsAfterScroll
    connect(&m_devices, &MemTable::currentRowChanged, this,
            &InstallationTables::currentDeviceChanged);
    connect(&m_devices, &MemTable::fieldChanged, this,
            &InstallationTables::tblDeviceSerialsFieldChange);
    // Only a real change of the button count starts a new phone list: an
    // editor closed on the same value must not empty the table.
    connect(&m_devices, &MemTable::fieldValueChanged, this, [this](int field) {
        if (field != DeviceTable::DeviceKeyNo)
            return;
        // The rows go, the names of the buttons that still exist stay.
        const bool clears = m_clearPhoneTbl() && (m_phones.totalRecordCount() > 0 ||
                                                  m_phones.state() != MemTable::State::Browse);
        const bool prunes = !m_namesHeld && !m_names.isEmpty();
        if (!clears && !prunes)
            return;
        const auto apply = [this, clears, prunes]() {
            if (clears)
                m_phones.clear();
            if (prunes)
                pruneButtonNames();
        };
        if (m_buttonCountWrapper)
            m_buttonCountWrapper(apply);
        else
            apply();
    });
}

void InstallationTables::setClearPhoneTblOption(std::function<bool()> isChecked)
{
    m_clearPhoneTbl = orAlwaysOn(std::move(isChecked));
}

void InstallationTables::setShowWarnings(std::function<bool()> isOn)
{
    m_showWarnings = orAlwaysOn(std::move(isOn));
}

void InstallationTables::tblDeviceSerialsFieldChange(int field)
{
    if (field == DeviceTable::SeriesTypeStr) {
        // tblDeviceSerialsSeriesTypeStrChange: the choices follow the series.
        emit currentDeviceChanged();
    }
}

void InstallationTables::clearPhoneTable()
{
    if (m_phones.totalRecordCount() > 0 || m_phones.state() != MemTable::State::Browse)
        m_phones.clear();
    if (!m_names.isEmpty()) {
        m_names.clear();
        emit buttonNamesChanged();
    }
}

bool InstallationTables::setButtonName(qint32 button, const QString &name)
{
    if (button < 1)
        return false;
    const QString trimmed = name.trimmed();
    if (trimmed == m_names.value(button))
        return true;
    if (trimmed.isEmpty())
        m_names.remove(button);
    else
        m_names.insert(button, trimmed);
    emit buttonNamesChanged();
    return true;
}

void InstallationTables::setButtonNames(const QMap<qint32, QString> &names)
{
    QMap<qint32, QString> kept;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.key() >= 1 && !it.value().trimmed().isEmpty())
            kept.insert(it.key(), it.value().trimmed());
    }
    if (kept == m_names)
        return;
    m_names = kept;
    emit buttonNamesChanged();
}

qint32 InstallationTables::activeButtonTotal() const
{
    // Through the view, which shows an edit buffer in place of its row; a
    // view restricted to the active rows leaves out only inactive ones.
    qint64 total = 0;
    const int rows = m_devices.recordCount() + (m_devices.state() == MemTable::State::Insert);
    for (int row = 0; row < rows; ++row) {
        if (m_devices.valueAt(row, DeviceTable::DeviceActive).toBool())
            total += qMax(0, m_devices.valueAt(row, DeviceTable::DeviceKeyNo).toInt());
    }
    return qint32(qMin<qint64>(total, std::numeric_limits<qint32>::max()));
}

std::optional<qint32> InstallationTables::doorStationOfButton(qint32 button) const
{
    if (button < 1)
        return std::nullopt;
    // The view is in order already; the MAIN counts first whatever its
    // order number says, as the images are laid out.
    const int rows = m_devices.recordCount();
    qint64 last = 0;
    for (const int type : {0, 1}) {
        for (int row = 0; row < rows; ++row) {
            if (!m_devices.valueAt(row, DeviceTable::DeviceActive).toBool() ||
                m_devices.valueAt(row, DeviceTable::DeviceType).toInt() != type)
                continue;
            last += qMax(0, m_devices.valueAt(row, DeviceTable::DeviceKeyNo).toInt());
            if (button <= last)
                return m_devices.valueAt(row, DeviceTable::SerialNo).toInt();
        }
    }
    return std::nullopt;
}

void InstallationTables::pruneButtonNames()
{
    const qint32 total = activeButtonTotal();
    bool pruned = false;
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it.key() > total) {
            it = m_names.erase(it);
            pruned = true;
        } else {
            ++it;
        }
    }
    if (pruned)
        emit buttonNamesChanged();
}

void InstallationTables::clearPhoneData()
{
    SetFieldForAll(m_phones, PhoneTable::SerialNoRead1, QVariant());
    SetFieldForAll(m_phones, PhoneTable::SerialNoRead2, QVariant());
}

void InstallationTables::setTestData()
{
    m_phones.post();
    const bool created = m_phones.totalRecordCount() == 0;
    if (created) {
        qint32 total = 0;
        CheckDataError(total); // only the total matters; its message shows as usual
        // A mistyped button count must not make us append millions of rows.
        if (total <= 0 || total > MaxTestDataButtons)
            return;
        m_phones.disableControls();
        for (qint32 id = 1; id <= total; ++id)
            m_phones.appendRow(id, std::nullopt, std::nullopt);
        m_phones.enableControls();
    }
    fillTestSerials();
    if (created)
        emit updateBtnStateRequested();
}

void InstallationTables::fillTestSerials()
{
    qint32 n = 1001;
    m_phones.first();
    m_phones.disableControls();
    // A second press finds the first column filled and goes on with the second.
    if (m_phones.intValue(PhoneTable::SerialNoRead1) == 1001)
        n = 2001;
    while (!m_phones.eof()) {
        const int field = QString::number(n).startsWith(QLatin1Char('1'))
                              ? PhoneTable::SerialNoRead1
                              : PhoneTable::SerialNoRead2;
        SetFieldValue(m_phones, field, n);
        ++n;
        m_phones.next();
    }
    m_phones.enableControls();
}

void InstallationTables::deviceCellClicked(int field)
{
    if (DeviceTable::isCheckBoxField(field))
        toggleDeviceCheckBox(field);
    CheckTotalBtnNo();
}

void InstallationTables::deviceEnterPressed()
{
    CheckTotalBtnNo();
}

bool InstallationTables::toggleDeviceCheckBox(int field)
{
    if (!DeviceTable::isCheckBoxField(field) || !m_devices.hasCurrent() ||
        m_devices.state() == MemTable::State::Insert)
        return false;
    if (field == DeviceTable::IsVideoMain && m_devices.intValue(DeviceTable::DeviceType) == 1) {
        m_dialogs.error(QStringLiteral("You can set this value only for MAIN devices!"));
        return false;
    }
    if (!SetFieldValue(m_devices, field, !m_devices.boolValue(field)))
        return false;
    emit currentDeviceChanged();
    return true;
}
