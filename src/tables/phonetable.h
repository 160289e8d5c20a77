#pragma once

#include "tables/memtable.h"

#include <optional>

// `tblPhoneSerials`: one row per installation button, in the order added.
class PhoneTable : public MemTable
{
    Q_OBJECT
public:
    enum Field { ID, SerialNoRead1, SerialNoRead2 };

    // Highest serial five hex digits of door-station memory can hold.
    static constexpr qint32 MaxPhoneSerial = 1048575;

    explicit PhoneTable(QObject *parent = nullptr);

    static bool isValidPhoneSerial(qint64 serial)
    {
        return serial >= 0 && serial <= MaxPhoneSerial;
    }

    // Appends and posts one row; nothing is appended when a serial is refused.
    bool appendRow(std::optional<qint32> id, std::optional<qint32> serial1,
                   std::optional<qint32> serial2);

    struct Serials {
        std::optional<qint32> serial1;
        std::optional<qint32> serial2;
    };
    // Appends one row per entry, with IDs from `firstId` on, in one batch;
    // nothing is appended when a serial is refused.
    bool appendRows(qint32 firstId, const QVector<Serials> &rows);

protected:
    bool acceptsValue(int field, const QVariant &value) const override;
};
