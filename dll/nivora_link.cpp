#include "dll/nivora_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "dll/port_finder.h"
#include "protocol/debug_log.h"

namespace nivora {
namespace {

int environmentNumber(const char* name, int fallback, int minimum) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < minimum || value > 100'000'000)
        return fallback;
    return int(value);
}

HostMessage message(unsigned number, NV_WPARAM wParam = 0, NV_LPARAM lParam = 0, bool sent = false) {
    HostMessage m;
    m.message = number;
    m.wParam = wParam;
    m.lParam = lParam;
    m.sent = sent;
    return m;
}

// "a;b;c" -> {"a", "b", "c"}, empty parts dropped.
std::vector<std::string> splitPortList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

Nivora& Nivora::instance() {
#if defined(_WIN32)
    // Never destroyed: when a process ends, Windows has ended the other
    // threads (perhaps holding Nivora's locks) before the static destructors
    // run. The DLL's entry point removes the window hook on an unload instead.
    static Nivora* const nivora = new Nivora;
    return *nivora;
#else
    static Nivora nivora;
    return nivora;
#endif
}

Nivora::Nivora()
    : core_(gloss::LinkPolicy::nivora(), *this, *this),
      answerTimeoutMs_(
          environmentNumber("NIVORA_ANSWER_TIMEOUT_MS", int(gloss::LinkPolicy::nivora().answerTimeoutMs), 1)),
      pausePercent_(environmentNumber("NIVORA_PAUSE_PERCENT", 100, 0)),
      delivery_([this](int id) { onTimer(id); }) {}

Nivora::~Nivora() {
    // Library unload or process exit: nothing reaches the host any more.
    monitor_.stop();
    delivery_.abandon();
    std::vector<std::unique_ptr<SerialConnection>> all;
    {
        std::lock_guard lock(engine_);
        if (conn_)
            all.push_back(std::move(conn_));
        for (auto& c : probes_) all.push_back(std::move(c));
        for (auto& c : retired_) all.push_back(std::move(c));
        probes_.clear();
        retired_.clear();
    }
    for (auto& c : all) closeConnection(std::move(c));
}

void Nivora::pause(int milliseconds) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::int64_t(milliseconds) * pausePercent_ / 100));
}

std::unique_ptr<SerialConnection> Nivora::makeConnection() {
    return std::make_unique<SerialConnection>(
        [this](SerialConnection& c, std::span<const std::uint8_t> bytes) { onBytes(c, bytes); },
        [this](SerialConnection& c) {
            // A hang-up is this platform's most direct word that the device was
            // removed; it runs the same removal check as a device event.
            std::lock_guard lock(engine_);
            if (conn_.get() == &c)
                delivery_.startTimer(kTimerRemoval, std::chrono::milliseconds(1000));
        });
}

// ---- connections ----

bool Nivora::isLive(const SerialConnection& connection) const {
    if (conn_.get() == &connection)
        return true;
    for (const auto& p : probes_)
        if (p.get() == &connection)
            return true;
    return false;
}

void Nivora::closeConnection(std::unique_ptr<SerialConnection> connection) {
    if (!connection)
        return;
    // Release a reader that waits for the host before joining it.
    connection->requestStop();
    delivery_.wakeWaiters();
    connection->close();
    connection.reset();
}

void Nivora::retire(SerialConnection* connection) {
    auto take = [&](std::unique_ptr<SerialConnection>& slot) {
        if (slot.get() != connection)
            return false;
        connection->close();  // on its own reader thread: closes the port now
        retired_.push_back(std::move(slot));
        return true;
    };
    if (take(conn_))
        return;
    for (auto it = probes_.begin(); it != probes_.end(); ++it) {
        if (take(*it)) {
            probes_.erase(it);
            return;
        }
    }
}

// Connections closed on their own reader thread are joined and freed here, on
// a thread that is none of theirs and holds no lock.
void Nivora::reapRetired() {
    std::vector<std::unique_ptr<SerialConnection>> done;
    {
        std::lock_guard lock(engine_);
        for (auto it = retired_.begin(); it != retired_.end();) {
            if ((*it)->onReaderThread()) {
                ++it;
            } else {
                done.push_back(std::move(*it));
                it = retired_.erase(it);
            }
        }
    }
    for (auto& c : done) closeConnection(std::move(c));
}

