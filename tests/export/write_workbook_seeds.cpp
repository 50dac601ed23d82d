// Writes the seed workbooks of the workbook fuzz targets into the corpus
// folders given: sheet lists made to exhaust memory (hostile_workbooks.h) for
// the reader, and test workbooks as the test page writes them from our
// template for the layout's reading (kept small: the fuzzer makes inputs up
// to the size of its largest seed).
//   write_workbook_seeds tests/fuzz/corpus/fuzz_workbook tests/fuzz/corpus/fuzz_test_workbook
#include <cstdio>
#include <string>
#include <vector>

#include "export/compound_file.h"
#include "export/workbook_layouts.h"
#include "measure/atomic_file.h"
#include "measure/local_time.h"
#include "tests/common/suite_test_paths.h"
#include "tests/export/hostile_workbooks.h"

using namespace gloss;
using namespace gloss::xls;

namespace {

bool put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (replaceFileAtomically(path, bytes))
        return true;
    std::fprintf(stderr, "write_workbook_seeds: %s not written\n", path.c_str());
    return false;
}

// The workbook stream of a test workbook written by the test page's writer.
std::vector<std::uint8_t> testWorkbookStream(const std::string& folder, bool withStandard, int samples,
                                             const std::string& model) {
    WorkbookWriteContext context;
    context.templatePath = suite_paths::templateDir() + "/Excel01_en.xls";
    context.model = model;
    context.texts = {"<r> standards", "<r> test samples", "Model", "Records"};
    StandardRecord standard = makeStandard({88.4f, 92.5f, 97.1f}, toLocalSeconds(2024, 2, 29, 12, 0, 0));
    standard.setName("A1");
    std::vector<TestRecord> records;
    for (int k = 0; k < samples; ++k)
        records.push_back(
            makeTest({80.0f + float(k), 90.5f, -1.25f}, toLocalSeconds(2031, 12, 31, 23, 59, k)));
    const std::string path = folder + "/.seed.xls";
    if (writeTestWorkbook(path, withStandard ? &standard : nullptr, records, context) != 1)
        return {};
    const auto file = readWholeFile(path, std::size_t(1) << 24);
    std::remove(path.c_str());
    std::string error;
    return readWorkbookStream(file.bytes, error).value_or(std::vector<std::uint8_t>{});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_workbook_seeds WORKBOOK_CORPUS TEST_WORKBOOK_CORPUS\n");
        return 2;
    }
    const std::string workbooks = argv[1], testWorkbooks = argv[2];
    bool ok = true;
    // Long enough that reading each entry anew would pass the fuzzers' memory limit.
    const struct {
        testing::HostileSheetList kind;
        int entries;
    } hostile[] = {{testing::HostileSheetList::OneWorksheetForAll, 1100},
                   {testing::HostileSheetList::WorksheetEach, 1100},
                   {testing::HostileSheetList::AtTheGlobals, 4000}};
    for (const auto& h : hostile) {
        const auto stream = testing::hostileWorkbookStream(h.kind, h.entries);
        ok = put(workbooks + "/hostile_" + testing::hostileName(h.kind), stream) && ok;
    }
    // The first byte chooses the instrument: 0 none, 1 a V7 "TR-380", 2 a V8 one.
    const struct {
        const char* name;
        std::uint8_t instrument;
        bool standard;
        int samples;
        const char* model;
    } books[] = {{"standard_and_samples", 0, true, 3, "TR-380"},
                 {"samples_only_v7", 1, false, 2, "TR-380"},
                 {"single_angle_v8", 2, true, 2, "tr300"}};
    for (const auto& b : books) {
        const auto stream = testWorkbookStream(testWorkbooks, b.standard, b.samples, b.model);
        if (stream.empty()) {
            std::fprintf(stderr, "write_workbook_seeds: %s not made\n", b.name);
            ok = false;
            continue;
        }
        std::vector<std::uint8_t> seed{b.instrument};
        seed.insert(seed.end(), stream.begin(), stream.end());
        ok = put(testWorkbooks + "/" + b.name, seed) && ok;
    }
    return ok ? 0 : 1;
}
