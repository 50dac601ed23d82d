/*
 * Finds where the instrument may be attached and opens Bluetooth connections to it. USB ports come
 * from libserialport's list, and Bluetooth candidates are BlueZ's paired meters followed by the
 * /dev/rfcomm* nodes, both ordered by byNameAndNumber. A connector registered with
 * setMeterConnector is kept under connectorMutex and replaces the built-in RFCOMM connect.
 */
#include "dll/port_finder.h"

#include <glob.h>
#include <libserialport.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "link/bluez/paired_meters.h"
#include "link/bluez/rfcomm_socket.h"

namespace nivora {
namespace {

// Orders "/dev/rfcomm2" before "/dev/rfcomm10".
bool byNameAndNumber(const std::string& a, const std::string& b) {
    // Splits off trailing digits: "/dev/rfcomm10" becomes ("/dev/rfcomm", 10) and sorts after
    // ("/dev/rfcomm", 2), while a name without digits gets -1 and sorts before any numbered name
    // with the same prefix.
    const auto split = [](const std::string& s) {
        std::size_t digits = s.size();
        while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
        const long number = digits < s.size() ? std::strtol(s.c_str() + digits, nullptr, 10) : -1;
        return std::make_pair(s.substr(0, digits), number);
    };
    return split(a) < split(b);
}

std::mutex connectorMutex;
MeterConnector hostConnector = nullptr;
void* hostContext = nullptr;

}  // namespace

void setMeterConnector(MeterConnector connect, void* context) {
    std::lock_guard lock(connectorMutex);
    hostConnector = connect;
    hostContext = context;
}

// The connector is copied under the lock and called after it is released, so a slow connect never
// blocks setMeterConnector and a connector that calls it does not deadlock.
int connectPairedMeter(const std::string& address) {
    MeterConnector connect;
    void* context;
    {
        std::lock_guard lock(connectorMutex);
        connect = hostConnector;
        context = hostContext;
    }
    return connect ? connect(address.c_str(), context) : gloss::bluetooth::connectRfcomm(address);
}

std::optional<std::string> findUsbPort() {
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK || !ports)
        return std::nullopt;
    std::vector<std::string> acm, other;
    for (sp_port** p = ports; *p; ++p) {
        if (sp_get_port_transport(*p) != SP_TRANSPORT_USB)
            continue;
        const std::string name = sp_get_port_name(*p);
        (name.find("ttyACM") != std::string::npos ? acm : other).push_back(name);
    }
    sp_free_port_list(ports);
    std::sort(acm.begin(), acm.end(), byNameAndNumber);
    std::sort(other.begin(), other.end(), byNameAndNumber);
    if (!acm.empty())
        return acm.front();
    if (!other.empty())
        return other.front();
    return std::nullopt;
}

std::vector<std::string> bluetoothCandidates() {
    std::vector<std::string> names;
    // Asked of BlueZ on the system bus; without BlueZ or an adapter there are none.
    for (const auto& meter : gloss::bluetooth::findPairedMeters().meters) names.push_back(meter.address);
    // Only the rfcomm nodes after the meter addresses are sorted; the addresses keep the order
    // BlueZ reported.
    const std::size_t meters = names.size();
    glob_t found{};
    if (::glob("/dev/rfcomm*", 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) names.emplace_back(found.gl_pathv[i]);
    }
    ::globfree(&found);
    std::sort(names.begin() + std::ptrdiff_t(meters), names.end(), byNameAndNumber);
    return names;
}

bool portPresent(const std::string& name) {
    // A Bluetooth address has no device node to look for, so it always counts as present; an empty
    // name never does.
    if (gloss::bluetooth::isBluetoothAddress(name))
        return true;
    return !name.empty() && ::access(name.c_str(), F_OK) == 0;
}

std::uint8_t probeNumber(const std::string&, std::size_t index) {
    // Index 0 carries 1; the cast to uint8_t wraps, so index 255 carries 0.
    return std::uint8_t(index + 1);
}

}  // namespace nivora