bool Nivora::openMain(const std::string& port, gloss::LinkState kind) {
    std::unique_ptr<SerialConnection> c;
    {
        std::lock_guard lock(engine_);
        c = std::move(conn_);
        // The link the host was told about ends here, whether or not the port
        // opens again.
        dropLink();
    }
    if (!c)
        c = makeConnection();
    if (c->isOpen()) {
        c->requestStop();
        delivery_.wakeWaiters();
        c->close();
    }
    const bool opened = c->open(port);
    std::unique_ptr<SerialConnection> displaced;
    {
        std::lock_guard lock(engine_);
        displaced = std::move(conn_);
        conn_ = std::move(c);
        if (opened) {
            core_.linkOpened(kind);
            core_.requestVersion();
        }
    }
    closeConnection(std::move(displaced));
    return opened;
}

std::string Nivora::usbPortName() {
    if (!portName_.empty())
        return portPresent(portName_) ? portName_ : std::string();
    return findUsbPort().value_or(std::string());
}

// ---- reader side ----

void Nivora::onBytes(SerialConnection& connection, std::span<const std::uint8_t> bytes) {
    EngineCall call(*this);
    const std::uint64_t epoch = core_.linkEpoch();
    connection.gatherer().feed(bytes, [&](const gloss::InstrumentFrame& frame) {
        // The connection may have been closed, forgotten or reopened while the
        // bytes were on their way or while the host handled a sent message.
        if (connection.stopping() || !isLive(connection) || core_.linkEpoch() != epoch)
            return false;
        source_ = &connection;
        core_.handleFrame(frame);
        source_ = nullptr;
        return true;
    });
}

void Nivora::sendToHost(const HostMessage& message) {
    std::unique_lock<std::mutex>* lock = held_;
    if (!lock) {
        delivery_.post(message);  // never expected: every engine call holds an EngineCall
        return;
    }
    SerialConnection* source = source_;
    held_ = nullptr;
    source_ = nullptr;
    lock->unlock();
    // A connection being closed releases its reader from the wait; the
    // connection itself lives until that reader has been joined.
    delivery_.send(message, source ? &source->stopping() : nullptr);
    lock->lock();
    held_ = lock;
    source_ = source;
}

void Nivora::dropLink() {
    const bool wasUp = core_.isLinked();
    core_.linkLost();
    if (wasUp)
        delivery_.post(message(NV_MSG_LINK_CLOSED));
}

// ---- LinkTransport ----

void Nivora::writeFrame(const gloss::InstrumentFrame& frame) {
    if (conn_ && conn_->isOpen())
        conn_->write(frame);
}

void Nivora::armAnswerTimeout() {
    // A Bluetooth link installs no hook on the host window: no answer time-out
    // ends it (a port that hangs up or vanishes still does).
    if (core_.linkState() == gloss::LINK_BLUETOOTH)
        return;
    delivery_.startTimer(kTimerAnswer, std::chrono::milliseconds(answerTimeoutMs_.load()));
}

void Nivora::stopAnswerTimeout() {
    delivery_.stopTimer(kTimerAnswer);
}

// ---- LinkListener ----

void Nivora::onReadProgress(std::uint32_t received, std::uint32_t total) {
    delivery_.post(message(NV_MSG_READ_PROGRESS, received, NV_LPARAM(total)));
}

void Nivora::onReadDone() {
    sendToHost(message(NV_MSG_READ_DONE, 0, 0, true));
}

void Nivora::onMeasurement(const gloss::Reading& reading) {
    HostMessage m = message(NV_MSG_MEASUREMENT, 0, 0, true);
    const float values[3] = {reading.gloss20, reading.gloss60, reading.gloss85};
    std::memcpy(m.data.data(), values, sizeof values);
    m.carry = HostMessage::Carry::WParamData;
    sendToHost(m);
}

void Nivora::onIdentification(const std::string&, const gloss::Payload& payload) {
    HostMessage m = message(NV_MSG_IDENTIFICATION, 0, 0, true);
    std::memcpy(m.data.data(), payload.data(), payload.size());
    m.carry = HostMessage::Carry::WParamData;
    sendToHost(m);
    // The host sees the new vk300 flag only once it has handled the message.
    vk300Visible_ = std::memcmp(payload.data(), "vk300", 5) == 0;
}

