#pragma once
// One serial connection at 9,600 baud, 8 data bits, no parity, 1 stop bit,
// with its own reader thread that hands every received piece of bytes to the
// owner, while writes go out from other threads.
//
// Linux (linux/serial_connection.cpp): ports are opened through
// libserialport; names it cannot describe (pseudo-terminals such as the
// simulator's) are opened as plain terminals; a Bluetooth address
// ("00:11:22:33:44:55") is a paired meter, reached over a stream socket
// (see connectPairedMeter in port_finder.h). Windows
// (win32/serial_connection.cpp): "COMn" or "\\.\COMn" with overlapped I/O.
//
// Closing: close() from any other thread stops and joins the reader. On
// Windows it handles the messages sent to the calling thread while it waits,
// because the reader may be inside SendMessage to that very thread (the host
// window's) and cannot end before the window procedure has run. close() from
// the reader thread itself (the instrument ended the link while its frame was
// being handled) closes the port at once and lets the thread end when the
// handler returns; the thread is joined by the destructor, which must then run
// on another thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "protocol/frame.h"
#include "protocol/frame_gatherer.h"

namespace nivora {

class SerialConnection {
public:
    using BytesHandler = std::function<void(SerialConnection&, std::span<const std::uint8_t>)>;
    using HangUpHandler = std::function<void(SerialConnection&)>;

    // onHangUp runs on the reader thread when the device went away under it.
    SerialConnection(BytesHandler onBytes, HangUpHandler onHangUp);
    ~SerialConnection();
    SerialConnection(const SerialConnection&) = delete;
    SerialConnection& operator=(const SerialConnection&) = delete;

    // Opens the port and starts the reader; an open connection is closed first.
    bool open(const std::string& name);
    bool isOpen() const { return open_.load(); }
    // The other end went away while open (a socket's end of stream, a hang-up).
    bool hungUp() const { return hungUp_.load(); }
    const std::string& name() const { return name_; }
    // One write of the whole frame; failures are not reported (a lost frame
    // ends in the answer time-out).
    void write(const gloss::InstrumentFrame& frame);
    void close();
    // Marks the connection as going away: a reader waiting for its host to
    // handle a message stops waiting. close() implies it.
    void requestStop() { stopping_ = true; }
    const std::atomic<bool>& stopping() const { return stopping_; }
    bool onReaderThread() const { return std::this_thread::get_id() == readerId_.load(); }

    // Used only on the reader thread: the bytes of the frame being gathered.
    gloss::FrameGatherer& gatherer() { return gatherer_; }

private:
    struct Handles;  // the platform's port and wake-up handles
    void readLoop();
    void closePort();
    void joinReader();  // tells the reader to stop and waits for it

    BytesHandler onBytes_;
    HangUpHandler onHangUp_;
    std::string name_;
    std::mutex portMutex_;  // guards the handles against write/close races
    std::unique_ptr<Handles> handles_;
    std::atomic<bool> open_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hungUp_{false};
    std::thread reader_;
    std::atomic<std::thread::id> readerId_{};
    gloss::FrameGatherer gatherer_;
};

}  // namespace nivora
