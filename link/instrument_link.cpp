#include "link/instrument_link.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <poll.h>

#include <ctime>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <deque>
#include <functional>
#include <vector>

#include "link/bluez/rfcomm_socket.h"
#include "link/device_monitor.h"
#include "link/stream_device.h"
#include "link/timed_blocking_reads.h"
#include "protocol/debug_log.h"

namespace lumetra {

namespace {

constexpr int kArrivalSettleMs = 100;  // several arrivals in a row give one check
constexpr int kRemovalSettleMs = 1;
constexpr int kProbeWaitMs = 200;
// While a memory read runs over a link that answers within half a
// millisecond (a meter on a fast line, the simulator), the port's handler
// waits for the next answers itself, as a reader thread would, for at most
// 5 ms before the event loop has its turn: a pass of the loop for each answer
// cost about 3 of an exchange's 20 µs. A meter at 9,600 baud takes tens of
// milliseconds per answer and never waits there.
//
// The answers of a burst are waited for with blocking reads that the
// terminal's read timer bounds (timed_blocking_reads.h), as long as neither
// the answer time-out nor the silence can fall within one such wait: a meter
// that falls silent in the middle of a burst then holds the loop for at most
// that wait, once.
constexpr std::chrono::microseconds kQuickAnswer{500};
constexpr std::chrono::milliseconds kQuickBurst{5};
constexpr int kBlockingWaitTenths = 1;  // the terminal timer's unit is a tenth of a second
constexpr std::chrono::milliseconds kBlockingWait{100 * kBlockingWaitTenths};
using SteadyClock = std::chrono::steady_clock;

// Errors after which the port is gone for good (cable pulled, device closed
// under us). Time-outs of blocking calls and configuration refusals are not.
bool portFailed(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::PermissionError:
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
        case QSerialPort::UnknownError:
            return true;
        default:
            return false;
    }
}

std::span<const std::uint8_t> asBytes(const char* data, qint64 n) {
    return {reinterpret_cast<const std::uint8_t*>(data), std::size_t(n)};
}

}  // namespace

struct InstrumentLink::Impl final : gloss::LinkTransport, gloss::LinkListener {
    Impl(InstrumentLink& owner, gloss::LinkPolicy policy);

    InstrumentLink& q;
    gloss::LinkCore core;
    std::unique_ptr<QIODevice> port;  // a QSerialPort or a StreamDevice; null while none is open
    std::vector<std::unique_ptr<QIODevice>> retired;  // closed while in one of their signals
    QString currentPort;                              // a port's path, or a paired meter's address
    bool portIsNode = true;    // the port is a device node that vanishes when it is unplugged
    QString lastSerialPort;    // the serial port last opened: what the settings keep
    bool portChanged = false;  // a serial port was opened during this run
    LinkPortSettings settings;
    QString chosenPort;  // set by the connect dialog; skips discovery
    std::function<QString()> deviceFinder = findDevicePort;
    std::function<gloss::bluetooth::PairedMeters()> meterFinder = [] {
        return gloss::bluetooth::findPairedMeters();
    };
    MeterConnector meterConnector = [](const std::string& address, int cancelFd) {
        return gloss::bluetooth::connectRfcomm(address, gloss::bluetooth::kSerialPortChannel,
                                               gloss::bluetooth::kConnectTimeoutMs, cancelFd);
    };
    DeviceMonitor* monitor = nullptr;
    QTimer answerTimer;  // the answer time-out
    int answerTimeoutMs = kDefaultAnswerTimeoutMs;
    QDeadlineTimer answerDeadline;
    bool answerArmed = false;
    QTimer rerequestTimer;  // the silence after which a request is sent again
    QDeadlineTimer rerequestDeadline;
    bool rerequestArmed = false;
    QElapsedTimer clock;
    SteadyClock::time_point lastFrameSentAt;
    // The next block answer ends a phase of the read (perhaps the read): it is
    // handled from the event loop, after the progress before it has reached its
    // receivers while the read still runs.
    bool phaseEndAwaited = false;
    QTimer arrivalTimer;     // gathers device arrivals
    QTimer removalTimer;     // gathers device removals
    int inPortCallback = 0;  // > 0 while one of the port's signals is being handled
    // The serial port's descriptor while a burst waits with blocking reads.
    // Ended before anything else can run: a notification sent to receivers,
    // a pass of the event loop, the port closing.
    TimedBlockingReads blockingReads;
    quint64 portSerial = 0;  // tells the open port apart from earlier ones

