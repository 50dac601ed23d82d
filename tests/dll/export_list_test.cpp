// The library exports exactly its interface: the 31 instrument calls and this
// platform's additions, nothing else (no C++ or protocol symbols).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/common/suite_test_paths.h"
#include "tests/dll/nivora_api.h"

namespace nivora_test {
namespace {

std::set<std::string> expectedExports(bool withAdditions) {
    std::set<std::string> names;
#define NIVORA_NAME(name) names.insert(#name);
    NIVORA_EXPORTS(NIVORA_NAME)
    if (withAdditions) {
        NIVORA_ADDED_EXPORTS(NIVORA_NAME)
    }
#undef NIVORA_NAME
    return names;
}

// Defined dynamic symbols as `nm -D --defined-only` lists them.
std::set<std::string> dynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name))
            continue;
        name = name.substr(0, name.find('@'));  // drop a version suffix
        names.insert(name);
    }
    ::pclose(pipe);
    return names;
}

TEST(NivoraExports, DynamicSymbolsAreExactlyTheInterface) {
    EXPECT_EQ(expectedExports(false).size(), 31u);
    const auto symbols = dynamicSymbols(suite_paths::nivoraLibrary());
    ASSERT_FALSE(symbols.empty()) << "nm found no symbols";
    EXPECT_EQ(symbols, expectedExports(true));
}

TEST(NivoraExports, EveryNameResolvesThroughDlsym) {
    Api& api = Api::load();  // throws on a missing name
    EXPECT_EQ(::dlsym(api.handle, "nv_GetMaxv8"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(::dlsym(api.handle, "_ZN6nivora6Nivora8instanceEv"), nullptr) << "internals stay hidden";
}

}  // namespace
}  // namespace nivora_test
