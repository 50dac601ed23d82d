// Hostile names as the simulated meter holds them: a test data file with
// such names is loaded into glosssim's memory, the list of standards is built
// from its memory image as a read builds it, and every standard is saved as a
// workbook and as CSV. Nothing lands outside the folder, and every file is
// there.
#include <gtest/gtest.h>
#include <filesystem>

#include "export/instrument_export.h"
#include "sim/simulator.h"
#include "tests/export/instrument_list_fixture.h"
#include "tests/export/test_files.h"

namespace gloss::xls::testing {
namespace {

namespace fs = std::filesystem;

TEST(InstrumentExportFromSimulator, HostileNamesStayInsideTheFolder) {
    TempFolder temp;
    StandardList source;
    std::vector<StandardToMake> wanted;
    for (const std::string& name : hostileNames()) wanted.push_back({name, 2});
    fillList(source, wanted);
    const std::string file = temp.file("hostile.vkg");
    TestFileSource header;
    header.version = "V7.10";
    header.model = "TR-380";
    ASSERT_TRUE(writeTestFile(file, source, header).ok());

    sim::SimOptions options;
    options.memory = sim::MemorySource::File;
    options.loadFile = file;
    sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;
    std::vector<std::uint8_t> image = simulator.image();
    simulator.stop();
    const auto geometry = sim::simGeometry(options, error);
    ASSERT_TRUE(geometry) << error;
    StandardList read;
    read.buildFromImage(image, *geometry, {});
    ASSERT_EQ(read.count(), source.count());

    const std::string folder = temp.file("out");
    std::vector<int> all;
    for (int i = 0; i < read.count(); ++i) all.push_back(i);
    for (ExportFormat format : {ExportFormat::Workbook, ExportFormat::Csv}) {
        FolderExportSettings settings;
        settings.format = format;
        settings.folder = folder;
        settings.model = "TR-380";
        settings.templatePath = templatePath(templateFileName(1));
        FolderExport job(read, all, settings, {});
        while (!job.finished()) {
            const FileReport& report = job.saveNext();
            EXPECT_EQ(report.outcome, FileOutcome::Written) << report.path << ": " << report.detail;
            EXPECT_EQ(fs::path(report.path).parent_path(), fs::path(folder));
        }
    }
    std::size_t inside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp.file(""))) {
        if (entry.path().parent_path() == fs::path(folder)) {
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
            ++inside;
        } else {
            EXPECT_TRUE(entry.path() == fs::path(folder) || entry.path() == fs::path(file)) << entry.path();
        }
    }
    EXPECT_EQ(inside, 2 * hostileNames().size());
}

}  // namespace
}  // namespace gloss::xls::testing