void Nivora::onCalibration(bool) {
    sendToHost(message(NV_MSG_CALIBRATION, 0, 0, true));
}

void Nivora::onUploadAck(std::int32_t acknowledged) {
    HostMessage m = message(NV_MSG_UPLOAD_ACK, 0, 0, true);
    const int count = acknowledged;
    std::memcpy(m.data.data(), &count, sizeof count);
    m.carry = HostMessage::Carry::LParamData;
    sendToHost(m);
}

void Nivora::onUploadDone() {
    sendToHost(message(NV_MSG_UPLOAD_DONE, 0, 0, true));
}

void Nivora::onNewStandardResult(gloss::NewStandardResult result) {
    delivery_.post(message(NV_MSG_NEW_STANDARD_RESULT, 0, NV_LPARAM(result)));
}

void Nivora::onProbeAnswer(std::uint8_t port) {
    probeAnswer_ = port;
    probeAnswered_.notify_all();
}

void Nivora::onInstrumentClosedLink(gloss::LinkCloseReason) {
    // The engine already set the link state to 0. The connection that carried
    // the frame is closed now and freed later from another thread: this is its
    // own reader thread, which cannot wait for itself.
    if (source_)
        retire(source_);
    delivery_.post(message(NV_MSG_LINK_CLOSED));
}

// ---- lifecycle ----

int Nivora::linkState() {
    std::lock_guard lock(engine_);
    return core_.linkState();
}

int Nivora::init(const HostWindow& window) {
    reapRetired();
    delivery_.start(window);
    std::string port;
    std::unique_ptr<SerialConnection> dropped;
    {
        std::lock_guard lock(engine_);
        if (!conn_)
            conn_ = makeConnection();
        port = usbPortName();
        if (port.empty()) {
            dropped = std::move(conn_);
            dropLink();  // a closed port is no link
        }
    }
    closeConnection(std::move(dropped));
    const std::uint64_t terms = terms_.load();
    if (!port.empty()) {
        pause(1000);  // let a freshly attached device settle
        if (openMain(port, gloss::LINK_USB)) {
            pause(500);
            request([](gloss::LinkCore& core) {
                core.requestCapacity();
                return 0;
            });
            pause(500);
            delivery_.send(message(NV_MSG_LINK_OPENED, 0, gloss::LINK_USB, true));
        }
    }
    // NV_Term from the host's handler of NV_MSG_LINK_OPENED: nothing is
    // watched after it.
    if (terms_.load() != terms)
        return 0;
    // Device arrival and removal are watched once per process (until NV_Term).
    monitor_.start([this](DeviceMonitor::Event event) {
        if (event == DeviceMonitor::Event::Arrival)
            delivery_.startTimer(kTimerArrival, std::chrono::milliseconds(500));
        else
            delivery_.startTimer(kTimerRemoval, std::chrono::milliseconds(1000));
    });
    return 0;
}

int Nivora::initBluetooth(const HostWindow& window) {
    reapRetired();
    delivery_.start(window);
    std::unique_ptr<SerialConnection> earlier;
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(engine_);
        earlier = std::move(conn_);
        dropLink();  // closed below: no link any more
        conn_ = makeConnection();
        candidates = bluetoothPorts_.empty() ? bluetoothCandidates() : bluetoothPorts_;
        probeAnswer_ = 0;
    }
    closeConnection(std::move(earlier));

    // Probe every candidate; the scan succeeds when any of them opened.
    bool found = false;
    for (std::size_t k = 0; k < candidates.size() && k < 255; ++k) {
        auto probe = makeConnection();
        if (!probe->open(candidates[k]))
            continue;
        found = true;
        std::lock_guard lock(engine_);
        const gloss::InstrumentFrame frame = gloss::probeFrame(probeNumber(candidates[k], k));
        gloss::debugFrame(">>", frame.bytes);
        probe->write(frame);
        probes_.push_back(std::move(probe));
    }
    if (!found) {
        messageBox("Not find bluetooth Device ");
        return 0;
    }

    const auto began = std::chrono::steady_clock::now();
    std::uint8_t answer;
    std::vector<std::unique_ptr<SerialConnection>> probes;
    {
        std::unique_lock lock(engine_);
        probeAnswered_.wait_until(lock, began + std::chrono::milliseconds(5000),
                                  [&] { return probeAnswer_ != 0; });
        answer = probeAnswer_;
        probes = std::move(probes_);
        probes_.clear();
    }
    for (auto& p : probes) closeConnection(std::move(p));
    if (answer == 0) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        char text[128];
        std::snprintf(text, sizeof text, "蓝牙设备无应答！超时：%dms", int(elapsed.count()));
        messageBox(text);
        pause(1000);
        return 0;
    }
    messageBox("Bluetooth is OK !");
    pause(1000);
    // The answer names the probe number of the port to link on.
    std::size_t index = 0;
    while (index < candidates.size() && probeNumber(candidates[index], index) != answer) ++index;
    if (index >= candidates.size() || !openMain(candidates[index], gloss::LINK_BLUETOOTH)) {
        messageBox("Bluetooth open faild ");
        return 0;
    }
    pause(400);
    delivery_.send(message(NV_MSG_LINK_OPENED, 0, gloss::LINK_BLUETOOTH, true));
    return 0;
}