    bool openPort(const QString& path);
    bool openMeter(const gloss::bluetooth::PairedMeter& meter, int fd);
    void attachPort();
    void startLink(gloss::LinkState kind, const QString& path, bool postOpened = false);
    void closePort();
    void closeRetiredPorts();
    void loseLink(bool postClosed = false);
    void onReadyRead();
    void serveQuickAnswers(QSerialPort& serialPort);
    void watchDevices();
    bool probe(std::uint8_t number);
    int request(void (gloss::LinkCore::*send)()) {
        if (!port)
            return LINK_PORT_NOT_OPEN;
        (core.*send)();
        return LINK_OK;
    }

    // gloss::LinkTransport
    void writeFrame(const gloss::InstrumentFrame& frame) override;
    // The time-out is re-armed by every request and stopped by every answer,
    // thousands of times in a memory read. Only the deadline moves; the timer
    // runs on and, when it fires early, waits for the rest.
    void armAnswerTimeout() override {
        if (!port)
            return;  // frames written to no port await nothing
        answerDeadline.setRemainingTime(answerTimeoutMs);
        answerArmed = true;
        if (!answerTimer.isActive())
            answerTimer.start(answerTimeoutMs);
    }
    void stopAnswerTimeout() override { answerArmed = false; }
    void onAnswerTimer();
    std::uint64_t monotonicMs() override { return std::uint64_t(clock.elapsed()); }
    // Moved as often as the answer time-out, and kept as cheap: the timer is
    // restarted only when the new deadline comes before its own.
    void armRerequestTimer(std::uint32_t ms) override {
        if (!port)
            return;
        rerequestDeadline.setRemainingTime(qint64(ms));
        rerequestArmed = true;
        if (!rerequestTimer.isActive() || rerequestTimer.remainingTime() > qint64(ms))
            rerequestTimer.start(int(std::min<std::uint32_t>(ms, INT_MAX)));
    }
    void stopRerequestTimer() override { rerequestArmed = false; }
    void onRerequestTimer();

