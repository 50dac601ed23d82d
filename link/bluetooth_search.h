#pragma once
// The Bluetooth dialog's work without holding up the window: asking BlueZ for
// the paired meters and connecting to a meter (up to 6 s for one that is off)
// run on threads of their own; probing what answered and making it the link
// stay on the link's thread. Cancelling, or destroying the search, gives up at
// once: a pending connect is told to stop, and a stream it still opens is
// closed, never linked.
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "link/background_call.h"
#include "link/bluez/paired_meters.h"

namespace gloss::bluetooth {
class ConnectCancel;
}

namespace lumetra {

class InstrumentLink;

class BluetoothSearch : public QObject {
    Q_OBJECT
public:
    explicit BluetoothSearch(InstrumentLink& link, QObject* parent = nullptr);
    ~BluetoothSearch() override;

    // Asks the link's finder for the paired meters; metersFound() follows.
    void findMeters();
    // Tries the meters, then the ports, in turn until one becomes a Bluetooth
    // link: trying() before each, finished() at the end. Nothing is tried
    // while a port is open.
    void start(std::vector<gloss::bluetooth::PairedMeter> meters, QStringList ports);
    // Gives up both; no signal follows.
    void cancel();
    bool isFinding() const { return finding_; }
    bool isSearching() const { return searching_; }

signals:
    void metersFound(const gloss::bluetooth::PairedMeters& meters);
    void trying(const QString& name);
    void finished(bool linked);

private:
    void tryNext();
    void tryPort(const QString& port);
    void connected(int fd);
    void finish(bool linked);

    InstrumentLink& link_;
    std::vector<gloss::bluetooth::PairedMeter> meters_;
    QStringList ports_;
    std::optional<gloss::bluetooth::PairedMeter> meter_;  // the one being connected
    std::shared_ptr<gloss::bluetooth::ConnectCancel> stop_;
    BackgroundCall finder_;
    BackgroundCall connector_;
    bool finding_ = false;
    bool searching_ = false;
    unsigned run_ = 0;  // tells a queued step of an earlier search apart
};

}  // namespace lumetra
