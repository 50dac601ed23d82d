/*
 * Produces the text cells of archive export rows. The session cells and the reading cells, placed
 * side by side, line up with the column names, and a caller repeats the session's cells on each of
 * its readings' rows.
 */
#include "archive/archive_rows.h"

#include "standards/library_text.h"

namespace lumetra {

namespace {

QString number(float v) {
    // QString::number ignores the locale, so 85 becomes "85.00" and 3.5 becomes "3.50".
    return QString::number(double(v), 'f', 2);
}

}  // namespace

QStringList archiveColumnNames() {
    // Seventeen names: the first twelve match archiveSessionCells and the last five match
    // archiveReadingCells, in the same order.
    return {QStringLiteral("session"),     QStringLiteral("date"),        QStringLiteral("station"),
            QStringLiteral("operator"),    QStringLiteral("model"),       QStringLiteral("version"),
            QStringLiteral("standard"),    QStringLiteral("standard_20"), QStringLiteral("standard_60"),
            QStringLiteral("standard_85"), QStringLiteral("tolerance"),   QStringLiteral("file"),
            QStringLiteral("reading"),     QStringLiteral("time"),        QStringLiteral("gloss_20"),
            QStringLiteral("gloss_60"),    QStringLiteral("gloss_85")};
}

QStringList archiveSessionCells(const ArchivedSession& s) {
    return {QString::number(s.id),
            sessionDate(s),
            s.station,
            s.operatorName,
            s.model,
            s.version,
            fromInstrumentText(s.standardName),
            number(s.standardValue.gloss20),
            number(s.standardValue.gloss60),
            number(s.standardValue.gloss85),
            number(s.tolerance),
            s.filePath};
}

QStringList archiveReadingCells(std::size_t index, const ArchivedReading& r) {
    // Readings are numbered from 1 in the export: index 0 becomes "1".
    return {QString::number(index + 1), archiveTimeText(r.time), number(r.value.gloss20),
            number(r.value.gloss60), number(r.value.gloss85)};
}

std::size_t archiveReadingCount(const std::vector<ArchivedSession>& sessions) {
    std::size_t n = 0;
    for (const ArchivedSession& s : sessions) n += s.readings.size();
    return n;
}

}  // namespace lumetra
