#pragma once
// A temporary folder per test and the paths the export tests use.
#include <filesystem>
#include <string>

#include "measure/atomic_file.h"

namespace gloss::xls::testing {

inline std::string templatePath(const std::string& name) {
    return std::string(SUITE_TEMPLATE_DIR) + "/" + name;
}
inline std::string fixturePath(const std::string& name) {
    return std::string(SUITE_FIXTURE_DIR) + "/" + name;
}

class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("export_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the files in the folder (to see that nothing was left behind).
    std::size_t fileCount() const {
        return std::size_t(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::filesystem::path path_;
};

inline std::string fileText(const std::string& path) {
    const auto read = readWholeFile(path, 1 << 30);
    return std::string(read.bytes.begin(), read.bytes.end());
}

}  // namespace gloss::xls::testing
