#pragma once
// BlueZ faked on a private system bus (tests/common/fake_bluez.py over
// python3-dbusmock's bluez5 template), for as long as this object lives. The
// script's path comes from SUITE_FAKE_BLUEZ, which the test's CMake sets.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testbluez {

class FakeBluez {
public:
    // scenario: the script's JSON (adapters, devices, or {"bluez": false}).
    explicit FakeBluez(const std::string& scenario) {
        const char* script = std::getenv("SUITE_FAKE_BLUEZ");
        int in[2], out[2];
        if (!script || ::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Debian's interpreter: python3-dbusmock and python3-dbus are its modules.
        std::string python = "/usr/bin/python3";
        char* argv[] = {python.data(), const_cast<char*>(script), const_cast<char*>(scenario.c_str()),
                        nullptr};
        if (posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        // The address line comes once the bus and the mock are ready.
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ > 0 && ::poll(&p, 1, 30'000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        address_ = line;
    }
    ~FakeBluez() {
        if (input_ >= 0)
            ::close(input_);  // the script ends when its input closes
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;

    // The private bus's D-Bus address; empty when the fake could not start.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string address_;
};

// A device of the fake's scenario, as JSON.
inline std::string device(const char* adapter, const char* address, const char* name, bool paired,
                          const char* uuid, const char* alias = nullptr) {
    std::string json = "{\"adapter\": \"";
    json.append(adapter).append("\", \"address\": \"").append(address);
    json.append("\", \"name\": \"").append(name).append("\", \"paired\": ");
    json.append(paired ? "true" : "false").append(", \"uuids\": [\"").append(uuid).append("\"]");
    if (alias)
        json.append(", \"alias\": \"").append(alias).append("\"");
    return json.append("}");
}

inline std::string scenario(const char* adapters, const std::vector<std::string>& devices) {
    std::string json = "{\"adapters\": [";
    json.append(adapters).append("], \"devices\": [");
    for (std::size_t i = 0; i < devices.size(); ++i) json.append(i ? ", " : "").append(devices[i]);
    return json.append("]}");
}

}  // namespace testbluez
