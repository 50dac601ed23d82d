#pragma once
// A stream to a paired meter's Serial Port Profile over an RFCOMM socket: no
// root and no `rfcomm bind`, only the pairing. The meter's serial module serves
// the profile on RFCOMM channel 1, as Bluetooth serial modules do; a meter on
// another channel can still be bound to /dev/rfcommN by hand.
#include <string>

namespace gloss::bluetooth {

inline constexpr int kSerialPortChannel = 1;
// Long enough for a page to a meter that is on and in reach (1-3 s), short
// enough that a switched-off meter does not hold the search for long.
inline constexpr int kConnectTimeoutMs = 6000;

// A connected, non-blocking descriptor (close-on-exec) for the meter at
// address ("00:11:22:33:44:55"), or -1 with errno set (EINVAL for an address
// that is none, ETIMEDOUT when the meter does not answer in time, ECANCELED
// when cancelFd became readable first: the page to the meter ends with it).
int connectRfcomm(const std::string& address, int channel = kSerialPortChannel,
                  int timeoutMs = kConnectTimeoutMs, int cancelFd = -1);

// A flag another thread can wait on with poll(): what gives up a pending
// connectRfcomm. Raised once, it stays raised.
class ConnectCancel {
public:
    ConnectCancel();
    ~ConnectCancel();
    ConnectCancel(const ConnectCancel&) = delete;
    ConnectCancel& operator=(const ConnectCancel&) = delete;
    void raise();
    int fd() const { return fd_; }  // readable once raised; -1 when none could be made

private:
    int fd_;
};

// Whether text is a Bluetooth device address in the usual form.
bool isBluetoothAddress(const std::string& text);

}  // namespace gloss::bluetooth
