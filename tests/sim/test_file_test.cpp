// The memory to and from a test data file: what one simulator dumps, another
// loads into exactly the same memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/sim/sim_host.h"

using namespace gloss;
using namespace gloss::sim;
using namespace gloss::simtest;

namespace {

// Each test gets its own directory from mkdtemp, so tests run side by side never share the dumped
// file. TearDown removes the file first and only then the directory, since rmdir succeeds only on
// an empty directory.
class TestFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(::mkdtemp(dir), nullptr);
        path = std::string(dir) + "/memory.vkg";
    }
    void TearDown() override {
        std::remove(path.c_str());
        ::rmdir(dir);
    }
    // mkdtemp replaces the six trailing X's in place, which is why this is a writable array and
    // not a pointer to a literal.
    char dir[32] = "/tmp/glosssim-file-XXXXXX";
    std::string path;
};

TEST_F(TestFile, DumpThenLoadGivesTheSameMemory) {
    struct Case {
        const char* version;
        Capacity capacity;
        std::uint32_t standards, records;
    };
    // Only the middle case gives an explicit capacity; capacityGiven is set only when its
    // standards count is nonzero, so the other two cases keep whatever their version implies.
    for (const Case& c :
         {Case{"V7.10", {}, 30, 100}, Case{"V8.02", {40, 127}, 33, 127}, Case{"V6.0", {}, 29, 30}}) {
        SCOPED_TRACE(c.version);
        SimOptions options = generatedOptions(c.version, c.standards, c.records);
        options.instrument.capacity = c.capacity;
        options.capacityGiven = c.capacity.standards != 0;
        auto source = startSimulator(options);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->control("dump file " + path), "ok");

        // The same options with the generated memory swapped for the dumped file, so the two
        // simulators differ only in where their memory comes from.
        options.memory = MemorySource::File;
        options.loadFile = path;
        auto loaded = startSimulator(options);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->image(), source->image());
    }
}

TEST_F(TestFile, FilesThatDoNotFitAreRefusedClearly) {
    SimOptions options = generatedOptions("V7.10", 40, 3);
    auto source = startSimulator(options);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->control("dump file " + path), "ok");

    // A default V6.0 instrument: the expected message says its memory has 29 standard slots, fewer
    // than the 40 standards dumped above.
    SimOptions v6;
    v6.instrument.version = "V6.0";
    v6.memory = MemorySource::File;
    v6.loadFile = path;
    Simulator tooSmall(v6);
    std::string error;
    EXPECT_FALSE(tooSmall.start(error));
    EXPECT_NE(error.find("40 standards; the memory has 29 slots"), std::string::npos) << error;

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // overwritten file before the next start reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a test data file";
    Simulator garbage(v6);
    EXPECT_FALSE(garbage.start(error));
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;

    // rfind from position 0 only tests for a prefix, so the result is 0 exactly when the reply
    // begins with the error text.
    EXPECT_EQ(source->control("dump file /nonexistent-dir/x.vkg").rfind("error: cannot write", 0), 0u);
    EXPECT_EQ(source->control("dump image /nonexistent-dir/x.bin").rfind("error: cannot write", 0), 0u);
}

}  // namespace
