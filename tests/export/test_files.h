#pragma once
// A temporary folder per test and the paths the export tests use.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "measure/atomic_file.h"
#include "tests/common/suite_test_paths.h"

namespace gloss::xls::testing {

inline std::string templatePath(const std::string& name) {
    return suite_paths::templateDir() + "/" + name;
}
inline std::string fixturePath(const std::string& name) {
    return suite_paths::fixtureDir() + "/" + name;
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

// Puts a German locale (',' decimals) in force for LC_NUMERIC while it lives,
// compiled into the given folder (glibc finds it through LOCPATH), as a
// desktop session in such a locale has it once Qt started. active() is false
// when localedef could not make it.
class CommaDecimalLocale {
public:
    explicit CommaDecimalLocale(const std::string& folder) {
        std::filesystem::create_directories(folder);
        const std::string make = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
        active_ = std::system(make.c_str()) == 0 && setenv("LOCPATH", folder.c_str(), 1) == 0 &&
                  std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace gloss::xls::testing
