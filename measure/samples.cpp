/*
 * Provides byte-level accessors for the page's standard and test records. Each field is read and
 * written in place at entry_at offsets through the protocol byte helpers. fromEntry copies at most
 * the record's size and leaves any bytes it does not receive as zero. The make* functions start
 * from an all-zero record and set only the listed fields.
 */
#include "measure/samples.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace gloss {
namespace {

template <std::size_t N>
void copyIn(std::array<std::uint8_t, N>& to, std::span<const std::uint8_t> from) {
    // Copies min(N, size) bytes. A shorter input leaves the tail zero, since the target is
    // zero-initialized, and a longer one is cut.
    std::copy_n(from.begin(), std::min(N, from.size()), to.begin());
}

}  // namespace

std::string StandardRecord::name() const {
    return decodeName(bytes.data() + entry_at::kName);
}
void StandardRecord::setName(const std::string& name) {
    encodeName(bytes.data() + entry_at::kName, name);
}
Reading StandardRecord::reading() const {
    return readGloss(bytes.data());
}
void StandardRecord::setReading(const Reading& reading) {
    writeGloss(bytes.data(), reading);
}
float StandardRecord::tolerance() const {
    return readF32le(bytes.data() + entry_at::kTolerance);
}
void StandardRecord::setTolerance(float tolerance) {
    writeF32le(bytes.data() + entry_at::kTolerance, tolerance);
}
LocalSeconds StandardRecord::time() const {
    return readU32le(bytes.data() + entry_at::kStandardTime);
}
void StandardRecord::setTime(LocalSeconds time) {
    writeU32le(bytes.data() + entry_at::kStandardTime, time);
}

EntryBytes StandardRecord::entry() const {
    EntryBytes e{};
    // Only the first e.size() bytes go out, so bytes 32-35 of the 36-byte record are dropped.
    std::copy_n(bytes.begin(), e.size(), e.begin());
    return e;
}

StandardRecord StandardRecord::fromEntry(std::span<const std::uint8_t> from) {
    StandardRecord r;
    // A 32-byte entry leaves bytes 32-35 at zero.
    copyIn(r.bytes, from);
    return r;
}

std::string TestRecord::name() const {
    return decodeName(bytes.data() + entry_at::kName);
}
void TestRecord::setName(const std::string& name) {
    encodeName(bytes.data() + entry_at::kName, name);
}
Reading TestRecord::reading() const {
    return readGloss(bytes.data());
}
void TestRecord::setReading(const Reading& reading) {
    writeGloss(bytes.data(), reading);
}
LocalSeconds TestRecord::time() const {
    return readU32le(bytes.data() + entry_at::kRecordTime);
}
void TestRecord::setTime(LocalSeconds time) {
    writeU32le(bytes.data() + entry_at::kRecordTime, time);
}

TestRecord TestRecord::fromEntry(std::span<const std::uint8_t> from) {
    TestRecord r;
    copyIn(r.bytes, from);
    return r;
}

StandardRecord makeStandard(const Reading& reading) {
    return makeStandard(reading, stampNow());
}

StandardRecord makeStandard(const Reading& reading, LocalSeconds time) {
    StandardRecord r;
    r.setName(kPageStandardName);
    // The flag stays 0 because the record started all zero, marking it as collected on the page.
    r.setReading(reading);
    r.setTolerance(kPageStandardTolerance);
    r.setTime(time);
    return r;
}

TestRecord makeTest(const Reading& reading) {
    return makeTest(reading, stampNow());
}

TestRecord makeTest(const Reading& reading, LocalSeconds time) {
    TestRecord r;
    // The name bytes stay zero; only the reading and the time are written.
    r.setReading(reading);
    r.setTime(time);
    return r;
}

Reading readingOf(const TestSample& row) {
    // Both alternatives have reading() and time(), so one generic lambda serves either row kind.
    return std::visit([](const auto& record) { return record.reading(); }, row);
}

LocalSeconds timeOf(const TestSample& row) {
    return std::visit([](const auto& record) { return record.time(); }, row);
}

int rowNumber(int rowIndex, bool hasStandard) {
    // e.g. row index 1 shows 1 when a standard holds row 0; without a standard, index 0 shows 1.
    return hasStandard ? rowIndex : rowIndex + 1;
}

}  // namespace gloss
