// The instrument's entries decoded and the test page's records: a decoded
// standard or record turned into the page's record and back gives the same
// bytes, whatever the name, flag and carried bytes hold. The raw entries are
// written out here offset by offset, so a field misplaced in the one layout
// fails these cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "measure/samples.h"
#include "protocol/bytes.h"

namespace gloss {
namespace {

const std::string kSevenByteGbk = "A\xB9\xE2\xD4\xF3\xB6\xC8";  // A光泽度: fills the whole name field

struct RawEntry {
    const char* what;
    std::uint8_t flag;
    std::string name;  // NUL-padded to 7 bytes; 7 bytes leave no NUL
    float gloss[3];
    float tolerance;  // standards only
    std::uint32_t time;
    std::uint8_t carried;  // first of the carried bytes at the end; the rest count up from it
};

enum class Kind { Standard, Record };

// Standard: tolerance at 20, time at 24, carried 28-31. Record: time at 20, carried 24-31.
EntryBytes bytesOf(const RawEntry& c, Kind kind) {
    EntryBytes b{};
    b[0] = c.flag;
    std::copy(c.name.begin(), c.name.end(), b.begin() + 1);
    writeF32le(b.data() + 8, c.gloss[0]);
    writeF32le(b.data() + 12, c.gloss[1]);
    writeF32le(b.data() + 16, c.gloss[2]);
    const bool standard = kind == Kind::Standard;
    if (standard)
        writeF32le(b.data() + 20, c.tolerance);
    writeU32le(b.data() + (standard ? 24 : 20), c.time);
    const std::size_t carriedAt = standard ? 28 : 24;
    for (std::size_t k = carriedAt; k < b.size(); ++k) b[k] = std::uint8_t(c.carried + k - carriedAt);
    return b;
}

const RawEntry kCases[] = {
    {"an instrument's entry", 1, "A1", {12.5f, 45.0f, 90.25f}, 1.5f, 1709208000, 0xA0},
    {"collected on the page", 0, "std", {1.0f, -1.0f, 160.0f}, 2.0f, 77, 0},
    {"a name filling the field (GBK)", 1, kSevenByteGbk, {0.0f, 99.9f, 0.0f}, 0.5f, 0xFFFFFFFF, 0x10},
    {"six bytes of GBK", 1, "\xB9\xE2\xD4\xF3\xB6\xC8", {3.0f, 4.0f, 5.0f}, 1.0f, 1, 0x20},
    {"a flag byte that is neither", 0xA5, "", {0.0f, 0.0f, 0.0f}, 0.0f, 0, 0xFE},
};

// The fields both kinds have, decoded or read through the page's accessors.
template <typename Entry>
void expectFieldsOf(const Entry& e, const RawEntry& c) {
    EXPECT_EQ(e.flag(), c.flag);
    EXPECT_EQ(e.name(), c.name);
    EXPECT_EQ(e.reading(), (Reading{c.gloss[0], c.gloss[1], c.gloss[2]}));
    EXPECT_EQ(e.time(), c.time);
}

// Decoded entries hold plain fields: the same checks through a view of them.
template <typename Decoded>
struct FieldsView {
    const Decoded& d;
    std::uint8_t flag() const { return d.flag; }
    std::string name() const { return d.name; }
    Reading reading() const { return d.reading(); }
    std::uint32_t time() const { return d.time; }
};

TEST(EntryConversion, StandardsGoToThePageRecordAndBackByteForByte) {
    for (const RawEntry& c : kCases) {
        SCOPED_TRACE(c.what);
        const EntryBytes raw = bytesOf(c, Kind::Standard);
        const StandardEntry decoded = StandardEntry::decode(raw);
        expectFieldsOf(FieldsView<StandardEntry>{decoded}, c);
        EXPECT_EQ(decoded.tolerance, c.tolerance);

        const StandardRecord page = StandardRecord::of(decoded);
        EXPECT_EQ(page.entry(), raw);
        EXPECT_TRUE(std::all_of(page.bytes.begin() + 32, page.bytes.end(), [](auto b) { return b == 0; }));
        EXPECT_EQ(page, StandardRecord::fromEntry(raw));
        EXPECT_EQ(page.standardEntry(), decoded);

        // The page's accessors read the same fields.
        expectFieldsOf(page, c);
        EXPECT_EQ(page.tolerance(), c.tolerance);
    }
}

TEST(EntryConversion, RecordsGoToThePageRecordAndBackByteForByte) {
    for (const RawEntry& c : kCases) {
        SCOPED_TRACE(c.what);
        const EntryBytes raw = bytesOf(c, Kind::Record);
        const RecordEntry decoded = RecordEntry::decode(raw);
        expectFieldsOf(FieldsView<RecordEntry>{decoded}, c);

        const TestRecord page = TestRecord::of(decoded);
        EXPECT_EQ(page.bytes, raw);
        EXPECT_EQ(page.recordEntry(), decoded);
        expectFieldsOf(page, c);
    }
}

// A typed name keeps 6 bytes and the NUL the instrument ends it with; only a
// name carried as it was read fills the whole field.
TEST(EntryConversion, OnlyCarriedNamesFillTheSeventhByte) {
    StandardEntry standard;
    standard.name = kSevenByteGbk;
    const EntryBytes typed = standard.encode();
    EXPECT_EQ(decodeName(typed.data() + 1), kSevenByteGbk.substr(0, 6));
    EXPECT_EQ(typed[7], 0);
    EXPECT_EQ(decodeName(standard.encode(NameWrite::Carried).data() + 1), kSevenByteGbk);

    StandardRecord page = StandardRecord::of(standard);
    EXPECT_EQ(page.name(), kSevenByteGbk);
    page.setName(kSevenByteGbk);
    EXPECT_EQ(page.name(), kSevenByteGbk.substr(0, 6)) << "the page's own names are typed";
}

}  // namespace
}  // namespace gloss
