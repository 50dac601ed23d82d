/*
 * Does the dialog's two steps on the owner's thread. findMeters() runs the link's paired-meter
 * finder in a BackgroundCall, and start() works through the meters and then the ports one at a
 * time via tryNext(); each attempt ends in finish() or another tryNext(). A meter connect runs on
 * its own thread with a shared ConnectCancel, and the stream it returns comes back through
 * connected(). run_ goes up on each start() and cancel(), so queued port steps from an earlier
 * search do nothing.
 */
#include "link/bluetooth_search.h"

#include <unistd.h>

#include <utility>

#include "link/bluez/rfcomm_socket.h"
#include "link/instrument_link.h"

namespace lumetra {

namespace {

void closeStream(int& fd) {
    // fd is set to -1 so a second call does nothing; this function is also the disposer for a
    // connect result that nobody takes.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

BluetoothSearch::BluetoothSearch(InstrumentLink& link, QObject* parent) : QObject(parent), link_(link) {}

BluetoothSearch::~BluetoothSearch() {
    cancel();
}

void BluetoothSearch::findMeters() {
    finding_ = true;
    auto finder = link_.pairedMeterFinder();
    finder_ = BackgroundCall::start<gloss::bluetooth::PairedMeters>(
        this, [finder] { return finder ? finder() : gloss::bluetooth::PairedMeters{}; },
        [this](gloss::bluetooth::PairedMeters meters) {
            finding_ = false;
            emit metersFound(meters);
        });
}

void BluetoothSearch::start(std::vector<gloss::bluetooth::PairedMeter> meters, QStringList ports) {
    // A connect still pending from an earlier search is given up, and any stream it still opens
    // goes to closeStream.
    connector_.abandon();
    meters_ = std::move(meters);
    ports_ = std::move(ports);
    searching_ = true;
    ++run_;
    tryNext();
}

void BluetoothSearch::cancel() {
    finding_ = false;
    searching_ = false;
    ++run_;
    finder_.abandon();
    connector_.abandon();
    // stop_ is the same object the connect thread captured, so raising it reaches a connect that
    // is still running.
    if (stop_)
        stop_->raise();
    stop_.reset();
    meter_.reset();
}

void BluetoothSearch::tryNext() {
    if (!searching_)
        return;
    // Once any port is open, the search ends unlinked instead of trying another candidate.
    if (link_.isPortOpen()) {
        finish(false);
        return;
    }
    if (!meters_.empty()) {
        meter_ = meters_.front();
        meters_.erase(meters_.begin());
        emit trying(QString::fromStdString(meter_->name));
        stop_ = std::make_shared<gloss::bluetooth::ConnectCancel>();
        connector_ = BackgroundCall::start<int>(
            this,
            [connect = link_.meterConnector(), address = meter_->address, stop = stop_] {
                // With no connector from the link the attempt yields -1, which connected() hands
                // to adoptPairedMeter like any other result.
                return connect ? connect(address, stop->fd()) : -1;
            },
            [this](int fd) { connected(fd); }, closeStream);
        return;
    }
    if (!ports_.isEmpty()) {
        const QString port = ports_.takeFirst();
        emit trying(port);
        // Opened and probed on the next turn of the event loop, once the
        // dialog has shown which port it is.
        QMetaObject::invokeMethod(
            this,
            [this, port, run = run_] {
                // A step queued before a later start() or cancel() sees a different run_ and does
                // nothing.
                if (run == run_)
                    tryPort(port);
            },
            Qt::QueuedConnection);
        return;
    }
    finish(false);
}

void BluetoothSearch::tryPort(const QString& port) {
    if (link_.connectBluetooth(QStringList{port}) == 1)
        finish(true);
    else
        tryNext();
}

void BluetoothSearch::connected(int fd) {
    stop_.reset();
    const auto meter = std::exchange(meter_, std::nullopt);
    // A stream that arrives after finish() cleared searching_, or with no meter being connected,
    // is closed instead of linked.
    if (!searching_ || !meter) {
        closeStream(fd);
        return;
    }
    // Only a return of 1 counts as linked; anything else moves on to the next candidate.
    if (link_.adoptPairedMeter(*meter, fd) == 1)
        finish(true);
    else
        tryNext();
}

void BluetoothSearch::finish(bool linked) {
    searching_ = false;
    meters_.clear();
    ports_.clear();
    emit finished(linked);
}

}  // namespace lumetra
