#pragma once
// Tells when serial devices come and go (a USB cable plugged in or pulled).
// It only notices; InstrumentLink decides what an event means for the link.
// Runs on the thread that creates it, through that thread's event loop.
#include <QObject>

#include <memory>

namespace lumetra {

class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;

    // False where the platform gives no device events (no udev, no permission);
    // the link then still notices a pulled cable through its port's errors.
    bool isActive() const;

signals:
    void deviceArrived();
    void deviceRemoved();

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace lumetra
