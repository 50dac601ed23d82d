#pragma once
// Whole-file reads and writes for the program's own files. A write goes to a
// temporary file beside the target and is renamed over it only once it is
// complete and flushed, so a failed or interrupted save leaves the previous
// file as it was.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gloss {

// True when the file at path now holds exactly bytes. A file that is
// replaced keeps its permission bits; a new one gets 0666 less the umask.
bool replaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole file, or nothing when it cannot be opened, read, or is larger
// than maxBytes. Anything but a regular file (a FIFO, a device, a folder) is
// refused as CannotOpen before a byte is read, without waiting.
enum class ReadFileError { CannotOpen, TooLarge };
struct ReadFileResult {
    std::vector<std::uint8_t> bytes;
    std::optional<ReadFileError> error;
};
ReadFileResult readWholeFile(const std::string& path, std::size_t maxBytes);

}  // namespace gloss
