#include "samples.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace gloss {
namespace {

constexpr std::size_t kNameAt = 1;
constexpr std::size_t kGlossAt = 8;
constexpr std::size_t kToleranceAt = 20;
constexpr std::size_t kStandardTimeAt = 24;
constexpr std::size_t kTestTimeAt = 20;

Reading readingAt(const std::uint8_t* p) {
    return {readF32le(p + kGlossAt), readF32le(p + kGlossAt + 4), readF32le(p + kGlossAt + 8)};
}

void writeReadingAt(std::uint8_t* p, const Reading& r) {
    writeF32le(p + kGlossAt, r.gloss20);
    writeF32le(p + kGlossAt + 4, r.gloss60);
    writeF32le(p + kGlossAt + 8, r.gloss85);
}

template <std::size_t N>
void copyIn(std::array<std::uint8_t, N>& to, std::span<const std::uint8_t> from) {
    std::copy_n(from.begin(), std::min(N, from.size()), to.begin());
}

}  // namespace

std::string StandardRecord::name() const {
    return decodeName(bytes.data() + kNameAt);
}
void StandardRecord::setName(const std::string& name) {
    encodeName(bytes.data() + kNameAt, name);
}
Reading StandardRecord::reading() const {
    return readingAt(bytes.data());
}
void StandardRecord::setReading(const Reading& reading) {
    writeReadingAt(bytes.data(), reading);
}
float StandardRecord::tolerance() const {
    return readF32le(bytes.data() + kToleranceAt);
}
void StandardRecord::setTolerance(float tolerance) {
    writeF32le(bytes.data() + kToleranceAt, tolerance);
}
LocalSeconds StandardRecord::time() const {
    return readU32le(bytes.data() + kStandardTimeAt);
}
void StandardRecord::setTime(LocalSeconds time) {
    writeU32le(bytes.data() + kStandardTimeAt, time);
}

EntryBytes StandardRecord::entry() const {
    EntryBytes e{};
    std::copy_n(bytes.begin(), e.size(), e.begin());
    return e;
}

StandardRecord StandardRecord::fromEntry(std::span<const std::uint8_t> from) {
    StandardRecord r;
    copyIn(r.bytes, from);
    return r;
}

std::string TestRecord::name() const {
    return decodeName(bytes.data() + kNameAt);
}
void TestRecord::setName(const std::string& name) {
    encodeName(bytes.data() + kNameAt, name);
}
Reading TestRecord::reading() const {
    return readingAt(bytes.data());
}
void TestRecord::setReading(const Reading& reading) {
    writeReadingAt(bytes.data(), reading);
}
LocalSeconds TestRecord::time() const {
    return readU32le(bytes.data() + kTestTimeAt);
}
void TestRecord::setTime(LocalSeconds time) {
    writeU32le(bytes.data() + kTestTimeAt, time);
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
    r.setReading(reading);
    r.setTime(time);
    return r;
}

Reading readingOf(const TestSample& row) {
    return std::visit([](const auto& record) { return record.reading(); }, row);
}

LocalSeconds timeOf(const TestSample& row) {
    return std::visit([](const auto& record) { return record.time(); }, row);
}

int rowNumber(int rowIndex, bool hasStandard) {
    return hasStandard ? rowIndex : rowIndex + 1;
}

}  // namespace gloss
