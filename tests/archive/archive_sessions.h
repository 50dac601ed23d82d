#pragma once
// Small sessions for the archive's tests.
#include <QDateTime>
#include <string>

#include "archive/archive_filter.h"
#include "archive/archived_session.h"

namespace lumetra::testing {

// A session of `name` (ASCII) against 60° value `standard60`, tolerance 2,
// with one reading per value in `values60` (20° and 85° follow it), taken a
// minute apart from `firstTaken` ("yyyy-MM-dd HH:mm:ss").
inline ArchivedSession archivedSession(const std::string& name, float standard60,
                                       std::initializer_list<float> values60, const QString& firstTaken,
                                       const QString& station = QStringLiteral("line-1"),
                                       const QString& document = {}) {
    ArchivedSession s;
    s.station = station;
    s.operatorName = QStringLiteral("Wang");
    s.model = QStringLiteral("TR-380");
    s.version = QStringLiteral("V7.02");
    s.standardName = name;
    s.standardValue = {standard60 / 2, standard60, standard60 + 10};
    s.tolerance = 2.0f;
    gloss::LocalSeconds t = archiveTimeOf(firstTaken);
    for (float v : values60) {
        s.readings.push_back({{v / 2, v, v + 10}, t});
        t += 60;
    }
    s.filePath = document.isEmpty()
                     ? QStringLiteral("/data/%1-%2.vkg").arg(QString::fromStdString(name), firstTaken)
                     : document;
    s.documentKey = s.filePath;
    s.savedAt = QDateTime::fromString(firstTaken, QStringLiteral("yyyy-MM-dd HH:mm:ss")).addSecs(3600);
    return s;
}

// A filter of a table of cases, every field spelt out.
inline ArchiveFilter filterOf(QDate from, QDate to, const QString& name = {}, const QString& station = {},
                              const QString& model = {}, bool outOnly = false) {
    ArchiveFilter f;
    f.from = from;
    f.to = to;
    f.standardName = name;
    f.station = station;
    f.model = model;
    f.outOfToleranceOnly = outOnly;
    return f;
}

}  // namespace lumetra::testing
