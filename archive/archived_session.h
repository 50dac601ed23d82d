#pragma once
// One test session as the archive keeps it: who measured, with which meter,
// against which standard, every reading with its time, and the file it was
// saved to or imported from.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/local_time.h"
#include "protocol/frame.h"

namespace lumetra {

struct ArchivedReading {
    gloss::Reading value;
    gloss::LocalSeconds time = 0;
    friend bool operator==(const ArchivedReading&, const ArchivedReading&) = default;
};

struct ArchivedSession {
    std::int64_t id = 0;  // the archive's key once stored
    QString station;
    QString operatorName;
    QString model;  // the meter's model and version string
    QString version;
    std::string standardName;  // GBK bytes, as the meter keeps them
    gloss::Reading standardValue;
    float tolerance = 0.0f;
    gloss::LocalSeconds standardTime = 0;
    std::vector<ArchivedReading> readings;
    QString filePath;     // the file saved or imported
    QString documentKey;  // that file, with "#n" for standard n of a file holding several
    QDateTime savedAt;    // local time of the save or import

    bool singleAngle() const { return model == QLatin1String("TR-300"); }
};

// What identifies the session's measurements: the standard (name, values,
// tolerance) and every reading with its time. Equal for two files that hold
// the same measurements, whatever their names.
QByteArray contentDigest(const ArchivedSession& session);

// Readings outside the standard's value -/+ tolerance at any angle the meter measures.
int outOfToleranceCount(const ArchivedSession& session);

// Cpk at 60° of the session's readings against its own standard.
std::optional<double> cpkAt60(const ArchivedSession& session);

// The session's date: its first reading's time, the save time when it has none.
QString sessionDate(const ArchivedSession& session);

// "yyyy-MM-dd HH:mm:ss" of an instrument time, and back (0 when not a date).
QString archiveTimeText(gloss::LocalSeconds time);
gloss::LocalSeconds archiveTimeOf(const QString& text);

}  // namespace lumetra
