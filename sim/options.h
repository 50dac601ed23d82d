#pragma once
// Everything a simulator run is set up with, and the command line that fills it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"
#include "sim/instrument.h"
#include "sim/memory_image.h"

namespace gloss::sim {

enum class MemorySource { Empty, Generated, File, Image };

struct SimOptions {
    InstrumentConfig instrument;
    bool capacityGiven = false;  // otherwise the generation's own sizes are answered
    MemorySource memory = MemorySource::Empty;
    GeneratedContents generate;  // for MemorySource::Generated (its seed is the run's seed)
    std::string loadFile;        // for MemorySource::File
    // For MemorySource::Image: the whole memory, byte for byte.
    std::vector<std::uint8_t> image;
    std::string linkPath;         // symbolic link to the terminal; empty: none
    std::string controlSocket;    // Unix socket for control commands; empty: none
    bool controlOnStdin = false;  // read control commands from standard input, answer on standard output
    std::vector<FaultSetting> faults;
};

// The capacity the instrument answers: the given one, else its generation's sizes.
Capacity effectiveCapacity(const SimOptions& options);
// The memory layout of the run; nullopt with `error` set when it cannot be laid out.
std::optional<Geometry> simGeometry(const SimOptions& options, std::string& error);

enum class ParseOutcome { Run, Help, Error };
// Parses glosssim's command line (argv[0] is skipped). The program's defaults
// (link path /tmp/glosssim-tty, commands on standard input) are set here.
ParseOutcome parseCommandLine(int argc, const char* const argv[], SimOptions& options, std::string& error);
std::string helpText();
std::optional<NewStandardMode> parseNewStandardMode(std::string_view text);

}  // namespace gloss::sim
