/*
 * Builds the capability selection that the capability figures and charts read, either from a test
 * document or from a standard and a list of test rows. The standard supplies the name, converted
 * from GBK to UTF-8, and the target; each test row supplies one reading, kept in row order. The
 * file also recognises the single-angle model string.
 */
#include "measure/capability_selection.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include "protocol/gbk_codec.h"

namespace gloss {

CapabilitySelection capabilitySelectionOf(const StandardRecord* standard, std::span<const TestRecord> tests,
                                          bool singleAngle) {
    CapabilitySelection selection;
    selection.singleAngle = singleAngle;
    if (standard != nullptr) {
        selection.standardName = gbkToUtf8(standard->name());
        selection.target = {standard->reading(), standard->tolerance()};
    }
    selection.readings.reserve(tests.size());
    for (const TestRecord& test : tests) selection.readings.push_back(test.reading());
    return selection;
}

CapabilitySelection capabilitySelectionOf(const TestDocument& document, bool singleAngle) {
    std::vector<TestRecord> tests;
    tests.reserve(std::size_t(document.count()));
    for (int row = 0; row < document.count(); ++row) {
        // Rows holding any other kind of sample are skipped, so only test rows become readings.
        if (const auto* test = std::get_if<TestRecord>(&document.sample(row)))
            tests.push_back(*test);
    }
    return capabilitySelectionOf(document.standard(), tests, singleAngle);
}

bool isSingleAngleModel(std::string_view model) {
    std::string plain;
    // Every dash is dropped and every letter lowercased, so "TR-300", "tr300" and "Tr-3-00" all
    // compare equal to the plain name.
    for (char c : model) {
        if (c != '-')
            plain += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain == "tr300";
}

}  // namespace gloss
