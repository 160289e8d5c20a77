#include "engine/seriesdecision.h"

#include "tables/seriestype.h"

namespace {

constexpr qint32 TypePentryOrOld = 0x420;
constexpr qint32 PentryMinVersion = 0xA50;  // greater than 0xA4F
constexpr qint32 TypeKorvel = 0xA00;
constexpr qint32 TypeKorvelVideo = 0xA08;
constexpr qint32 TypePentryA10 = 0xA10;
constexpr qint32 TypePentryA18 = 0xA18;
constexpr qint32 TypeExt = 0x000;
constexpr qint32 KorvelExtMinVersion = 0x702;  // greater than 0x701

} // namespace

bool SeriesNeedsVersion(qint32 deviceType, bool mainStage)
{
    return mainStage ? deviceType == TypePentryOrOld : deviceType == TypeExt;
}

SeriesDecision DecideSeries(qint32 deviceType, std::optional<qint32> version, bool mainStage)
{
    const qint32 v = version.value_or(0);
    if (!mainStage) {
        if (deviceType == TypeExt && v >= KorvelExtMinVersion)
            return {QLatin1String(SeriesKorvel), false};
        return {};
    }
    switch (deviceType) {
    case TypePentryOrOld:
        return v >= PentryMinVersion ? SeriesDecision{QLatin1String(SeriesPentry), false}
                                     : SeriesDecision{};
    case TypeKorvel:
        return {QLatin1String(SeriesKorvel), false};
    case TypeKorvelVideo:
        return {QLatin1String(SeriesKorvel), true};
    case TypePentryA10:
    case TypePentryA18:
        return {QLatin1String(SeriesPentry), false};
    default:
        return {};
    }
}
