// Reads arbitrary bytes as a test workbook the way the test page opens one:
// the first byte chooses the instrument checked against (none, a V7 or a V8
// meter), the rest is the workbook stream, put in a compound file and read
// from disk. Whatever reads must keep to the record limit; the date reader
// also takes the bytes as a cell's text and must give 0 or a time it supports.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "export/compound_file.h"
#include "export/workbook_layouts.h"
#include "measure/local_time.h"

using namespace gloss::xls;

namespace {

// Kept to the end of the process (never destroyed), so the exit handler can remove the file.
const std::string& workbookPath() {
    static const std::string* path = [] {
        const char* folder = std::getenv("TMPDIR");
        auto* made = new std::string(std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                                     "/fuzz_test_workbook_" + std::to_string(::getpid()) + ".xls");
        std::atexit([] { std::remove(workbookPath().c_str()); });
        return made;
    }();
    return *path;
}

// Written in place, without the sync a user's file gets: this runs thousands of times a second.
bool writeWorkbook(const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen(workbookPath().c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

WorkbookInstrument instrumentFor(std::uint8_t choice) {
    switch (choice % 3) {
        case 0:
            return {};
        case 1:
            return {true, "TR-380", "V7.02", 100};
        default:
            return {true, "TR-380", "V8.10", std::uint32_t(choice) * 8};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const gloss::LocalSeconds when = parseWorkbookDate(text);
    if (when > gloss::kLastSupportedSeconds)
        std::abort();
    if (size < 1)
        return 0;

    std::string error;
    const auto file = makeCompoundFile(std::span(data + 1, size - 1), error);
    if (!file || !writeWorkbook(*file))
        return 0;
    const WorkbookInstrument instrument = instrumentFor(data[0]);
    TestWorkbookContent content;
    const int read = readTestWorkbook(workbookPath(), instrument, content, {});
    if (read != 0 && read != 1)
        std::abort();
    if (read == 1 && !content.cleared)
        std::abort();
    if (content.samples.size() > workbookRecordLimit(instrument))
        std::abort();
    for (const gloss::TestRecord& sample : content.samples) {
        if (sample.time() > gloss::kLastSupportedSeconds)
            std::abort();
    }
    return 0;
}
