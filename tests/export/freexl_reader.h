#pragma once
// Reads a workbook with FreeXL, a reader that shares no code with ours.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gloss::xls::testing {

struct FreeXlSheet {
    std::string name;
    unsigned rows = 0;
    unsigned columns = 0;
    std::map<std::pair<unsigned, unsigned>, std::string> text;  // every non-empty cell, numbers as "%g"
};

// Every sheet, or nullopt when FreeXL refuses the file (its error code in error).
std::optional<std::vector<FreeXlSheet>> readWithFreeXl(const std::string& path, int* error = nullptr);

}  // namespace gloss::xls::testing
