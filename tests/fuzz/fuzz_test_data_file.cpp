// Reads arbitrary bytes as a test data file, unlinked or against a linked V8
// or V7 instrument (chosen by the first byte), then checks that what was read
// writes and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "measure/test_data_file.h"

namespace {

using namespace gloss;

// A file's standards as a comparable list of entries (flag bytes set to 1,
// as writing does).
std::vector<EntryBytes> flattened(const StandardList& list) {
    std::vector<EntryBytes> all;
    for (int s = 0; s < list.count(); ++s) {
        EntryBytes e{};
        std::memcpy(e.data(), list.item(s)->entry, e.size());
        e[0] = kValidFlag;
        all.push_back(e);
        for (int j = 0; j < list.recordCount(s); ++j) {
            std::memcpy(e.data(), list.record(s, j), e.size());
            e[0] = kValidFlag;
            all.push_back(e);
        }
        all.push_back(EntryBytes{});  // standards apart
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0] % 3;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    LinkedInstrument linked;
    if (mode == 1)
        linked = {"V8.01", "TR-380", {100, std::uint32_t(data[0]) * 4}};
    if (mode == 2)
        linked = {"V7.2", "TR-380", {}};

    StandardList list;
    TestFileTotals totals;
    const TestFileResult read = decodeTestFile(file, mode ? &linked : nullptr, list, &totals);
    if (!read.ok() && list.count() != 0)
        __builtin_trap();
    if (!read.ok() || list.count() > kTestFileMaxStandards || file.size() < 16)
        return 0;

    // Write what was read in the layout it was read in, and read it again.
    const std::string version(reinterpret_cast<const char*>(file.data()),
                              strnlen(reinterpret_cast<const char*>(file.data()), 16));
    const auto layout = testFileLayoutOf(mode ? linked.version : version);
    if (!layout)
        return 0;
    const std::uint32_t writeCap = *layout == TestFileLayout::V8 ? kV8FileRecordCap : kV6V7FileRecordCap;
    for (int s = 0; s < list.count(); ++s)
        if (std::uint32_t(list.recordCount(s)) > writeCap)
            return 0;

    std::vector<std::uint8_t> bytes;
    TestFileSource source{mode ? linked.version : version, mode ? linked.model : "", linked.capacity, 0};
    if (!encodeTestFile(list, source, bytes).ok())
        __builtin_trap();
    StandardList again;
    const TestFileResult reread = decodeTestFile(bytes, mode ? &linked : nullptr, again, nullptr);
    if (!reread.ok() || reread.note != TestFileNote::None)
        __builtin_trap();
    if (flattened(again) != flattened(list))
        __builtin_trap();
    return 0;
}
