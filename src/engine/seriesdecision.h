#pragma once

#include <QString>

#include <optional>

// What a door station's type-and-version reply decides, for the stage it
// was asked in. An empty series keeps the record's series as it is.
struct SeriesDecision {
    QString series;
    bool video = false;

    bool operator==(const SeriesDecision &o) const { return series == o.series && video == o.video; }
};

// Whether the version decides anything for this type in this stage.
bool SeriesNeedsVersion(qint32 deviceType, bool mainStage);

// The series of a door station from its device type and version. The
// version is looked at only where SeriesNeedsVersion says so.
SeriesDecision DecideSeries(qint32 deviceType, std::optional<qint32> version, bool mainStage);
