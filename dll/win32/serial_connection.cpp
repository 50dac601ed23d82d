#include "dll/serial_connection.h"

#include <windows.h>

#include "protocol/debug_log.h"

namespace nivora {
namespace {

HANDLE manualEvent() {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

bool configure(HANDLE port) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb))
        return false;
    SetupComm(port, 4096, 4096);  // a hint only; drivers may keep their sizes
    // A read returns once the line has been quiet for a moment after some
    // bytes, or empty after 100 ms (so a stop is noticed even where cancelling
    // a read is slow); a write gives up after 2 s (a lost frame ends in the
    // answer time-out). The "return at the first byte" setting (interval and
    // multiplier MAXDWORD) is not used: Wine never completes such a read.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(port, &timeouts))
        return false;
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return true;
}

}  // namespace

// Created with the connection, closed by its destructor.
struct SerialConnection::Handles {
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE stopEvent = manualEvent();      // ends the reader's wait
    HANDLE finishedEvent = manualEvent();  // set by the reader as its last act
    HANDLE writeEvent = manualEvent();     // completion of a write (under portMutex_)
};

SerialConnection::SerialConnection(BytesHandler onBytes, HangUpHandler onHangUp)
    : onBytes_(std::move(onBytes)), onHangUp_(std::move(onHangUp)), handles_(std::make_unique<Handles>()) {}

SerialConnection::~SerialConnection() {
    close();
    if (reader_.joinable()) {
        if (onReaderThread())
            reader_.detach();  // never expected: owners destroy connections elsewhere
        else
            joinReader();
    }
    CloseHandle(handles_->stopEvent);
    CloseHandle(handles_->finishedEvent);
    CloseHandle(handles_->writeEvent);
}

bool SerialConnection::open(const std::string& name) {
    close();
    if (reader_.joinable() && !onReaderThread())
        joinReader();
    std::lock_guard lock(portMutex_);
    name_ = name;
    stopping_ = false;
    gatherer_.reset();
    const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
    const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        gloss::debugTrace("open %s failed: error %lu", path.c_str(), GetLastError());
        return false;
    }
    if (!configure(port)) {
        gloss::debugTrace("set-up of %s failed: error %lu", path.c_str(), GetLastError());
        CloseHandle(port);
        return false;
    }
    handles_->port = port;
    ResetEvent(handles_->stopEvent);
    ResetEvent(handles_->finishedEvent);
    open_ = true;
    reader_ = std::thread([this] { readLoop(); });
    readerId_ = reader_.get_id();
    return true;
}

void SerialConnection::write(const gloss::InstrumentFrame& frame) {
    std::lock_guard lock(portMutex_);
    if (!open_)
        return;
    OVERLAPPED overlapped{};
    overlapped.hEvent = handles_->writeEvent;
    ResetEvent(handles_->writeEvent);
    DWORD written = 0;
    if (!WriteFile(handles_->port, frame.bytes.data(), DWORD(frame.bytes.size()), &written, &overlapped) &&
        GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(handles_->port, &overlapped, &written, TRUE);
}

void SerialConnection::closePort() {
    if (handles_->port != INVALID_HANDLE_VALUE)
        CloseHandle(handles_->port);
    handles_->port = INVALID_HANDLE_VALUE;
    open_ = false;
}

// Waits for the reader to end while handling the messages sent to this
// thread: the reader may be waiting in SendMessage for this very thread.
void SerialConnection::joinReader() {
    SetEvent(handles_->stopEvent);
    for (;;) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &handles_->finishedEvent, INFINITE, QS_SENDMESSAGE,
                                                    MWMO_INPUTAVAILABLE);
        if (r != WAIT_OBJECT_0 + 1)
            break;  // finished (or the wait itself failed)
    }
    reader_.join();
    readerId_ = std::thread::id{};
}

void SerialConnection::close() {
    stopping_ = true;
    if (onReaderThread()) {
        // The reader is in our own call stack, not in a read: the port can go
        // now, and readLoop() ends as soon as the handler returns.
        std::lock_guard lock(portMutex_);
        closePort();
        return;
    }
    if (reader_.joinable())
        joinReader();
    std::lock_guard lock(portMutex_);
    closePort();
}

void SerialConnection::readLoop() {
    // The port handle changes only before this thread starts, after it has
    // been joined, or on this thread itself (a close from the frame handler).
    HANDLE port;
    {
        std::lock_guard lock(portMutex_);
        port = handles_->port;
    }
    const HANDLE readEvent = manualEvent();
    std::uint8_t buffer[256];
    bool failed = false;
    while (!stopping_) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = readEvent;
        ResetEvent(readEvent);
        DWORD n = 0;
        if (!ReadFile(port, buffer, sizeof buffer, &n, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                failed = true;
                break;
            }
            const HANDLE waits[2] = {readEvent, handles_->stopEvent};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIo(port);
                GetOverlappedResult(port, &overlapped, &n, TRUE);
                break;
            }
            if (!GetOverlappedResult(port, &overlapped, &n, FALSE)) {
                // Wine ends a read that timed out with an error, Windows
                // with success and fewer bytes: both mean "nothing yet".
                const DWORD error = GetLastError();
                if (error != ERROR_TIMEOUT && error != ERROR_SEM_TIMEOUT) {
                    failed = true;
                    break;
                }
                n = 0;
            }
        }
        if (n > 0 && !stopping_)
            onBytes_(*this, std::span<const std::uint8_t>(buffer, std::size_t(n)));
    }
    CloseHandle(readEvent);
    if (failed && !stopping_) {
        // The device went away under the read: the owner checks whether the
        // port is gone.
        gloss::debugTrace("port %s failed: error %lu", name_.c_str(), GetLastError());
        if (onHangUp_)
            onHangUp_(*this);
    }
    SetEvent(handles_->finishedEvent);
}

}  // namespace nivora
