/*
 * Moves standards and records between the simulator's memory image and a test data file through
 * the suite's reader and writer. Loading reads the file into a StandardList and checks that the
 * standards and each standard's records fit the memory's geometry before anything is stored, so a
 * file that does not fit leaves the memory as it was. Saving builds a StandardList from a copy of
 * the memory's bytes and writes it under the instrument's version, model and capacity. Both report
 * failures through statusText.
 */
#include "sim/test_data_bridge.h"

#include <vector>

#include "measure/test_data_file.h"
#include "protocol/standard_list.h"
#include "sim/instrument.h"

namespace gloss::sim {

namespace {

// Gives the words that follow "cannot load <path>: " or "cannot write <path>: "; the two mismatch
// statuses share one text.
std::string statusText(TestFileStatus status) {
    switch (status) {
        case TestFileStatus::Done:
            return "done";
        case TestFileStatus::NoLayout:
            return "the version string selects no file layout";
        case TestFileStatus::TooManyStandards:
            return "more than 255 standards";
        case TestFileStatus::CannotWrite:
            return "the file could not be written";
        case TestFileStatus::CannotRead:
            return "the file could not be read";
        case TestFileStatus::TooLarge:
            return "the file is too large";
        case TestFileStatus::TooShort:
            return "the file has no complete header";
        case TestFileStatus::GenerationMismatch:
        case TestFileStatus::ModelMismatch:
            return "the file is for another instrument";
    }
    // Reached only for a value that none of the cases above names.
    return "unknown failure";
}

}  // namespace

bool loadTestDataFile(const std::string& path, MemoryImage& memory, std::string& error) {
    StandardList list;
    // No linked instrument: the file's own version decides its layout, and its
    // entries are laid out again in the simulator's generation.
    const TestFileResult result = readTestFile(path, nullptr, list, nullptr);
    if (!result.ok()) {
        error = "cannot load " + path + ": " + statusText(result.status);
        return false;
    }
    const Geometry& g = memory.geometry();
    // Checked before memory.clear(), as is every record count below. A file with 12 standards
    // against 10 slots gives "<path> holds 12 standards; the memory has 10 slots".
    if (std::uint32_t(list.count()) > g.standardSlots) {
        error = path + " holds " + std::to_string(list.count()) + " standards; the memory has " +
                std::to_string(g.standardSlots) + " slots";
        return false;
    }
    for (int i = 0; i < list.count(); ++i) {
        if (std::uint32_t(list.recordCount(i)) > g.recordSlots) {
            // The message numbers standards from 1, so index 0 reads as "standard 1".
            error = path + ": standard " + std::to_string(i + 1) + " has " +
                    std::to_string(list.recordCount(i)) + " records; the memory has " +
                    std::to_string(g.recordSlots) + " per standard";
            return false;
        }
    }
    memory.clear();
    for (int i = 0; i < list.count(); ++i) {
        // Standard i goes to slot i and its record j to record slot j, each copied as 32 bytes
        // from the list.
        memory.storeStandard(std::uint32_t(i), std::span<const std::uint8_t>(list.item(i)->entry, 32));
        for (int j = 0; j < list.recordCount(i); ++j)
            memory.storeRecord(std::uint32_t(i), std::uint32_t(j), std::span(list.record(i, j), 32));
    }
    return true;
}

bool saveTestDataFile(const std::string& path, const Instrument& instrument, std::string& error) {
    const MemoryImage& memory = instrument.memory();
    // buildFromImage is given a vector copy of the memory's bytes, not the memory itself.
    std::vector<std::uint8_t> image(memory.bytes().begin(), memory.bytes().end());
    StandardList list;
    list.buildFromImage(image, memory.geometry(), ListBuildOptions{});

    TestFileSource source;
    source.version = instrument.config().version;
    // Files tell their layout by the first two characters of the version; an
    // instrument whose version has its marker further in is written under the
    // bare marker.
    if (!testFileLayoutOf(source.version)) {
        // Indexed by the integer value of the geometry's generation; a value of 1, for example,
        // writes "V7".
        static constexpr const char* kMarkers[] = {"V6", "V7", "V8"};
        source.version = kMarkers[int(memory.geometry().generation)];
    }
    source.model = instrument.config().model;
    source.capacity = instrument.config().capacity;
    const TestFileResult result = writeTestFile(path, list, source);
    if (!result.ok()) {
        error = "cannot write " + path + ": " + statusText(result.status);
        return false;
    }
    return true;
}

}  // namespace gloss::sim
