/*
 * Works out what the archive stores and shows for a session. It builds a SHA-256 digest of the
 * standard and the readings, counts the readings outside tolerance, computes Cpk at the second
 * angle and picks the session's date. It also converts between instrument seconds and "yyyy-MM-dd
 * HH:mm:ss" text. The digest is fed bytes in a fixed order, so the same measurements always give
 * the same hex text.
 */
#include "archive/archived_session.h"

#include <QCryptographicHash>
#include <bit>
#include <cmath>

#include "measure/capability.h"

namespace lumetra {

namespace {

// Feeds the float's exact bit pattern, low byte first, so the digest does not depend on the host's
// byte order; 0.0 and -0.0 therefore hash differently.
void addFloat(QCryptographicHash& hash, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const char bytes[4] = {char(bits & 0xFF), char((bits >> 8) & 0xFF), char((bits >> 16) & 0xFF),
                           char(bits >> 24)};
    hash.addData(QByteArrayView(bytes, 4));
}

// The fixed order 20°, 60°, 85° is part of the digest's layout: swapping two calls changes every
// stored digest.
void addReading(QCryptographicHash& hash, const gloss::Reading& r) {
    addFloat(hash, r.gloss20);
    addFloat(hash, r.gloss60);
    addFloat(hash, r.gloss85);
}

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

}  // namespace

QByteArray contentDigest(const ArchivedSession& session) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The name's length first, so that name and values never run into each other.
    hash.addData(QByteArray::number(qsizetype(session.standardName.size())) + ':');
    hash.addData(QByteArrayView(session.standardName.data(), qsizetype(session.standardName.size())));
    addReading(hash, session.standardValue);
    addFloat(hash, session.tolerance);
    for (const ArchivedReading& r : session.readings) {
        addReading(hash, r.value);
        addFloat(hash, 0.0f);  // keeps each reading's share of the input the same length
        // The time goes in as decimal text ended by ';', so a time of varying length cannot merge
        // with the next reading's bytes.
        hash.addData(QByteArray::number(r.time) + ';');
    }
    // Hex of a SHA-256 result is always 64 characters.
    return hash.result().toHex();
}

// A reading counts once, however many of its angles are outside. The test is strict, so a
// difference exactly equal to the tolerance is inside: with tolerance 1.5, a difference of 1.5 is
// inside and 1.6 is out.
int outOfToleranceCount(const ArchivedSession& session) {
    int out = 0;
    for (const ArchivedReading& r : session.readings) {
        bool outside = false;
        for (int angle = 0; angle < 3; ++angle) {
            // For a single-angle meter only index 1 is compared; the other two values are ignored
            // whatever they hold.
            if (session.singleAngle() && angle != 1)
                continue;
            if (std::fabs(r.value.at(angle) - session.standardValue.at(angle)) > session.tolerance)
                outside = true;
        }
        out += outside ? 1 : 0;
    }
    return out;
}

std::optional<double> cpkAt60(const ArchivedSession& session) {
    std::vector<gloss::Reading> values;
    values.reserve(session.readings.size());
    for (const ArchivedReading& r : session.readings) values.push_back(r.value);
    // Index 1 selects the same angle that single-angle meters measure; the optional is passed
    // through unchanged from angleCapability.
    return gloss::angleCapability(values, 1, {session.standardValue, session.tolerance}).cpk;
}

QString sessionDate(const ArchivedSession& session) {
    // Uses the first stored reading, not the earliest time among them.
    if (!session.readings.empty())
        return archiveTimeText(session.readings.front().time);
    return session.savedAt.toString(kTimeFormat);
}

QString archiveTimeText(gloss::LocalSeconds time) {
    return QString::fromStdString(gloss::formatLocalSeconds(time));
}

gloss::LocalSeconds archiveTimeOf(const QString& text) {
    // left(19) keeps only the "yyyy-MM-dd HH:mm:ss" part, so any text after the seconds is
    // ignored.
    const QDateTime t = QDateTime::fromString(text.left(19), kTimeFormat);
    if (!t.isValid())
        return 0;
    const QDate d = t.date();
    const QTime h = t.time();
    // Both an unparsable text and a date that toLocalSecondsChecked rejects give 0, which callers
    // read as "not a date".
    return gloss::toLocalSecondsChecked({d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()})
        .value_or(0);
}

}  // namespace lumetra
