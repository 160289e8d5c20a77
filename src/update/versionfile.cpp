#include "update/versionfile.h"

#include <QStringList>

namespace
{

// The parts of a version, or nullopt when it is not one. Leading zeros are
// dropped, so that parts compare by length and then digit by digit, with no
// limit on their size.
std::optional<QStringList> versionParts(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    for (QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        qsizetype zeros = 0;
        while (zeros + 1 < part.size() && part.at(zeros) == u'0')
            ++zeros;
        part.remove(0, zeros);
    }
    return parts;
}

int comparePart(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

std::optional<int> CompareVersions(const QString &a, const QString &b, QString *error)
{
    const std::optional<QStringList> left = versionParts(a);
    const std::optional<QStringList> right = versionParts(b);
    if (!left || !right) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid version").arg(left ? b : a);
        return std::nullopt;
    }
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < qMax(left->size(), right->size()); ++i) {
        const int order = comparePart(left->value(i, zero), right->value(i, zero));
        if (order != 0)
            return order;
    }
    return 0;
}

VersionFileInfo ParseVersionFile(const QString &text)
{
    VersionFileInfo info;
    info.version = GetField(text, QStringLiteral(";"), 1);
    info.expectedSize = GetField(text, QStringLiteral(";"), 3);
    // The checksum field alone, without later fields or the line end.
    const QString fourth =
        GetField(GetField(text, QStringLiteral(";"), 4), QStringLiteral(";"), 1).trimmed();
    bool hex = fourth.size() == 64;
    for (qsizetype i = 0; hex && i < fourth.size(); ++i) {
        const char16_t c = fourth.at(i).unicode();
        hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    if (hex)
        info.sha256 = fourth.toLower();
    return info;
}
