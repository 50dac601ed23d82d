/*
 * Turns the command line into SimOptions: each option is checked and stored as it is met, then the
 * rules that join several options and the resulting memory layout are checked once the whole line
 * has been read. Small parsers for floats, float lists, number pairs and new-standard mode names
 * feed it. effectiveCapacity() and simGeometry() derive the capacity and Geometry from the version
 * string and any --capacity, and main uses the same capacity for its startup line. Failures come
 * back as a message in `error` with ParseOutcome::Error; nothing is printed here.
 */
#include "sim/options.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

namespace gloss::sim {

namespace {

std::optional<float> parseFloat(std::string_view text) {
    // from_chars would parse "nan" too, but the finiteness check below rejects it, so only these
    // three spellings yield NaN; infinities stay rejected.
    if (text == "nan" || text == "NaN" || text == "NAN")
        return std::nanf("");
    float value = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12x" or an empty field fails instead of being read as a
    // prefix.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::vector<float>> parseFloatList(std::string_view text, std::size_t count) {
    std::vector<float> values;
    std::size_t start = 0;
    while (true) {
        // Comma and colon both separate, so "10:90" and "10,90" are the same list; an empty field,
        // as in "1,,2" or a trailing comma, makes the whole list fail.
        const std::size_t comma = text.find_first_of(",:", start);
        // With no separator left the count is npos, which takes the rest of the text.
        auto v = parseFloat(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!v)
            return std::nullopt;
        values.push_back(*v);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // A list of the wrong length fails as a whole, e.g. "1,2" when three readings are wanted.
    if (values.size() != count)
        return std::nullopt;
    return values;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parsePair(std::string_view text, std::uint64_t max) {
    auto list = parseUnsignedList(text, max);
    // Exactly two values, and any '+' anywhere in the text is refused.
    if (!list || list->size() != 2 || text.find('+') != std::string_view::npos)
        return std::nullopt;
    return std::pair{std::uint32_t((*list)[0]), std::uint32_t((*list)[1])};
}

// Keys are the lower-case words of --new-standard and the control command; lookup is exact, so
// "Auto" fails.
const std::map<std::string_view, NewStandardMode> kNewStandardModes = {
    {"auto", NewStandardMode::Auto},
    {"full", NewStandardMode::MemoryFull},
    {"conflict", NewStandardMode::NameConflict},
    {"flash", NewStandardMode::FlashFailure},
    {"success", NewStandardMode::Success},
};

}  // namespace

std::optional<NewStandardMode> parseNewStandardMode(std::string_view text) {
    auto it = kNewStandardModes.find(text);
    if (it == kNewStandardModes.end())
        return std::nullopt;
    return it->second;
}

Capacity effectiveCapacity(const SimOptions& options) {
    // An explicit --capacity always wins, whatever the generation.
    if (options.capacityGiven)
        return options.instrument.capacity;
    // A version naming no generation falls back to the V7 defaults; simGeometry() rejects such a
    // version anyway.
    switch (generationOf(options.instrument.version).value_or(Generation::V7)) {
        case Generation::V6:
            return {29, 30};
        case Generation::V7:
        case Generation::V8:
            return {100, 100};
    }
    // Reached only for a Generation value outside the listed cases.
    return {100, 100};
}

std::optional<Geometry> simGeometry(const SimOptions& options, std::string& error) {
    const auto generation = generationOf(options.instrument.version);
    if (!generation) {
        error = "the version string '" + options.instrument.version +
                "' names no generation (it must contain V6, V7 or V8)";
        return std::nullopt;
    }
    const Capacity capacity = effectiveCapacity(options);
    auto geometry = geometryFor(*generation, capacity);
    // A layout is refused both when none exists for the capacity and when it cannot be laid out.
    if (!geometry || !geometry->isLayable()) {
        error = "a V8 capacity needs 1 or more standards and at most " + std::to_string(kMaxV8RecordSlots) +
                " records per standard";
        return std::nullopt;
    }
    // Refuses layouts whose image would take more than 65,536 block reads.
    if (geometry->blockReads() > 65536) {
        error = "the memory would need more than 65,536 block reads (at most 512 V8 standards)";
        return std::nullopt;
    }
    return geometry;
}

std::string helpText() {
    return R"(glosssim - a gloss meter on a pseudo-terminal

Usage: glosssim [options]
       glosssim --tell SOCKET COMMAND...   (one control command to a running simulator)

The simulator opens a pseudo-terminal, links its terminal side to --link and
answers the meter's frames until SIGINT or SIGTERM (or the 'quit' command).

Instrument:
  --link PATH              symbolic link to the terminal (default /tmp/glosssim-tty)
  --version-string TEXT    version answer; "V6", "V7" or "V8" in it picks the
                           memory layout (default V7.10); --version is the same
  --model TEXT             identification answer (default TR-380; TR-300 also
                           turns on --single-angle)
  --capacity N,M           capacity answer: N standards, M records per standard;
                           lays out V8 memory (default V6 29,30; V7 and V8 100,100)
Memory:
  --empty                  no standards (the default)
  --generate S,R           S standards with R records each, values from --seed
                           (S:R also accepted)
  --load FILE              the standards and records of a test data file
  --seed N                 seed for generated memory and random readings (default 1)
Answers:
  --reading A,B,C          a 20°,60°,85° reading; repeat to cycle through several
  --random-readings LO,HI  seeded pseudo-random readings in [LO,HI]
                           (also --readings random:LO:HI)
  --single-angle           20° and 85° readings answered as NaN
  --calibration ok|fail    calibration answer (default ok)
  --new-standard MODE      auto (default: full/conflict/success from memory),
                           full, conflict, flash or success
  --probe-port P           port number in the probe answer (default: echo)
Faults (repeatable; also at run time with 'fault ...'):
  --fault FAULT             drop|head|tail|index|glue|unplug [at K | at block B],
                           garbage N [at ...], noise HH,HH... [at ...],
                           nak F,F..., hwerror F,F...,
                           pieces A,B..., latency MS, baud RATE
  --pace                   same as --fault 'baud 9600' (about 40 ms per frame)
Control:
  --control-socket PATH    accept control commands on a Unix socket
  --no-stdin               do not read control commands from standard input
                           (needed when started in the background of a shell)
  -h, --help               this text

Control commands (one per line, answered 'ok ...' or 'error: ...'):
  reading A B C            the next measurement answers A, B, C (queued)
  readings A,B,C ...       replace the cycled readings
  calibration ok|fail      new-standard auto|full|conflict|flash|success
  model TEXT               identification answer from now on
  notice disconnect|exit   send 01 FF FF or the exit-link frame now
  garbage N                write N stray bytes now
  fault FAULT               arm a fault (see above); clear faults
  unplug / plug            close the terminal (the link goes) / open a new one
  dump image PATH          the raw memory image
  dump file PATH           the memory's standards and records as a test data file
  status, help, quit
)";
}

ParseOutcome parseCommandLine(int argc, const char* const argv[], SimOptions& options, std::string& error) {
    // Defaults are set before the loop so any later option overrides them.
    options.linkPath = "/tmp/glosssim-tty";
    options.controlOnStdin = true;
    bool memoryChosen = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Only long options accept "--name=value"; "-h=x" stays whole and is reported as unknown.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Uses the inline value when there was one, otherwise consumes the next argument, so
        // "--seed 5" and "--seed=5" are the same.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
            hasValue = true;
            return true;
        };
        auto bad = [&](const std::string& what) {
            error = "bad value '" + std::string(value) + "' for " + std::string(arg) + ": " + what;
            return ParseOutcome::Error;
        };
        // --empty, --generate and --load are mutually exclusive; a second one is an error even
        // when it repeats the first.
        auto chooseMemory = [&](MemorySource source) {
            if (memoryChosen) {
                error = "choose one of --empty, --generate and --load";
                return false;
            }
            memoryChosen = true;
            options.memory = source;
            return true;
        };
        const bool flag = arg == "-h" || arg == "--help" || arg == "--empty" || arg == "--single-angle" ||
                          arg == "--pace" || arg == "--no-stdin";
        // Flags refuse an inline value rather than ignoring it, e.g. "--pace=1".
        if (flag && hasValue) {
            error = std::string(arg) + " takes no value";
            return ParseOutcome::Error;
        }
        if (arg == "-h" || arg == "--help")
            return ParseOutcome::Help;
        if (arg == "--empty") {
            if (!chooseMemory(MemorySource::Empty))
                return ParseOutcome::Error;
        } else if (arg == "--single-angle") {
            options.instrument.singleAngle = true;
        } else if (arg == "--pace") {
            // --pace is stored as an ordinary baud fault, so it stacks with any --fault settings
            // in the order given.
            FaultSetting pace;
            pace.baud = 9600;
            options.faults.push_back(pace);
        } else if (arg == "--no-stdin") {
            options.controlOnStdin = false;
        } else if (arg == "--version") {
            // The instrument's version, not the program's.
            if (!takeValue())
                return ParseOutcome::Error;
            if (value.empty())
                return bad("must not be empty");
            if (value.size() > kPayloadSize)
                return bad("at most 32 characters");
            // --version is checked and stored like --version-string: the last of the two wins.
            options.instrument.version = value;
        } else if (arg == "--link" || arg == "--control-socket" || arg == "--load" ||
                   arg == "--version-string" || arg == "--model") {
            if (!takeValue())
                return ParseOutcome::Error;
            if (value.empty())
                return bad("must not be empty");
            if (arg == "--link")
                options.linkPath = value;
            if (arg == "--control-socket")
                options.controlSocket = value;
            if (arg == "--load") {
                if (!chooseMemory(MemorySource::File))
                    return ParseOutcome::Error;
                options.loadFile = value;
            }
            if (arg == "--version-string" || arg == "--model") {
                if (value.size() > kPayloadSize)
                    return bad("at most 32 characters");
                (arg == "--model" ? options.instrument.model : options.instrument.version) = value;
                // TR-300 switches single-angle on; a later --model with another name does not
                // switch it off.
                if (arg == "--model" && value == "TR-300")
                    options.instrument.singleAngle = true;
            }
        } else if (arg == "--capacity") {
            if (!takeValue())
                return ParseOutcome::Error;
            // The pair is checked before chooseMemory, so a malformed value is reported as such
            // even when memory was already chosen.
            auto pair = parsePair(value, 0xFFFFFFFFu);
            if (!pair)
                return bad("expected N,M");
            options.instrument.capacity = {pair->first, pair->second};
            options.capacityGiven = true;
        } else if (arg == "--generate") {
            if (!takeValue())
                return ParseOutcome::Error;
            // Each count is capped at 65536 here; whether it fits the memory is checked after the
            // loop, once the layout is known.
            auto pair = parsePair(value, 65536);
            if (!pair)
                return bad("expected S,R (standards, records per standard)");
            if (!chooseMemory(MemorySource::Generated))
                return ParseOutcome::Error;
            options.generate.standards = pair->first;
            options.generate.recordsPerStandard = pair->second;
        } else if (arg == "--seed") {
            if (!takeValue())
                return ParseOutcome::Error;
            auto seed = parseUnsigned(value, ~std::uint64_t(0));
            if (!seed)
                return bad("expected a whole number");
            options.instrument.seed = *seed;
        } else if (arg == "--reading") {
            if (!takeValue())
                return ParseOutcome::Error;
            auto v = parseFloatList(value, 3);
            if (!v)
                return bad("expected three numbers A,B,C");
            // Each --reading adds one entry, so repeating it builds the cycle in command-line
            // order.
            options.instrument.readings.push_back(Reading{(*v)[0], (*v)[1], (*v)[2]});
        } else if (arg == "--random-readings" || arg == "--readings") {
            if (!takeValue())
                return ParseOutcome::Error;
            // --readings random:LO:HI is the same as --random-readings LO,HI.
            if (arg == "--readings") {
                if (!value.starts_with("random:"))
                    return bad("expected random:LO:HI");
                // After removing the prefix the colon form parses like the comma form, e.g.
                // "random:10:90" gives 10 and 90.
                value.remove_prefix(7);
            }
            auto v = parseFloatList(value, 2);
            // NaN bounds and reversed bounds fail; equal bounds are allowed and give a single
            // value.
            if (!v || std::isnan((*v)[0]) || std::isnan((*v)[1]) || (*v)[0] > (*v)[1])
                return bad("expected LO,HI with LO <= HI");
            options.instrument.randomRange = ReadingRange{(*v)[0], (*v)[1]};
        } else if (arg == "--calibration") {
            if (!takeValue())
                return ParseOutcome::Error;
            if (value != "ok" && value != "fail")
                return bad("expected ok or fail");
            // Any value other than "ok" or "fail" has already failed, so this stores true only for
            // "ok".
            options.instrument.calibrationSucceeds = value == "ok";
        } else if (arg == "--new-standard") {
            if (!takeValue())
                return ParseOutcome::Error;
            auto mode = parseNewStandardMode(value);
            if (!mode)
                return bad("expected auto, full, conflict, flash or success");
            options.instrument.newStandard = *mode;
        } else if (arg == "--probe-port") {
            if (!takeValue())
                return ParseOutcome::Error;
            auto port = parseUnsigned(value, 255);
            if (!port)
                return bad("expected 0-255");
            options.instrument.probePort = std::uint8_t(*port);
        } else if (arg == "--fault") {
            if (!takeValue())
                return ParseOutcome::Error;
            std::string why;
            // The fault parser's own reason becomes the message, prefixed with the value and
            // option name.
            auto setting = parseFault(value, why);
            if (!setting)
                return bad(why);
            options.faults.push_back(*setting);
        } else {
            // argv[i] is quoted whole, so an inline value also shows in the message.
            error = "unknown option '" + std::string(argv[i]) + "' (see --help)";
            return ParseOutcome::Error;
        }
    }
    // Fixed readings and a random range exclude each other, checked only after all options are
    // read, whatever their order.
    if (!options.instrument.readings.empty() && options.instrument.randomRange) {
        error = "choose --reading or --random-readings, not both";
        return ParseOutcome::Error;
    }
    // Copied after the loop so --seed and --single-angle reach generated memory wherever they
    // stand on the line.
    options.generate.seed = options.instrument.seed;
    options.generate.singleAngle = options.instrument.singleAngle;
    std::string why;
    // The layout comes from the final version and capacity, so a bad version string is reported
    // only here.
    auto geometry = simGeometry(options, why);
    if (!geometry) {
        error = why;
        return ParseOutcome::Error;
    }
    // Generated counts are compared with the layout's slots, not the capacity typed, so a request
    // the memory cannot hold fails before the simulator starts.
    if (options.memory == MemorySource::Generated &&
        (options.generate.standards > geometry->standardSlots ||
         options.generate.recordsPerStandard > geometry->recordSlots)) {
        error = "--generate asks for more than the memory holds (" + std::to_string(geometry->standardSlots) +
                " standards, " + std::to_string(geometry->recordSlots) + " records each)";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

}  // namespace gloss::sim
