#include "test_data_bridge.h"

#include "instrument.h"

namespace gloss::sim {

bool loadTestDataFile(const std::string& path, MemoryImage&, std::string& error) {
    error = "cannot load " + path + ": test data files are not supported by this build";
    return false;
}

bool saveTestDataFile(const std::string& path, const Instrument&, std::string& error) {
    error = "cannot write " + path + ": test data files are not supported by this build";
    return false;
}

}  // namespace gloss::sim