    // Posted notifications reach their receivers from the event loop, after
    // the port's handler has returned; sent ones are emitted where they arise.
    // A sent one first hands on what was posted before it, so receivers see
    // every notification in the order it arose (the last read progress before
    // readDone).
    //
    // They are handed on between two passes of the event loop (its dispatcher
    // says when it has woken and before it waits again) rather than by a
    // queued call: a queued call wakes the loop through its wake-up descriptor
    // and costs a second pass, two more system calls and a poll for every
    // block of a memory read, a third of the link's time per exchange.
    std::deque<std::function<void()>> posted;
    QPointer<QAbstractEventDispatcher> flushingDispatcher;
    QThread* flushingThread = nullptr;  // whose dispatcher flushingDispatcher is
    bool flushQueued = false;
    template <typename Emit>
    void post(Emit emitLater) {
        posted.emplace_back(std::move(emitLater));
        if (flushBetweenPasses())
            return;
        // No event dispatcher on this thread to hand them on: a queued call.
        if (flushQueued)
            return;
        flushQueued = true;
        QMetaObject::invokeMethod(
            &q, [this] { flushPosted(); }, Qt::QueuedConnection);
    }
    // A memory read posts once per block: the dispatcher is looked up only
    // when the link has none yet or has moved to another thread.
    bool flushBetweenPasses() {
        if (flushingDispatcher && flushingThread == q.thread())
            return true;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(q.thread());
        if (!dispatcher)
            return false;
        if (flushingDispatcher)
            QObject::disconnect(flushingDispatcher, nullptr, &q, nullptr);
        flushingDispatcher = dispatcher;
        flushingThread = q.thread();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &q, [this] { flushPosted(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &q, [this] { flushPosted(); });
        return true;
    }
    void flushPosted() {
        blockingReads.end();
        flushQueued = false;
        while (!posted.empty()) {
            auto emitNow = std::move(posted.front());
            posted.pop_front();
            emitNow();
        }
    }
    void postLinkClosed() {
        post([this] { emit q.linkClosed(); });
    }

    // gloss::LinkListener
    void onReadProgress(std::uint32_t received, std::uint32_t total) override {
        const int phase = int(core.readPhase());
        phaseEndAwaited = received + 1 >= total;
        post([this, received, total, phase] { emit q.readProgress(int(received), int(total), phase); });
    }
    void onReadDone() override {
        flushPosted();
        emit q.readDone();
    }
    void onMeasurement(const gloss::Reading& reading) override {
        flushPosted();
        emit q.measurement(reading);
    }
    void onIdentification(const std::string& model, const gloss::Payload&) override {
        flushPosted();
        emit q.identification(QString::fromLatin1(model.data(), qsizetype(model.size())));
    }
    void onCapacity(const gloss::Capacity&) override {
        flushPosted();
        emit q.capacityAnswered();
    }
    void onCalibration(bool succeeded) override {
        flushPosted();
        emit q.calibration(succeeded);
    }
    void onUploadAck(std::int32_t acknowledged) override {
        flushPosted();
        emit q.uploadAck(int(acknowledged));
    }
    void onUploadDone() override {
        flushPosted();
        emit q.uploadDone();
    }
    void onUploadFailed() override {
        flushPosted();
        emit q.uploadFailed();
    }
    void onAskingAgain(bool asking) override {
        post([this, asking] { emit q.askingAgain(asking); });
    }
    void onNewStandardResult(gloss::NewStandardResult result) override {
        post([this, result] { emit q.newStandardResult(int(result)); });
    }
    void onInstrumentClosedLink(gloss::LinkCloseReason) override {
        // The core has already reset the link state and drops what follows
        // this frame in the same input.
        closePort();
        postLinkClosed();
    }
};

InstrumentLink::Impl::Impl(InstrumentLink& owner, gloss::LinkPolicy policy)
    : q(owner), core(policy, *this, *this) {
    answerTimer.setSingleShot(true);
    answerTimeoutMs = int(core.policy().answerTimeoutMs);
    QObject::connect(&answerTimer, &QTimer::timeout, &q, [this] { onAnswerTimer(); });
    rerequestTimer.setSingleShot(true);
    QObject::connect(&rerequestTimer, &QTimer::timeout, &q, [this] { onRerequestTimer(); });
    clock.start();

    arrivalTimer.setSingleShot(true);
    arrivalTimer.setInterval(kArrivalSettleMs);
    QObject::connect(&arrivalTimer, &QTimer::timeout, &q, [this] {
        if (port)
            return;
        const QString path = deviceFinder ? deviceFinder() : QString();
        if (path.isEmpty() || !openPort(path))
            return;
        attachPort();
        startLink(gloss::LINK_USB, path, true);
    });

    removalTimer.setSingleShot(true);
    removalTimer.setInterval(kRemovalSettleMs);
    QObject::connect(&removalTimer, &QTimer::timeout, &q, [this] {
        // Another device may have gone; only our port vanishing ends the link.
        if (port && portIsNode && !portPresent(currentPort)) {
            gloss::debugTrace("port %s removed: link lost", qPrintable(currentPort));
            loseLink(true);
        }
    });
}

void InstrumentLink::Impl::onAnswerTimer() {
    if (!answerArmed)
        return;  // the answer came
    if (!answerDeadline.hasExpired()) {
        answerTimer.start(int(std::max<qint64>(answerDeadline.remainingTime(), 1)));
        return;
    }
    answerArmed = false;
    if (!core.answerTimeoutExpired())
        return;
    gloss::debugTrace("no answer in time: link lost");
    closePort();
    postLinkClosed();
}

void InstrumentLink::Impl::onRerequestTimer() {
    if (!rerequestArmed)
        return;
    if (!rerequestDeadline.hasExpired()) {
        rerequestTimer.start(int(std::max<qint64>(rerequestDeadline.remainingTime(), 1)));
        return;
    }
    rerequestArmed = false;
    if (core.rerequestDue() != gloss::RerequestOutcome::LinkLost)
        return;
    closePort();
    postLinkClosed();
}

bool InstrumentLink::Impl::openPort(const QString& path) {
    closeRetiredPorts();  // one of them may still hold this very port
    auto candidate = std::make_unique<QSerialPort>();
    candidate->setPortName(path);
    candidate->setBaudRate(QSerialPort::Baud9600);
    candidate->setDataBits(QSerialPort::Data8);
    candidate->setParity(QSerialPort::NoParity);
    candidate->setStopBits(QSerialPort::OneStop);
    candidate->setFlowControl(QSerialPort::NoFlowControl);
    if (!candidate->open(QIODevice::ReadWrite)) {
        gloss::debugTrace("cannot open %s: %s", qPrintable(path), qPrintable(candidate->errorString()));
        return false;
    }
    // Whatever waited in the port belongs to nobody's request.
    candidate->clear(QSerialPort::Input);
    port = std::move(candidate);
    portIsNode = true;
    ++portSerial;
    return true;
}

bool InstrumentLink::Impl::openMeter(const gloss::bluetooth::PairedMeter& meter, int fd) {
    closeRetiredPorts();
    if (fd < 0) {
        gloss::debugTrace("cannot reach %s (%s)", meter.address.c_str(), meter.name.c_str());
        return false;
    }
    port = std::make_unique<StreamDevice>(fd);
    portIsNode = false;
    ++portSerial;
    return true;
}

void InstrumentLink::Impl::attachPort() {
    QIODevice* p = port.get();
    QObject::connect(p, &QIODevice::readyRead, &q, [this] { onReadyRead(); });
    // Handled from the event loop: the port may be in the middle of a read or
    // write, and the core in the middle of a frame.
    const auto lose = [this, serial = portSerial](int error) {
        QMetaObject::invokeMethod(
            &q,
            [this, serial, error] {
                if (!port || serial != portSerial)
                    return;
                gloss::debugTrace("port %s failed (%d): link lost", qPrintable(currentPort), error);
                loseLink(true);
            },
            Qt::QueuedConnection);
    };
    if (auto* serialPort = qobject_cast<QSerialPort*>(p)) {
        QObject::connect(serialPort, &QSerialPort::errorOccurred, &q, [lose](QSerialPort::SerialPortError e) {
            if (portFailed(e))
                lose(int(e));
        });
    } else if (auto* stream = qobject_cast<StreamDevice*>(p)) {
        QObject::connect(stream, &StreamDevice::failed, &q, [lose] { lose(-1); });
    }
}

void InstrumentLink::Impl::startLink(gloss::LinkState kind, const QString& path, bool postOpened) {
    currentPort = path;
    if (portIsNode) {
        lastSerialPort = path;
        portChanged = true;
    }
    core.linkOpened(kind);
    // The arrival check posts its link-opened; a connect call reports it at once.
    if (postOpened)
        post([this, kind] { emit q.linkOpened(int(kind)); });
    else {
        flushPosted();
        emit q.linkOpened(int(kind));
    }
    // The connect sequence: version, then identification, then capacity.
    if (port)
        core.requestVersion();
}

void InstrumentLink::Impl::closePort() {
    blockingReads.end();
    answerTimer.stop();
    answerArmed = false;
    rerequestTimer.stop();
    rerequestArmed = false;
    if (!port)
        return;
    QObject::disconnect(port.get(), nullptr, &q, nullptr);
    ++portSerial;
    retired.push_back(std::move(port));
    if (inPortCallback > 0) {
        // Still inside one of its signals: closed as soon as the event loop has it back.
        QMetaObject::invokeMethod(
            &q, [this] { closeRetiredPorts(); }, Qt::QueuedConnection);
    } else {
        closeRetiredPorts();
    }
}

void InstrumentLink::Impl::closeRetiredPorts() {
    if (inPortCallback > 0)
        return;
    for (auto& p : retired) p->close();
    retired.clear();
}

void InstrumentLink::Impl::loseLink(bool postClosed) {
    const bool wasUp = port || core.isLinked();
    closePort();
    core.linkLost();
    if (!wasUp)
        return;
    if (postClosed)
        postLinkClosed();
    else {
        flushPosted();
        emit q.linkClosed();  // disconnectLink(): the caller's own request
    }
}

void InstrumentLink::Impl::onReadyRead() {
    ++inPortCallback;
    const bool quick = answerArmed && SteadyClock::now() - lastFrameSentAt < kQuickAnswer;
    std::array<char, 512> buffer;
    // The core may close the link in the middle of a delivery; what follows is dropped.
    while (port) {
        const qint64 n = port->read(buffer.data(), qint64(buffer.size()));
        if (n <= 0)
            break;
        core.feed(asBytes(buffer.data(), n));
    }
    if (auto* serialPort = qobject_cast<QSerialPort*>(port.get()); quick && serialPort)
        serveQuickAnswers(*serialPort);
    --inPortCallback;
}

// The port's own buffer is empty here, so the bytes read straight from its
// descriptor are the next ones on the line, and they go to the core as the
// port's would: each answer settles its request and moves the silence before
// asking again. The wait never outlasts that silence or the answer time-out,
// whose timers need the event loop. Posted notifications wait for the loop; an
// error or hang-up is left to the port to report from there.
void InstrumentLink::Impl::serveQuickAnswers([[maybe_unused]] QSerialPort& serialPort) {
#if defined(Q_OS_LINUX)
    const auto burstEnd = SteadyClock::now() + kQuickBurst;
    const quint64 serial = portSerial;
    const int fd = int(serialPort.handle());
    std::array<char, 512> buffer;
    while (port && serial == portSerial && answerArmed && core.isReading() && !phaseEndAwaited) {
        auto wait = std::chrono::nanoseconds(burstEnd - SteadyClock::now());
        if (wait <= std::chrono::nanoseconds::zero())
            break;
        auto deadlines = std::chrono::nanoseconds::max();
        const auto notAfter = [&deadlines](const QDeadlineTimer& deadline) {
            if (!deadline.isForever())
                deadlines = std::min(deadlines, std::chrono::nanoseconds(deadline.remainingTimeNSecs()));
        };
        notAfter(answerDeadline);
        if (rerequestArmed)
            notAfter(rerequestDeadline);
        ssize_t n;
        if (deadlines > kBlockingWait &&
            (blockingReads.active() || blockingReads.begin(fd, kBlockingWaitTenths))) {
            n = blockingReads.read(buffer.data(), buffer.size());
        } else {
            blockingReads.end();
            wait = std::min(wait, deadlines);
            if (wait <= std::chrono::nanoseconds::zero())
                break;
            const timespec timeout{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
            pollfd answer{fd, POLLIN, 0};
            if (::ppoll(&answer, 1, &timeout, nullptr) != 1 || !(answer.revents & POLLIN))
                break;
            n = ::read(fd, buffer.data(), buffer.size());
        }
        if (n <= 0)
            break;
        core.feed(asBytes(buffer.data(), qint64(n)));
    }
    // The port may have closed (and ended the blocking reads) while an answer
    // was handled; what is still open goes back to the event loop as it was.
    blockingReads.end();
#endif
}

void InstrumentLink::Impl::writeFrame(const gloss::InstrumentFrame& frame) {
    if (!port)
        return;
    lastFrameSentAt = SteadyClock::now();
    const char* data = reinterpret_cast<const char*>(frame.bytes.data());
    qint64 size = qint64(frame.bytes.size());
#if defined(Q_OS_UNIX)
    auto* serialPort = qobject_cast<QSerialPort*>(port.get());
    // 38 bytes nearly always fit the driver's buffer: written straight to the
    // descriptor they leave at once, and QSerialPort's write notifier (one more
    // pass of the event loop per exchange) is not needed.
    if (serialPort && !serialPort->bytesToWrite()) {
        const ssize_t n = ::write(int(serialPort->handle()), data, std::size_t(size));
        if (n > 0) {
            data += n;
            size -= n;
        }
        if (size == 0)
            return;
    }
#endif
    ++inPortCallback;
    port->write(data, size);
    if (auto* serial = qobject_cast<QSerialPort*>(port.get()))
        serial->flush();  // out now rather than on the next pass of the event loop
    --inPortCallback;
}

void InstrumentLink::Impl::watchDevices() {
    if (monitor)
        return;
    monitor = new DeviceMonitor(&q);
    QObject::connect(monitor, &DeviceMonitor::deviceArrived, &q, &InstrumentLink::deviceArrived);
    QObject::connect(monitor, &DeviceMonitor::deviceRemoved, &q, &InstrumentLink::deviceRemoved);
}

// Sends the probe over the port just opened; keeps it when anything comes back.
bool InstrumentLink::Impl::probe(std::uint8_t number) {
    core.sendProbe(number);
    if (port && port->waitForReadyRead(kProbeWaitMs)) {
        // The answer is discarded; take all of it so that the next frame starts clean.
        QDeadlineTimer deadline(kProbeWaitMs);
        while (port->bytesAvailable() < qint64(gloss::kFrameSize) && !deadline.hasExpired() &&
               port->waitForReadyRead(int(deadline.remainingTime()))) {
        }
        port->readAll();
        return true;
    }
    closePort();
    return false;
}

// ---- InstrumentLink ----

InstrumentLink::InstrumentLink(QObject* parent) : InstrumentLink(gloss::LinkPolicy::lumetra(), parent) {}

InstrumentLink::InstrumentLink(gloss::LinkPolicy policy, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(*this, policy)) {}

InstrumentLink::~InstrumentLink() {
    d_->closePort();
    d_->core.linkLost();
}

void InstrumentLink::setPortSettings(const LinkPortSettings& settings) {
    d_->settings = settings;
}

LinkPortSettings InstrumentLink::portSettings() const {
    LinkPortSettings out = d_->settings;
    if (!d_->portChanged)
        return out;
    const int number = portNumberOf(d_->lastSerialPort);
    if (number >= 0 && portPathForNumber(number) == d_->lastSerialPort) {
        out.portNumber = number;
        out.portName.clear();
    } else {
        out.portName = d_->lastSerialPort;
    }
    return out;
}

void InstrumentLink::setAnswerTimeoutMs(int ms) {
    d_->answerTimeoutMs = ms > 0 ? ms : kDefaultAnswerTimeoutMs;
    // A request already waiting gets the new length from now.
    d_->answerTimer.stop();
    if (d_->answerArmed)
        d_->armAnswerTimeout();
}
int InstrumentLink::answerTimeoutMs() const {
    return d_->answerTimeoutMs;
}
void InstrumentLink::setDeviceFinder(std::function<QString()> finder) {
    d_->deviceFinder = std::move(finder);
}

int InstrumentLink::connectUsb() {
    d_->watchDevices();
    if (d_->port)
        return 1;
    const QString device = d_->chosenPort.isEmpty() && d_->deviceFinder ? d_->deviceFinder() : QString();
    const QString path = choosePort(d_->chosenPort, device, d_->settings);
    if (!d_->openPort(path))
        return 0;
    d_->attachPort();
    d_->startLink(gloss::LINK_USB, path);
    return 1;
}

int InstrumentLink::connectPort(const QString& portName) {
    if (!d_->port)
        d_->chosenPort = portName;
    return connectUsb();
}

void InstrumentLink::setPairedMeterFinder(std::function<gloss::bluetooth::PairedMeters()> finder) {
    d_->meterFinder = std::move(finder);
}
std::function<gloss::bluetooth::PairedMeters()> InstrumentLink::pairedMeterFinder() const {
    return d_->meterFinder;
}
void InstrumentLink::setMeterConnector(MeterConnector connector) {
    d_->meterConnector = std::move(connector);
}
InstrumentLink::MeterConnector InstrumentLink::meterConnector() const {
    return d_->meterConnector;
}
gloss::bluetooth::PairedMeters InstrumentLink::pairedMeters() const {
    return d_->meterFinder ? d_->meterFinder() : gloss::bluetooth::PairedMeters{};
}

int InstrumentLink::connectBluetooth() {
    if (d_->port)
        return 0;
    for (const auto& meter : pairedMeters().meters)
        if (connectPairedMeter(meter) == 1)
            return 1;
    return connectBluetooth(bluetoothPorts());
}

int InstrumentLink::connectBluetooth(const QStringList& candidates) {
    if (d_->port)
        return 0;
    for (const QString& path : candidates) {
        if (!d_->openPort(path))
            continue;
        const int number = portNumberOf(path);
        if (!d_->probe(std::uint8_t(number < 0 ? 0 : number & 0xFF)))
            continue;
        d_->attachPort();
        d_->startLink(gloss::LINK_BLUETOOTH, path);
        return 1;
    }
    return 0;
}

int InstrumentLink::connectPairedMeter(const gloss::bluetooth::PairedMeter& meter) {
    if (d_->port)
        return 0;
    return adoptPairedMeter(meter, d_->meterConnector ? d_->meterConnector(meter.address, -1) : -1);
}

int InstrumentLink::adoptPairedMeter(const gloss::bluetooth::PairedMeter& meter, int fd) {
    if (d_->port) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    if (!d_->openMeter(meter, fd))
        return 0;
    if (!d_->probe(std::uint8_t(gloss::bluetooth::kSerialPortChannel)))
        return 0;
    d_->attachPort();
    d_->startLink(gloss::LINK_BLUETOOTH, QString::fromStdString(meter.address));
    return 1;
}

void InstrumentLink::disconnectLink() {
    d_->loseLink();
}

void InstrumentLink::deviceArrived() {
    d_->arrivalTimer.start();
}
void InstrumentLink::deviceRemoved() {
    d_->removalTimer.start();
}

int InstrumentLink::requestVersion() {
    return d_->request(&gloss::LinkCore::requestVersion);
}
int InstrumentLink::requestIdentification() {
    return d_->request(&gloss::LinkCore::requestIdentification);
}
int InstrumentLink::requestCapacity() {
    return d_->request(&gloss::LinkCore::requestCapacity);
}
int InstrumentLink::requestMeasurement() {
    return d_->request(&gloss::LinkCore::requestMeasurement);
}
int InstrumentLink::requestCalibration() {
    return d_->request(&gloss::LinkCore::requestCalibration);
}

int InstrumentLink::startMemoryRead() {
    if (!d_->port)
        return LINK_PORT_NOT_OPEN;
    if (!d_->core.isReading())
        d_->phaseEndAwaited = false;
    return d_->core.startMemoryRead();
}

bool InstrumentLink::isReading() const {
    return d_->core.isReading();
}

void InstrumentLink::cancelMemoryRead() {
    if (!d_->core.cancelMemoryRead())
        return;
    d_->flushPosted();  // the progress reported so far comes first
    emit readCancelled();
}

int InstrumentLink::startStandardsUpload(const gloss::StandardList& list) {
    if (!d_->port)
        return LINK_PORT_NOT_OPEN;
    return d_->core.startStandardsUpload(list.asPointerArray());
}

int InstrumentLink::startRecordsUpload(const gloss::StandardList& list) {
    if (!d_->port)
        return LINK_PORT_NOT_OPEN;
    return d_->core.startRecordsUpload(list.asPointerArray());
}

// The flags end even when the port has gone, so a dialog closed after a lost link leaves none set.
int InstrumentLink::endStandardsUpload() {
    d_->core.endStandardsUpload();
    return d_->port ? LINK_OK : LINK_PORT_NOT_OPEN;
}

int InstrumentLink::endRecordsUpload() {
    d_->core.endRecordsUpload();
    return d_->port ? LINK_OK : LINK_PORT_NOT_OPEN;
}

bool InstrumentLink::standardsUploadActive() const {
    return d_->core.standardsUploadActive();
}
bool InstrumentLink::recordsUploadActive() const {
    return d_->core.recordsUploadActive();
}
gloss::UploadState InstrumentLink::uploadState() const {
    return d_->core.uploadState();
}

int InstrumentLink::sendNewStandard(std::span<const std::uint8_t, 28> entry) {
    if (!d_->port)
        return LINK_PORT_NOT_OPEN;
    d_->core.sendNewStandard(entry);
    return LINK_OK;
}

int InstrumentLink::linkState() const {
    return int(d_->core.linkState());
}
bool InstrumentLink::isLinked() const {
    return d_->core.isLinked();
}
bool InstrumentLink::isPortOpen() const {
    return d_->port != nullptr;
}
QString InstrumentLink::portName() const {
    return d_->currentPort;
}
QString InstrumentLink::version() const {
    return QString::fromLatin1(d_->core.version());
}
QString InstrumentLink::model() const {
    return QString::fromLatin1(d_->core.model());
}
bool InstrumentLink::singleAngle() const {
    return d_->core.singleAngle();
}
gloss::Capacity InstrumentLink::capacity() const {
    return d_->core.capacity();
}
std::optional<gloss::Geometry> InstrumentLink::geometry() const {
    return d_->core.geometry();
}
const gloss::StandardList& InstrumentLink::standards() const {
    return d_->core.standards();
}
gloss::StandardList& InstrumentLink::standards() {
    return d_->core.standards();
}

}  // namespace lumetra
