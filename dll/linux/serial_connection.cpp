/*
 * Opens the instrument's port at 9600 baud, 8 data bits, no parity, one stop bit and no flow
 * control, and hands each block it reads to the bytes handler on a reader thread of its own. A
 * Bluetooth address becomes a socket from connectPairedMeter, a port libserialport knows is opened
 * through it, and any other name is opened as a raw terminal. close() sets stopping_, writes the
 * eventfd the reader polls beside the port, joins the reader and only then closes the port, while
 * portMutex_ keeps writes and closes from overlapping.
 */
#include "dll/serial_connection.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "dll/port_finder.h"
#include "link/bluez/rfcomm_socket.h"
#include "protocol/debug_log.h"

namespace nivora {
namespace {

bool configureWithLibserialport(sp_port* port) {
    return sp_set_baudrate(port, 9600) == SP_OK && sp_set_bits(port, 8) == SP_OK &&
           sp_set_parity(port, SP_PARITY_NONE) == SP_OK && sp_set_stopbits(port, 1) == SP_OK &&
           sp_set_flowcontrol(port, SP_FLOWCONTROL_NONE) == SP_OK;
}

// Pseudo-terminals have no device details for libserialport to find; they are
// set up as raw terminals with the same line settings.
int openPlainTerminal(const std::string& name) {
    // Non-blocking, so a read after poll() never stalls the reader; O_NOCTTY keeps the terminal
    // from becoming the process's controlling terminal.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    // Clears parity, the second stop bit, the character size and hardware flow control, then sets
    // 8 bits, ignores the modem lines and enables the receiver.
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// For a libserialport port, fd belongs to port and goes away in sp_close; only descriptors with
// ownFd set are closed directly.
struct SerialConnection::Handles {
    sp_port* port = nullptr;
    int fd = -1;          // the port's descriptor (libserialport's or our own)
    bool ownFd = false;   // opened without libserialport
    int wakeFd = -1;      // eventfd that ends the reader's wait
    bool stream = false;  // a socket: a read of nothing is its end
};

SerialConnection::SerialConnection(BytesHandler onBytes, HangUpHandler onHangUp)
    : onBytes_(std::move(onBytes)), onHangUp_(std::move(onHangUp)), handles_(std::make_unique<Handles>()) {}

SerialConnection::~SerialConnection() {
    close();
    if (reader_.joinable()) {
        if (onReaderThread())
            reader_.detach();  // never expected: owners destroy connections elsewhere
        else
            reader_.join();
    }
}

bool SerialConnection::open(const std::string& name) {
    close();
    // Waits for a reader that closed the port from its own handler and may still be unwinding; a
    // thread never joins itself.
    if (reader_.joinable() && !onReaderThread())
        reader_.join();
    std::lock_guard lock(portMutex_);
    name_ = name;
    stopping_ = false;
    hungUp_ = false;
    gatherer_.reset();
    handles_->stream = false;
    sp_port* port = nullptr;
    if (gloss::bluetooth::isBluetoothAddress(name)) {
        handles_->fd = connectPairedMeter(name);
        if (handles_->fd < 0) {
            gloss::debugTrace("cannot reach %s: errno %d", name.c_str(), errno);
            return false;
        }
        handles_->ownFd = true;
        handles_->stream = true;
    } else if (sp_get_port_by_name(name.c_str(), &port) == SP_OK) {
        if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK || !configureWithLibserialport(port)) {
            gloss::debugTrace("open %s failed: %s", name.c_str(), sp_last_error_message());
            sp_close(port);
            sp_free_port(port);
            return false;
        }
        int handle = -1;
        sp_get_port_handle(port, &handle);
        handles_->port = port;
        handles_->fd = handle;
        handles_->ownFd = false;
    } else {
        handles_->fd = openPlainTerminal(name);
        if (handles_->fd < 0) {
            gloss::debugTrace("open %s failed: errno %d", name.c_str(), errno);
            return false;
        }
        handles_->ownFd = true;
    }
    handles_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    open_ = true;
    // The reader's first step takes portMutex_, which open() holds until it returns, so the reader
    // sees the finished handles and readerId_ before it reads anything.
    reader_ = std::thread([this] { readLoop(); });
    readerId_ = reader_.get_id();
    return true;
}

void SerialConnection::write(const gloss::InstrumentFrame& frame) {
    std::lock_guard lock(portMutex_);
    if (!open_)
        return;
    if (handles_->port) {
        sp_blocking_write(handles_->port, frame.bytes.data(), frame.bytes.size(), 1000);
        return;
    }
    std::size_t done = 0;
    while (done < frame.bytes.size()) {
        const ssize_t n = ::write(handles_->fd, frame.bytes.data() + done, frame.bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // A full output buffer waits up to 1000 ms for room; a timeout or any other error
            // drops the rest of the frame without a report.
            pollfd p{handles_->fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return;
        } else {
            return;
        }
    }
}

void SerialConnection::closePort() {
    if (handles_->port) {
        sp_close(handles_->port);
        sp_free_port(handles_->port);
        handles_->port = nullptr;
    } else if (handles_->ownFd && handles_->fd >= 0) {
        ::close(handles_->fd);
    }
    handles_->fd = -1;
    handles_->ownFd = false;
    if (handles_->wakeFd >= 0)
        ::close(handles_->wakeFd);
    handles_->wakeFd = -1;
    open_ = false;
}

void SerialConnection::close() {
    // Set before waking the reader so it leaves its loop even if data is ready at the same time.
    stopping_ = true;
    if (onReaderThread()) {
        // The reader is in our own call stack, not in poll(): the port can go
        // now, and readLoop() ends as soon as the handler returns.
        std::lock_guard lock(portMutex_);
        closePort();
        return;
    }
    joinReader();
    std::lock_guard lock(portMutex_);
    closePort();
}

void SerialConnection::joinReader() {
    {
        std::lock_guard lock(portMutex_);
        if (handles_->wakeFd >= 0) {
            // Any nonzero count makes the eventfd readable and ends the reader's poll.
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(handles_->wakeFd, &one, sizeof one);
        }
    }
    // Joined outside the lock because the reader takes portMutex_ when it starts; holding it here
    // could keep that reader from ever reaching poll().
    if (reader_.joinable())
        reader_.join();
    readerId_ = std::thread::id{};
}

void SerialConnection::readLoop() {
    // The handles change only before this thread starts, after it has been
    // joined, or on this thread itself (a close from the frame handler).
    int fd, wake;
    sp_port* port;
    bool stream;
    {
        std::lock_guard lock(portMutex_);
        fd = handles_->fd;
        wake = handles_->wakeFd;
        port = handles_->port;
        stream = handles_->stream;
    }
    std::uint8_t buffer[256];
    while (!stopping_) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The wake is checked before data, so a pending close is not delayed behind input.
        if (stopping_ || (fds[1].revents & POLLIN))
            break;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = port ? ssize_t(sp_nonblocking_read(port, buffer, sizeof buffer))
                                   : ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                // The handler runs on this thread with no lock held and may call close();
                // stopping_ then ends the loop at its next check.
                onBytes_(*this, std::span<const std::uint8_t>(buffer, std::size_t(n)));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
        }
        // Reached after a read of 0 or a failed read, or when poll reported no input: on a socket,
        // readable with nothing read is the end of the stream, while a terminal needs a hang-up or
        // error flag.
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) || (stream && (fds[0].revents & POLLIN))) {
            // The device went away (or the simulator closed its side): nothing
            // more will arrive. The owner checks whether the port is gone.
            gloss::debugTrace("port %s hung up", name_.c_str());
            hungUp_ = true;
            // No hang-up is reported for a close already under way.
            if (onHangUp_ && !stopping_)
                onHangUp_(*this);
            break;
        }
    }
}

}  // namespace nivora
