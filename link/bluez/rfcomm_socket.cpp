/*
 * Opens a stream to a meter's RFCOMM channel without blocking the caller for longer than a
 * time-out. connectRfcomm checks the address and channel, starts a non-blocking connect, then
 * polls the socket for writability alongside an optional cancel descriptor. ConnectCancel supplies
 * that descriptor as an eventfd that another thread makes readable with raise(); nothing here
 * reads the counter back, so once raised it stays readable.
 */
#include "link/bluez/rfcomm_socket.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

namespace gloss::bluetooth {

bool isBluetoothAddress(const std::string& text) {
    if (text.size() != 17)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In "00:11:22:33:44:55" the positions where i % 3 == 2 (2, 5, 8, 11, 14) must be colons
        // and the other twelve characters hex digits.
        const bool colon = i % 3 == 2;
        if (colon ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// If the eventfd cannot be made, fd_ is -1: raise() then does nothing, and poll skips the
// descriptor passed as cancelFd.
ConnectCancel::ConnectCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConnectCancel::~ConnectCancel() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ConnectCancel::raise() {
    const std::uint64_t one = 1;
    if (fd_ >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }
}

int connectRfcomm(const std::string& address, int channel, int timeoutMs, int cancelFd) {
    // RFCOMM channels run from 1 to 30; anything outside that range fails with EINVAL before a
    // socket is made.
    if (!isBluetoothAddress(address) || channel < 1 || channel > 30) {
        errno = EINVAL;
        return -1;
    }
    sockaddr_rc remote{};
    remote.rc_family = AF_BLUETOOTH;
    remote.rc_channel = std::uint8_t(channel);
    str2ba(address.c_str(), &remote.rc_bdaddr);

    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0)
        return -1;
    const auto fail = [fd](int error) {
        ::close(fd);
        errno = error;
        return -1;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return fd;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return fail(errno);
    pollfd p[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};  // a negative descriptor is skipped
    int ready;
    do {
        ready = ::poll(p, 2, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return fail(ETIMEDOUT);
    if (ready < 0)
        return fail(errno);
    // Cancellation is checked before the socket's result, so a raised flag wins even when the
    // connect finished at the same moment.
    if (p[1].revents != 0)
        return fail(ECANCELED);  // closing the socket ends the page
    // POLLOUT only says the attempt has ended; SO_ERROR says whether it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return fail(errno);
    if (error != 0)
        return fail(error);
    return fd;
}

}  // namespace gloss::bluetooth
