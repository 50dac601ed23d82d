#include "records.h"

#include <algorithm>
#include <cassert>

#include "bytes.h"

namespace gloss {

std::string decodeName(const std::uint8_t* field) {
    std::size_t n = 0;
    while (n < kNameField && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void encodeName(std::uint8_t* field, const std::string& name) {
    std::fill_n(field, kNameField, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kNameField - 1), field);
}

StandardEntry StandardEntry::decode(std::span<const std::uint8_t> b) {
    assert(b.size() >= 28);
    StandardEntry e;
    e.flag = b[0];
    e.name = decodeName(b.data() + 1);
    e.gloss20 = readF32le(b.data() + 8);
    e.gloss60 = readF32le(b.data() + 12);
    e.gloss85 = readF32le(b.data() + 16);
    e.tolerance = readF32le(b.data() + 20);
    e.time = readU32le(b.data() + 24);
    if (b.size() >= 32)
        std::copy_n(b.begin() + 28, 4, e.tail.begin());
    return e;
}

EntryBytes StandardEntry::encode() const {
    EntryBytes b{};
    b[0] = flag;
    encodeName(b.data() + 1, name);
    writeF32le(b.data() + 8, gloss20);
    writeF32le(b.data() + 12, gloss60);
    writeF32le(b.data() + 16, gloss85);
    writeF32le(b.data() + 20, tolerance);
    writeU32le(b.data() + 24, time);
    std::copy(tail.begin(), tail.end(), b.begin() + 28);
    return b;
}

RecordEntry RecordEntry::decode(std::span<const std::uint8_t> b) {
    assert(b.size() >= 24);
    RecordEntry e;
    e.flag = b[0];
    e.name = decodeName(b.data() + 1);
    e.gloss20 = readF32le(b.data() + 8);
    e.gloss60 = readF32le(b.data() + 12);
    e.gloss85 = readF32le(b.data() + 16);
    e.time = readU32le(b.data() + 20);
    std::copy_n(b.begin() + 24, std::min<std::size_t>(b.size() - 24, 8), e.tail.begin());
    return e;
}

EntryBytes RecordEntry::encode() const {
    EntryBytes b{};
    b[0] = flag;
    encodeName(b.data() + 1, name);
    writeF32le(b.data() + 8, gloss20);
    writeF32le(b.data() + 12, gloss60);
    writeF32le(b.data() + 16, gloss85);
    writeU32le(b.data() + 20, time);
    std::copy(tail.begin(), tail.end(), b.begin() + 24);
    return b;
}

}  // namespace gloss
