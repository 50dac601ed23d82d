#pragma once
// A host of Nivora for tests: a recording host window, the gloss meter
// simulator on a pseudo-terminal, and the frames the simulator received (taken
// from its debug trace), so a test can drive the library through its exports
// and check both what the host was told and what went over the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/debug_log.h"
#include "protocol/frame.h"
#include "sim/simulator.h"
#include "tests/dll/nivora_api.h"

namespace nivora_test {

struct Delivered {
    unsigned message = 0;
    NV_WPARAM wParam = 0;
    NV_LPARAM lParam = 0;
    std::vector<std::uint8_t> data;  // copy of what a pointer argument pointed to
    int modelDuring = -1;            // NV_Model() while an identification was being handled
};

class RecordingHost {
public:
    explicit RecordingHost(Api& api) : api_(api) {}

    NV_HostWindow window() { return NV_HostWindow{&RecordingHost::procedure, this, &RecordingHost::box}; }

    // Runs inside the window procedure after the message was recorded. Set it
    // before the library can deliver anything.
    std::function<void(const Delivered&)> inside;

    template <typename Predicate>
    bool waitFor(Predicate done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(messages_); });
    }
    bool waitForCount(unsigned message, std::size_t n) {
        return waitFor([&](const std::vector<Delivered>& m) { return countIn(m, message) >= n; });
    }
    std::size_t count(unsigned message) {
        std::lock_guard lock(mutex_);
        return countIn(messages_, message);
    }
    std::vector<Delivered> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<Delivered> of(unsigned message) {
        std::vector<Delivered> out;
        for (auto& d : messages())
            if (d.message == message)
                out.push_back(d);
        return out;
    }
    std::vector<std::string> boxes() {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

private:
    static std::size_t countIn(const std::vector<Delivered>& m, unsigned message) {
        std::size_t n = 0;
        for (auto& d : m) n += d.message == message;
        return n;
    }
    static void procedure(void* context, unsigned message, NV_WPARAM wParam, NV_LPARAM lParam) {
        auto* self = static_cast<RecordingHost*>(context);
        Delivered d{message, wParam, lParam, {}, -1};
        const auto* w = reinterpret_cast<const std::uint8_t*>(wParam);
        const auto* l = reinterpret_cast<const std::uint8_t*>(lParam);
        if (message == NV_MSG_MEASUREMENT)
            d.data.assign(w, w + 12);
        if (message == NV_MSG_IDENTIFICATION) {
            d.data.assign(w, w + 32);
            d.modelDuring = self->api_.NV_Model();
        }
        if (message == NV_MSG_UPLOAD_ACK)
            d.data.assign(l, l + sizeof(int));
        if (self->inside)
            self->inside(d);
        std::lock_guard lock(self->mutex_);
        self->messages_.push_back(std::move(d));
        self->changed_.notify_all();
    }
    static void box(void* context, const char* text) {
        auto* self = static_cast<RecordingHost*>(context);
        std::lock_guard lock(self->mutex_);
        self->boxes_.emplace_back(text);
        self->changed_.notify_all();
    }

    Api& api_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivered> messages_;
    std::vector<std::string> boxes_;
};

inline float floatAt(const std::vector<std::uint8_t>& data, std::size_t index) {
    float f;
    std::memcpy(&f, data.data() + 4 * index, 4);
    return f;
}
inline int intOf(const Delivered& d) {
    int v;
    std::memcpy(&v, d.data.data(), sizeof v);
    return v;
}

// What the simulator read from the line, cut into frames.
class LineCapture {
public:
    LineCapture() {
        gloss::setDebugSink([this](std::string_view line) {
            if (!line.starts_with("sim< "))
                return;
            std::lock_guard lock(mutex_);
            for (std::size_t i = 5; i + 1 < line.size(); i += 3)
                bytes_.push_back(std::uint8_t(std::stoul(std::string(line.substr(i, 2)), nullptr, 16)));
        });
    }
    ~LineCapture() { gloss::setDebugSink({}); }
    std::vector<gloss::InstrumentFrame> frames() {
        std::lock_guard lock(mutex_);
        std::vector<gloss::InstrumentFrame> out;
        for (std::size_t at = 0; at + gloss::kFrameSize <= bytes_.size(); at += gloss::kFrameSize) {
            gloss::InstrumentFrame f;
            std::memcpy(f.bytes.data(), bytes_.data() + at, gloss::kFrameSize);
            out.push_back(f);
        }
        return out;
    }
    std::size_t frameCount() {
        std::lock_guard lock(mutex_);
        return bytes_.size() / gloss::kFrameSize;
    }

private:
    std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
};

class NivoraHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The settling pauses of the link start are shortened; everything else
        // keeps its real timing.
        ::setenv("NIVORA_PAUSE_PERCENT", "2", 1);
        // Device events come from the tests, never from the machine's udev.
        static const std::string events = [] {
            char folder[] = "/tmp/nivora-events-XXXXXX";
            const std::string path = std::string(::mkdtemp(folder)) + "/events";
            ::mkfifo(path.c_str(), 0600);
            return path;
        }();
        ::setenv("NIVORA_DEVICE_EVENTS", events.c_str(), 1);
    }

    // Every setting a test may change is back at its default for the next
    // test, which may run in the same process.
    void TearDown() override {
        nv.NV_Term();
        nv.NV_SetAnswerTimeout(0);
        nv.NV_SetPortName(nullptr);
        nv.NV_SetBluetoothPorts(nullptr);
        nv.NV_SetBluetoothConnector(nullptr, nullptr);
        nv.NV_StopRerequestTimer();
        sim.reset();
        std::filesystem::remove_all(folder_);
    }

    // The meter's port under a stable name, as a device path is: unplugged and
    // plugged in again, it comes back under the same name.
    bool startSim(gloss::sim::SimOptions options = {}) {
        if (options.linkPath.empty())
            options.linkPath =
                (std::filesystem::path(folder_) / ("meter-tty-" + std::to_string(++sims_))).string();
        sim = std::make_unique<gloss::sim::Simulator>(std::move(options));
        std::string error;
        const bool ok = sim->start(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    std::string control(const std::string& command) {
        const std::string reply = sim->control(command);
        EXPECT_TRUE(reply.starts_with("ok")) << command << ": " << reply;
        return reply;
    }
    // A device event as udev reports it ("add", "remove").
    static void deviceEvent(const char* action) {
        const int fd = ::open(std::getenv("NIVORA_DEVICE_EVENTS"), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "Nivora watches no device events";
        const std::string line = std::string(action) + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), ssize_t(line.size()));
        ::close(fd);
    }
    // NV_Init on the simulator's terminal: linked once it returns.
    void link() {
        nv.NV_SetPortName(sim->linkPath().c_str());
        window = host.window();
        const std::size_t opened = host.count(NV_MSG_LINK_OPENED);
        ASSERT_EQ(nv.NV_Init(&window), 0);
        ASSERT_EQ(host.count(NV_MSG_LINK_OPENED), opened + 1)
            << "the link-opened message is handled inside NV_Init";
        EXPECT_EQ(host.of(NV_MSG_LINK_OPENED).back().lParam, NV_LINK_USB);
        ASSERT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
    }
    // Answers arrive in order: once this measurement is in, every earlier
    // request has had its answer handled.
    void syncWithMeasurement() {
        const std::size_t before = host.count(NV_MSG_MEASUREMENT);
        ASSERT_EQ(nv.NV_Test(), 1);
        ASSERT_TRUE(host.waitForCount(NV_MSG_MEASUREMENT, before + 1));
    }
    // For conditions no host message announces (frames on the line).
    template <typename Predicate>
    static bool eventually(Predicate done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<gloss::InstrumentFrame> framesOf(std::uint8_t command) {
        std::vector<gloss::InstrumentFrame> out;
        for (auto& f : line.frames())
            if (f.command() == command)
                out.push_back(f);
        return out;
    }

    std::string makeFolder() {
        char folder[] = "/tmp/nivora-host-XXXXXX";
        return ::mkdtemp(folder);
    }

    Api& nv = Api::load();
    const std::string folder_ = makeFolder();
    int sims_ = 0;
    LineCapture line;
    RecordingHost host{nv};
    NV_HostWindow window{};
    std::unique_ptr<gloss::sim::Simulator> sim;
};

}  // namespace nivora_test
