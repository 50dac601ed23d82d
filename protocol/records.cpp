/*
 * Converts standard and record entries between their raw little-endian bytes and field structs.
 * decode() reads the shared head (flag, name and three gloss values) through decodeHead, then the
 * kind's own time, tolerance and carried tail. encode() starts from a zeroed 32-byte buffer and
 * writes the same fields at the same offsets, so any byte no field covers stays zero.
 */
#include "protocol/records.h"

#include <algorithm>
#include <cassert>

#include "protocol/bytes.h"

namespace gloss {

std::string decodeName(const std::uint8_t* field) {
    // Stops at the first NUL or after all 7 bytes, so a name that fills the field has no
    // terminator and comes back 7 characters long.
    std::size_t n = 0;
    while (n < kNameField && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void encodeName(std::uint8_t* field, const std::string& name, NameWrite how) {
    // Typed keeps the last byte for the NUL; an 8-byte name, for example, is cut to 6 bytes when
    // typed and to 7 when carried.
    const std::size_t room = how == NameWrite::Carried ? kNameField : kNameField - 1;
    // Zeroing the whole field first pads short names with NULs.
    std::fill_n(field, kNameField, 0);
    std::copy_n(name.begin(), std::min(name.size(), room), field);
}

Reading readGloss(const std::uint8_t* entry) {
    const std::uint8_t* p = entry + entry_at::kGloss;
    return {readF32le(p), readF32le(p + 4), readF32le(p + 8)};
}

void writeGloss(std::uint8_t* entry, const Reading& reading) {
    std::uint8_t* p = entry + entry_at::kGloss;
    writeF32le(p, reading.gloss20);
    writeF32le(p + 4, reading.gloss60);
    writeF32le(p + 8, reading.gloss85);
}

namespace {

// Flag, name and gloss: the head both kinds share.
template <typename Entry>
void decodeHead(Entry& e, std::span<const std::uint8_t> b) {
    e.flag = b[entry_at::kFlag];
    e.name = decodeName(b.data() + entry_at::kName);
    e.setReading(readGloss(b.data()));
}

template <typename Entry>
EntryBytes encodeHead(const Entry& e, NameWrite how) {
    EntryBytes b{};
    b[entry_at::kFlag] = e.flag;
    encodeName(b.data() + entry_at::kName, e.name, how);
    writeGloss(b.data(), e.reading());
    return b;
}

}  // namespace

void StandardEntry::setReading(const Reading& r) {
    gloss20 = r.gloss20;
    gloss60 = r.gloss60;
    gloss85 = r.gloss85;
}

void RecordEntry::setReading(const Reading& r) {
    gloss20 = r.gloss20;
    gloss60 = r.gloss60;
    gloss85 = r.gloss85;
}

StandardEntry StandardEntry::decode(std::span<const std::uint8_t> b) {
    assert(b.size() >= entry_at::kStandardSize);
    StandardEntry e;
    decodeHead(e, b);
    e.tolerance = readF32le(b.data() + entry_at::kTolerance);
    e.time = readU32le(b.data() + entry_at::kStandardTime);
    // A 28-byte V6/V7 entry leaves the tail zero; only a full 32-byte copy fills it.
    if (b.size() >= kEntryCopySize)
        std::copy_n(b.begin() + entry_at::kStandardTail, e.tail.size(), e.tail.begin());
    return e;
}

EntryBytes StandardEntry::encode(NameWrite how) const {
    EntryBytes b = encodeHead(*this, how);
    writeF32le(b.data() + entry_at::kTolerance, tolerance);
    writeU32le(b.data() + entry_at::kStandardTime, time);
    std::copy(tail.begin(), tail.end(), b.begin() + entry_at::kStandardTail);
    return b;
}

RecordEntry RecordEntry::decode(std::span<const std::uint8_t> b) {
    assert(b.size() >= entry_at::kRecordSize);
    RecordEntry e;
    decodeHead(e, b);
    e.time = readU32le(b.data() + entry_at::kRecordTime);
    // Takes whatever follows byte 24, at most 8 bytes: a 28-byte entry fills 4 tail bytes and
    // leaves the other 4 zero.
    std::copy_n(b.begin() + entry_at::kRecordTail, std::min(b.size() - entry_at::kRecordTail, e.tail.size()),
                e.tail.begin());
    return e;
}

EntryBytes RecordEntry::encode(NameWrite how) const {
    EntryBytes b = encodeHead(*this, how);
    writeU32le(b.data() + entry_at::kRecordTime, time);
    std::copy(tail.begin(), tail.end(), b.begin() + entry_at::kRecordTail);
    return b;
}

}  // namespace gloss
