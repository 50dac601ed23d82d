#pragma once
// One serial connection (Windows) at 9,600 baud, 8 data bits, no parity, 1
// stop bit, on \\.\COMn with overlapped I/O: its own reader thread waits for
// input and hands every received piece of bytes to the owner, while writes go
// out from other threads at the same time.
//
// Closing: close() from any other thread stops and joins the reader. While it
// waits it handles messages sent to the calling thread, because the reader
// may be inside SendMessage to that very thread (the host window's) and
// cannot end before the window procedure has run. close() from the reader
// thread itself (the instrument ended the link while its frame was being
// handled) closes the port at once and lets the thread end when the handler
// returns; the thread is joined by the destructor, which must then run on
// another thread.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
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

    // onHangUp runs on the reader thread when the port failed under it (the
    // device went away).
    SerialConnection(BytesHandler onBytes, HangUpHandler onHangUp);
    ~SerialConnection();
    SerialConnection(const SerialConnection&) = delete;
    SerialConnection& operator=(const SerialConnection&) = delete;

    // Opens "COMn" (or "\\.\COMn") and starts the reader; an open connection
    // is closed first.
    bool open(const std::string& name);
    bool isOpen() const { return open_.load(); }
    const std::string& name() const { return name_; }
    // One write of the whole frame; failures are not reported (a lost frame
    // ends in the answer time-out).
    void write(const gloss::InstrumentFrame& frame);
    void close();
    void requestStop() { stopping_ = true; }
    const std::atomic<bool>& stopping() const { return stopping_; }
    bool onReaderThread() const { return std::this_thread::get_id() == readerId_.load(); }

    gloss::FrameGatherer& gatherer() { return gatherer_; }

private:
    void readLoop();
    void closePort();
    void joinReader();

    BytesHandler onBytes_;
    HangUpHandler onHangUp_;
    std::string name_;
    std::mutex portMutex_;  // guards the handles below against write/close races
    HANDLE port_ = INVALID_HANDLE_VALUE;
    // Created with the object, closed by its destructor.
    HANDLE stopEvent_ = nullptr;      // ends the reader's wait
    HANDLE finishedEvent_ = nullptr;  // set by the reader as its last act
    HANDLE writeEvent_ = nullptr;     // completion of a write (under portMutex_)
    std::atomic<bool> open_{false};
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::atomic<std::thread::id> readerId_{};
    gloss::FrameGatherer gatherer_;
};

}  // namespace nivora
