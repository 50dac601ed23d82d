#pragma once
// Which archived sessions a list, an export or a capability is about. Empty
// fields select everything; the dates are the sessions' dates, both days
// included.
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace lumetra {

struct ArchiveFilter {
    QDate from;
    QDate to;
    QString standardName;  // as the user sees it
    QString station;
    QString model;
    bool outOfToleranceOnly = false;
};

// One line of the archive's list.
struct ArchiveRow {
    std::int64_t id = 0;
    QString date;  // "yyyy-MM-dd HH:mm:ss"
    QString station;
    QString operatorName;
    QString standardName;
    QString model;
    int readings = 0;
    int outOfTolerance = 0;
    std::optional<double> cpk60;
    QString filePath;
};

// Where a page of the list starts: after this row (none: the first page).
// Rows come newest first.
struct ArchivePageKey {
    QString date;
    std::int64_t id = 0;
};

}  // namespace lumetra
