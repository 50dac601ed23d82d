#pragma once
// The instrument's end of the serial line: a pseudo-terminal in raw mode. The
// simulator keeps the master side; hosts open the terminal side by its path
// (or by the symbolic link TerminalLink makes). Only moves bytes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sim/faults.h"

namespace gloss::sim {

class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    bool open(std::string& error);
    void close();  // the host's side then reads end-of-file or fails
    bool isOpen() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Waits for what the host writes; -1 when the terminal failed, 0 when interrupted.
    long readSome(std::uint8_t* buffer, std::size_t size);
    // Ends a readSome() or a write waiting on another thread; the bytes read
    // then mean nothing and the reader checks why it was woken.
    void wakeReader();

    // Writes one delivery as `shape` says: in pieces (each written once the
    // host has taken the previous one), paced at a baud rate. `sleep` waits
    // and returns false when the simulator is stopping. Records the size of
    // every write. False when the terminal failed.
    using Sleeper = std::function<bool(std::chrono::microseconds)>;
    bool deliver(std::span<const std::uint8_t> bytes, const DeliveryShape& shape, const Sleeper& sleep);

    // Sizes of the writes of the last delivery (for tests of pieces and glue).
    const std::vector<std::size_t>& lastWrites() const { return lastWrites_; }
    // Bytes written to the terminal and not yet read by the host.
    int pendingForHost() const;

private:
    bool writeAll(const std::uint8_t* data, std::size_t size);
    bool writePiece(std::span<const std::uint8_t> piece, std::uint32_t baud, const Sleeper& sleep);
    void waitUntilTaken(const Sleeper& sleep);

    int master_ = -1;
    int slave_ = -1;  // held open so the master never sees a hang-up between host sessions
    std::string slavePath_;
    std::vector<std::size_t> lastWrites_;
};

// A symbolic link to the terminal under a stable name. Replaces an existing
// symbolic link atomically, refuses to replace anything else, and on removal
// deletes the link only while it still points to our terminal.
class TerminalLink {
public:
    ~TerminalLink() { remove(); }
    bool create(const std::string& linkPath, const std::string& target, std::string& error);
    void remove();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string target_;
};

}  // namespace gloss::sim
