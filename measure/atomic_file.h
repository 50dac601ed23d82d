#pragma once
// Whole-file reads and writes for the program's own files. A write goes to a
// temporary file beside the target and is renamed over it only once it is
// complete and flushed, so a failed or interrupted save leaves the previous
// file as it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gloss {

// True when the file at path now holds exactly bytes. A file that is
// replaced keeps its permission bits; a new one gets 0666 less the umask.
bool replaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The same for a writer that opens the file itself (a library that writes to
// a path): write(temp) fills a new file beside the target, which then
// replaces the target. False, with the target as it was, when write fails.
bool replaceFileAtomicallyBy(const std::string& path,
                             const std::function<bool(const std::string& temp)>& write);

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
