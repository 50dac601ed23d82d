#pragma once
// The instrument a test data file was written with, from its header block:
// the command line converts without a meter, so the file's instrument counts
// as the linked one (the model decides the single-angle layouts).
#include <QString>
#include <string>

namespace lumetra {

struct FileInstrument {
    std::string version;
    std::string model;
};

// Empty strings when the file cannot be read or is shorter than its header.
FileInstrument instrumentOfFile(const QString& path);

}  // namespace lumetra
