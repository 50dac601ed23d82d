// The command line and the generated memory contents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/memory_image.h"
#include "sim/options.h"

using namespace gloss;
using namespace gloss::sim;

namespace {

// Puts a program name in front so the arguments reach parseCommandLine in the argv layout it takes
// from main.
ParseOutcome parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
    args.insert(args.begin(), "glosssim");
    return parseCommandLine(int(args.size()), args.data(), options, error);
}

TEST(CommandLine, BadOptionsAreNamedInTheError) {
    struct Case {
        std::vector<const char*> args;
        const char* mentions;
    };
    // Each case pairs arguments that must be refused with a fragment the error must contain, such
    // as the option's name or the limit it broke.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--link"}, "--link needs a value"},
        {{"--capacity", "10"}, "--capacity"},
        {{"--capacity", "10,x"}, "--capacity"},
        {{"--version-string", "v9"}, "names no generation"},
        {{"--version-string", "V8", "--capacity", "10,128"}, "at most 127"},
        {{"--version-string", "V8", "--capacity", "513,10"}, "65,536 block reads"},
        {{"--version-string", "V6", "--generate", "30,1"}, "more than the memory holds"},
        {{"--generate", "3,1", "--empty"}, "choose one of"},
        {{"--reading", "1,2"}, "three numbers"},
        {{"--reading", "1,2,3", "--random-readings", "1,2"}, "not both"},
        {{"--random-readings", "5,1"}, "LO <= HI"},
        {{"--calibration", "maybe"}, "ok or fail"},
        {{"--new-standard", "later"}, "auto, full"},
        {{"--probe-port", "256"}, "0-255"},
        {{"--fault", "drop at 0"}, "1 or more"},
        {{"--fault", "pieces 10,0"}, "1 or more"},
        {{"--fault", "teleport"}, "unknown fault"},
        {{"--empty=yes"}, "takes no value"},
        {{"--model", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"}, "at most 32"},
    };
    for (const Case& c : cases) {
        SimOptions options;
        std::string error;
        // The first argument labels a failing case in the test output.
        EXPECT_EQ(parse(c.args, options, error), ParseOutcome::Error) << c.args[0];
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "got: " << error;
    }
}

TEST(CommandLine, OptionsReachTheRun) {
    SimOptions options;
    std::string error;
    // The link is given in the --name=value form while the other options use separate words, so
    // both spellings are exercised.
    ASSERT_EQ(parse({"--link=/tmp/x-tty",
                     "--version-string",
                     "TR V8.0",
                     "--model",
                     "TR-300",
                     "--capacity",
                     "20,50",
                     "--generate",
                     "4,5",
                     "--seed",
                     "99",
                     "--reading",
                     "1.5,2.5,3.5",
                     "--reading",
                     "4,5,6",
                     "--calibration",
                     "fail",
                     "--new-standard",
                     "flash",
                     "--probe-port",
                     "12",
                     "--fault",
                     "drop at 3",
                     "--pace",
                     "--control-socket",
                     "/tmp/x.sock",
                     "--no-stdin"},
                    options, error),
              ParseOutcome::Run)
        << error;
    EXPECT_EQ(options.linkPath, "/tmp/x-tty");
    EXPECT_EQ(options.instrument.version, "TR V8.0");
    EXPECT_EQ(options.instrument.model, "TR-300");
    // Naming model TR-300 alone switches the instrument to single-angle; no separate option is
    // given for it.
    EXPECT_TRUE(options.instrument.singleAngle) << "TR-300 is the single-angle meter";
    EXPECT_EQ(effectiveCapacity(options), (Capacity{20, 50}));
    EXPECT_EQ(options.memory, MemorySource::Generated);
    EXPECT_EQ(options.generate.standards, 4u);
    EXPECT_EQ(options.generate.recordsPerStandard, 5u);
    EXPECT_EQ(options.generate.seed, 99u);
    ASSERT_EQ(options.instrument.readings.size(), 2u);
    EXPECT_EQ(options.instrument.readings[1], (Reading{4, 5, 6}));
    EXPECT_FALSE(options.instrument.calibrationSucceeds);
    EXPECT_EQ(options.instrument.newStandard, NewStandardMode::FlashFailure);
    EXPECT_EQ(options.instrument.probePort, 12);
    // Only one --fault is given, yet two entries result; the second carries a baud of 9600.
    ASSERT_EQ(options.faults.size(), 2u);
    // "drop at 3" becomes an answer fault triggered at request 3.
    EXPECT_EQ(options.faults[0].answer->trigger.request, 3u);
    EXPECT_EQ(options.faults[1].baud, 9600u);
    EXPECT_EQ(options.controlSocket, "/tmp/x.sock");
    EXPECT_FALSE(options.controlOnStdin);

    SimOptions defaults;
    // With no arguments at all the parse still runs, and the values checked below are the
    // defaults.
    ASSERT_EQ(parse({}, defaults, error), ParseOutcome::Run);
    EXPECT_EQ(defaults.linkPath, "/tmp/glosssim-tty");
    EXPECT_TRUE(defaults.controlOnStdin);
    EXPECT_EQ(defaults.memory, MemorySource::Empty);
    EXPECT_EQ(effectiveCapacity(defaults), (Capacity{100, 100}));
    // -h returns Help instead of Run, so a caller can tell a help request from a run and from an
    // error.
    EXPECT_EQ(parse({"-h"}, defaults, error), ParseOutcome::Help);

    // The spellings scripts use: --version for the instrument's version, S:R, random:LO:HI.
    SimOptions script;
    // Colon-separated S:R and random:LO:HI forms must parse to the same fields as the comma forms.
    ASSERT_EQ(
        parse({"--version", "GM V7.02", "--generate", "6:8", "--readings", "random:20:95"}, script, error),
        ParseOutcome::Run)
        << error;
    EXPECT_EQ(script.instrument.version, "GM V7.02");
    EXPECT_EQ(script.generate.standards, 6u);
    EXPECT_EQ(script.generate.recordsPerStandard, 8u);
    ASSERT_TRUE(script.instrument.randomRange);
    EXPECT_EQ(script.instrument.randomRange->low, 20.0f);
    EXPECT_EQ(script.instrument.randomRange->high, 95.0f);
}

TEST(GeneratedMemory, DeterministicPlausibleAndInLayout) {
    const Geometry v7 = *geometryFor(Generation::V7, {});
    MemoryImage a(v7), b(v7), c(v7);
    // The arguments are standards, records per standard, seed and single-angle, so a and b differ
    // from c only in the seed.
    a.generate({12, 7, 5, false});
    b.generate({12, 7, 5, false});
    c.generate({12, 7, 6, false});
    EXPECT_TRUE(std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin()))
        << "same seed, same memory";
    EXPECT_FALSE(std::equal(a.bytes().begin(), a.bytes().end(), c.bytes().begin()));
    // Only the first 12 of the layout's standard slots are filled; the loop below requires every
    // slot past them to lack the valid flag.
    EXPECT_EQ(a.standardCount(), 12u);

    std::uint32_t lastTime = 0;
    for (std::uint32_t s = 0; s < v7.standardSlots; ++s) {
        const auto* block = a.bytes().data() + v7.standardOffset(s);
        if (s >= 12) {
            EXPECT_NE(block[0], kValidFlag);
            continue;
        }
        const StandardEntry e = StandardEntry::decode(std::span(block, 28));
        EXPECT_LE(e.name.size(), 6u);
        for (float g : {e.gloss20, e.gloss60, e.gloss85}) {
            EXPECT_GT(g, 0.0f);
            EXPECT_LT(g, 200.0f);
        }
        EXPECT_GT(e.tolerance, 0.0f);
        EXPECT_GT(e.time, 1704067200u - 1) << "a 2024 time stamp";
        // Time stamps strictly increase from one standard slot to the next.
        EXPECT_GT(e.time, lastTime);
        lastTime = e.time;
        for (std::uint32_t m = 0; m < v7.recordSlots; ++m) {
            const auto* slot = a.bytes().data() + v7.recordOffset(s, m);
            // Exactly record slots 0 to 6 carry the valid flag, matching the 7 records asked for.
            EXPECT_EQ(slot[0] == kValidFlag, m < 7) << s << "/" << m;
            if (m < 7) {
                // Every record is stamped later than the standard it belongs to.
                EXPECT_GT(RecordEntry::decode(std::span(slot, 28)).time, e.time);
            }
        }
    }

    MemoryImage single(*geometryFor(Generation::V8, {3, 2}));
    // A single-angle generation fills gloss60 alone and leaves gloss20 and gloss85 as NaN.
    single.generate({3, 2, 1, true});
    const StandardEntry e = StandardEntry::decode(std::span(single.bytes().data(), 32));
    EXPECT_TRUE(std::isnan(e.gloss20));
    EXPECT_TRUE(std::isnan(e.gloss85));
    EXPECT_FALSE(std::isnan(e.gloss60));
}

}  // namespace
