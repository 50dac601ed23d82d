#pragma once
// A connected stream descriptor (a paired meter's RFCOMM socket, or what a
// test puts in its place) as an unbuffered sequential QIODevice, so the link
// reads it as it reads a serial port. It owns the descriptor and closes it.
#include <QIODevice>
#include <QSocketNotifier>

#include <memory>

namespace lumetra {

class StreamDevice : public QIODevice {
    Q_OBJECT
public:
    explicit StreamDevice(int fd, QObject* parent = nullptr);  // opens ReadWrite at once
    ~StreamDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;
    void close() override;
    int descriptor() const { return fd_; }

signals:
    // The other end has gone (hang-up, read or write error); emitted once.
    void failed();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void fail();

    int fd_;
    bool failed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace lumetra