int Nivora::term() {
    ++terms_;
    reapRetired();
    monitor_.stop();
    // Timers end and queued messages are delivered before the connections
    // close; after this, nothing reaches the host window.
    delivery_.stop();
    std::vector<std::unique_ptr<SerialConnection>> all;
    {
        std::lock_guard lock(engine_);
        if (conn_)
            all.push_back(std::move(conn_));
        for (auto& c : probes_) all.push_back(std::move(c));
        probes_.clear();
        core_.standards().clear();
        core_.linkLost();  // also forgets an upload's list: the host may free it now
    }
    for (auto& c : all) closeConnection(std::move(c));
    reapRetired();
    return 0;
}

void Nivora::setPortName(std::string name) {
    std::lock_guard lock(engine_);
    portName_ = std::move(name);
}

void Nivora::setBluetoothPorts(std::string names) {
    std::lock_guard lock(engine_);
    bluetoothPorts_ = splitPortList(names);
}

void Nivora::setAnswerTimeout(int milliseconds) {
    answerTimeoutMs_ = milliseconds > 0 ? milliseconds : int(gloss::LinkPolicy::nivora().answerTimeoutMs);
}

// ---- timers (on the delivery thread) ----

void Nivora::onTimer(int id) {
    switch (id) {
        case kTimerAnswer:
            answerTimeout();
            break;
        case kTimerArrival:
            arrivalCheck();
            break;
        case kTimerRemoval:
            removalCheck();
            break;
        case kTimerRerequest: {
            std::lock_guard lock(engine_);
            core_.rerequestBlock();
            break;
        }
        default:
            break;
    }
}

// The instrument did not answer in time: the link counts as lost, the port
// stays open and later requests are still sent.
void Nivora::answerTimeout() {
    std::lock_guard lock(engine_);
    // A link that already ended (time-out, removal) is not reported twice.
    const bool wasUp = core_.isLinked();
    if (core_.answerTimeoutExpired() && wasUp)
        delivery_.post(message(NV_MSG_LINK_CLOSED));
}

void Nivora::arrivalCheck() {
    reapRetired();
    std::string port;
    std::unique_ptr<SerialConnection> dropped;
    {
        std::lock_guard lock(engine_);
        // A connection that failed to open is tried again, not kept for ever.
        if (conn_ && conn_->isOpen())
            return;
        port = usbPortName();
        if (port.empty())
            dropped = std::move(conn_);
    }
    closeConnection(std::move(dropped));
    if (port.empty() || !openMain(port, gloss::LINK_USB))
        return;
    pause(500);
    request([](gloss::LinkCore& core) {
        core.requestCapacity();
        return 0;
    });
    pause(1000);
    delivery_.post(message(NV_MSG_LINK_OPENED, 0, gloss::LINK_USB));
}

// Some device went away: when it was the instrument's port, the link ends and
// the connection is closed and freed.
void Nivora::removalCheck() {
    std::unique_ptr<SerialConnection> gone;
    {
        std::lock_guard lock(engine_);
        if (!conn_ || !conn_->isOpen() || (!conn_->hungUp() && portPresent(conn_->name())))
            return;
        dropLink();  // also stops the answer time-out: one message per link
        gone = std::move(conn_);
    }
    closeConnection(std::move(gone));
}

}  // namespace nivora
