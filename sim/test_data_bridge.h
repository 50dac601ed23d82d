#pragma once
// The simulator's memory to and from a test data file, through the suite's
// own file reader and writer.
#include <string>

#include "sim/memory_image.h"

namespace gloss::sim {

class Instrument;

// Fills `memory` (already cleared, in its layout) with the file's standards and records.
bool loadTestDataFile(const std::string& path, MemoryImage& memory, std::string& error);
// Writes the standards and records of the instrument's memory as a test data file.
bool saveTestDataFile(const std::string& path, const Instrument& instrument, std::string& error);

}  // namespace gloss::sim
