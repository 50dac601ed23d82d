#pragma once
// Nivora's process-wide state: the link engine, the serial connections, the
// host window's delivery thread and timers, and the device monitor. The
// exported NV_ functions are thin wrappers around this class.
//
// Threads and the one lock
// ------------------------
// - host threads call the exports;
// - one reader thread per open connection (and per Bluetooth probe) turns
//   bytes into frames and hands each frame to the engine;
// - the delivery thread calls the host's window procedure and runs the
//   timers 200, 201, 202 and 888 (on Windows: the host window's own thread,
//   through SendMessage/PostMessage and the subclassed window procedure);
// - the device monitor thread only restarts timers 200 and 201 (a reader
//   whose port hangs up restarts timer 201 as well; on Windows the device
//   changes arrive at the subclassed window procedure).
// `engine_` guards the engine and every connection pointer below. Whoever
// holds it may write frames, post messages and arm timers, but never waits
// for the host with it held. A sent message is delivered where the engine
// raises it, before the engine acts further on that answer (the next upload
// frame goes out only after the host handled the acknowledgement): the
// engine call that holds the lock (an EngineCall) releases it while the host's
// procedure runs and takes it again afterwards. The host's procedure may
// therefore call any NV_ function (even NV_Term); the engine checks on return
// that its link and exchange still stand. Closing a connection first marks it
// stopping and wakes waiting senders, so joining its reader never waits for a
// message the host cannot handle at that moment. Connections are opened and
// closed only outside `engine_`: a reader that is about to take the lock can
// always finish.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dll/device_monitor.h"
#include "dll/host_delivery.h"
#include "dll/serial_connection.h"
#include "protocol/link_core.h"

namespace nivora {

inline constexpr int kTimerArrival = 200;
inline constexpr int kTimerRemoval = 201;
inline constexpr int kTimerRerequest = 202;
inline constexpr int kTimerAnswer = 888;

class Nivora final : gloss::LinkTransport, gloss::LinkListener {
public:
    static Nivora& instance();

    Nivora();
    ~Nivora() override;

    int init(const HostWindow& window);
    int initBluetooth(const HostWindow& window);
    int term();
    int linkState();

    // Runs a request on the engine after the connection checks: -2 without a
    // connection, -1 when its port is not open, else the request's result.
    template <typename Request>
    int request(Request&& run) {
        EngineCall call(*this);
        if (!conn_)
            return -2;
        if (!conn_->isOpen())
            return -1;
        return run(core_);
    }
    // Runs f on the engine under the lock (accessors and list calls).
    template <typename F>
    auto withEngine(F&& f) {
        EngineCall call(*this);
        return f(core_);
    }

    bool vk300Visible() const { return vk300Visible_.load(); }
    void setPortName(std::string name);
    void setBluetoothPorts(std::string names);
    void setAnswerTimeout(int milliseconds);
    void startRerequest(int intervalMs) {
        delivery_.startTimer(kTimerRerequest, std::chrono::milliseconds(intervalMs), true);
    }
    void stopRerequest() { delivery_.stopTimer(kTimerRerequest); }
    void messageBox(const char* text) const { delivery_.messageBox(text); }

private:
    // Holds engine_ for one engine call and lets a sent message release it.
    class EngineCall {
    public:
        explicit EngineCall(Nivora& n) : n_(n), lock_(n.engine_) { n_.held_ = &lock_; }
        ~EngineCall() {
            if (n_.held_ == &lock_)
                n_.held_ = nullptr;
        }
        EngineCall(const EngineCall&) = delete;
        EngineCall& operator=(const EngineCall&) = delete;

    private:
        Nivora& n_;
        std::unique_lock<std::mutex> lock_;
    };

    // LinkTransport (called with engine_ held).
    void writeFrame(const gloss::InstrumentFrame& frame) override;
    void armAnswerTimeout() override;
    void stopAnswerTimeout() override;
    // LinkListener (called with engine_ held, on a reader thread).
    void onReadProgress(std::uint32_t received, std::uint32_t total) override;
    void onReadDone() override;
    void onMeasurement(const gloss::Reading& reading) override;
    void onIdentification(const std::string& model, const gloss::Payload& payload) override;
    void onCalibration(bool succeeded) override;
    void onUploadAck(std::int32_t acknowledged) override;
    void onUploadDone() override;
    void onNewStandardResult(gloss::NewStandardResult result) override;
    void onProbeAnswer(std::uint8_t port) override;
    void onInstrumentClosedLink(gloss::LinkCloseReason reason) override;

    std::unique_ptr<SerialConnection> makeConnection();
    void onBytes(SerialConnection& connection, std::span<const std::uint8_t> bytes);
    bool isLive(const SerialConnection& connection) const;  // engine_ held
    // Delivers a sent message with engine_ released (held through an EngineCall).
    void sendToHost(const HostMessage& message);
    // Ends the link the host was told about (engine_ held): state 0, the
    // exchanges abandoned and one NV_MSG_LINK_CLOSED when a link was up.
    void dropLink();
    void closeConnection(std::unique_ptr<SerialConnection> connection);
    void reapRetired();
    void retire(SerialConnection* connection);  // engine_ held
    bool openMain(const std::string& port, gloss::LinkState kind);
    std::string usbPortName();  // engine_ held
    void pause(int milliseconds) const;

    void onTimer(int id);
    void answerTimeout();
    void arrivalCheck();
    void removalCheck();

    std::mutex engine_;
    gloss::LinkCore core_;
    std::unique_ptr<SerialConnection> conn_;
    std::vector<std::unique_ptr<SerialConnection>> probes_;
    std::vector<std::unique_ptr<SerialConnection>> retired_;  // closed; joined and freed outside engine_
    SerialConnection* source_ = nullptr;                      // connection whose frame the engine is handling
    std::unique_lock<std::mutex>* held_ = nullptr;            // the EngineCall's lock, while one runs
    std::atomic<std::uint64_t> terms_{0};                     // NV_Term calls so far
    std::uint8_t probeAnswer_ = 0;
    std::condition_variable probeAnswered_;
    std::string portName_;
    std::vector<std::string> bluetoothPorts_;

    std::atomic<bool> vk300Visible_{false};
    std::atomic<int> answerTimeoutMs_;
    int pausePercent_;
    HostDelivery delivery_;
    DeviceMonitor monitor_;
};

}  // namespace nivora
