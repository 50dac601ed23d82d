/*
 * Builds a capability selection from archived sessions, either by querying the archive with a
 * filter or from sessions already in memory. Both refuse sessions of more than one standard name,
 * listing the names in error. Both take the target value and tolerance from the newest session and
 * collect every reading. selection is assigned only when the result is Ready, so any refusal or
 * database failure leaves it as it was.
 */
#include "archive/archive_capability.h"

#include <QStringList>
#include <algorithm>

#include "archive/session_archive.h"
#include "standards/library_text.h"

namespace lumetra {

namespace {

// Names A and B give "A", "B", each in double quotes, for the error text.
QString quotedNames(const std::vector<QString>& names) {
    QStringList quoted;
    for (const QString& name : names) quoted << QStringLiteral("\"%1\"").arg(name);
    return quoted.join(QStringLiteral(", "));
}

}  // namespace

ArchiveSelectionResult capabilitySelectionOf(SessionArchive& archive, const ArchiveFilter& filter,
                                             gloss::CapabilitySelection& selection, QString& error) {
    std::vector<QString> names;
    if (!archive.standardNames(filter, names, error))
        return ArchiveSelectionResult::DatabaseFailed;
    if (names.empty())
        return ArchiveSelectionResult::NoSessions;
    if (names.size() > 1) {
        error = quotedNames(names);
        return ArchiveSelectionResult::SeveralStandards;
    }
    std::optional<ArchivedSession> latest;
    // Names were found, so a missing newest session is treated as a database failure as well.
    if (!archive.mostRecent(filter, latest, error) || !latest)
        return ArchiveSelectionResult::DatabaseFailed;
    gloss::CapabilitySelection result;
    result.standardName = names.front().toStdString();
    result.target = {latest->standardValue, latest->tolerance};
    // The archive fills in the readings and says whether they are all single-angle.
    if (!archive.readingsOf(filter, result.readings, result.singleAngle, error))
        return ArchiveSelectionResult::DatabaseFailed;
    selection = std::move(result);
    return ArchiveSelectionResult::Ready;
}

}  // namespace lumetra

namespace lumetra {

ArchiveSelectionResult capabilitySelectionOf(const std::vector<ArchivedSession>& sessions,
                                             gloss::CapabilitySelection& selection, QString& error) {
    if (sessions.empty())
        return ArchiveSelectionResult::NoSessions;
    std::vector<QString> names;
    for (const ArchivedSession& s : sessions) {
        const QString name = fromInstrumentText(s.standardName);
        // Names are compared after decoding; each is kept once, in order of first appearance.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (names.size() > 1) {
        // Sorted so the refusal lists the names in a fixed order.
        std::sort(names.begin(), names.end());
        error = quotedNames(names);
        return ArchiveSelectionResult::SeveralStandards;
    }
    // Oldest first, as the archive's own selections come.
    std::vector<const ArchivedSession*> ordered;
    for (const ArchivedSession& s : sessions) ordered.push_back(&s);
    std::sort(ordered.begin(), ordered.end(), [](const ArchivedSession* a, const ArchivedSession* b) {
        const QString da = sessionDate(*a), db = sessionDate(*b);
        // Equal dates fall back to the id, so the order does not depend on the input's order: ids
        // 7 and 3 with one date give 3, then 7.
        return da != db ? da < db : a->id < b->id;
    });
    gloss::CapabilitySelection result;
    result.standardName = names.front().toStdString();
    // The last in this order is the newest session, and its standard is the target.
    result.target = {ordered.back()->standardValue, ordered.back()->tolerance};
    result.singleAngle = true;
    for (const ArchivedSession* s : ordered) {
        // Stays true only when every session is single-angle; one session that is not makes the
        // whole selection false.
        result.singleAngle = result.singleAngle && s->singleAngle();
        for (const ArchivedReading& r : s->readings) result.readings.push_back(r.value);
    }
    selection = std::move(result);
    return ArchiveSelectionResult::Ready;
}

}  // namespace lumetra
