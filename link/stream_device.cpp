/*
 * Wraps an already connected file descriptor as an unbuffered QIODevice, so the link can use a
 * stream like a serial port. A read notifier emits readyRead when bytes wait, and it checks a
 * readable descriptor with nothing waiting for hang-up. End of stream, hard read or write errors
 * and hang-up all go through fail(), which emits failed() at most once. The device owns the
 * descriptor and closes it in close() and in the destructor.
 */
#include "link/stream_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace lumetra {

StreamDevice::StreamDevice(int fd, QObject* parent) : QIODevice(parent), fd_(fd) {
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (bytesAvailable() > 0) {
            emit readyRead();
            return;
        }
        // Readable with nothing to read: the other end hung up, or spurious.
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)))
            fail();
    });
}

StreamDevice::~StreamDevice() {
    close();
}

void StreamDevice::close() {
    // The notifier goes first, so it never watches a descriptor that has already been closed.
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    QIODevice::close();
}

void StreamDevice::fail() {
    if (notifier_)
        notifier_->setEnabled(false);
    // The notifier is disabled on every call, but the signal goes out only the first time.
    if (failed_)
        return;
    failed_ = true;
    emit failed();
}

qint64 StreamDevice::bytesAvailable() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0)
        return 0;
    return qint64(n);
}

bool StreamDevice::waitForReadyRead(int msecs) {
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, msecs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & POLLIN) && bytesAvailable() > 0;
}

qint64 StreamDevice::readData(char* data, qint64 maxSize) {
    if (fd_ < 0)
        return -1;
    // A read of 0 means end of stream and fails the device; EAGAIN or EINTR returns 0, meaning
    // nothing was read this time.
    const ssize_t n = ::read(fd_, data, std::size_t(maxSize));
    if (n > 0)
        return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    fail();
    return -1;
}

qint64 StreamDevice::writeData(const char* data, qint64 size) {
    if (fd_ < 0)
        return -1;
    qint64 done = 0;
    // write may take only part of the buffer, so the loop continues until every byte is written.
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, std::size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A full socket buffer: 38-byte frames wait a moment, never long.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0)
                continue;
        }
        fail();
        // The count already written is returned when there is one, else -1.
        return done > 0 ? done : -1;
    }
    return done;
}

}  // namespace lumetra
