#include "dll/port_finder.h"

#include <windows.h>
// windows.h first: SetupAPI's header needs its types.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace nivora {
namespace {

constexpr char kSerialMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr char kInstrumentEntry[] = "\\Device\\USBSER000";
// Ports class {4d36e978-e325-11ce-bfc1-08002be10318}.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// "COM7", "com 7", "\\.\COM7" -> 7; 0 when no number follows.
unsigned comNumber(const std::string& text) {
    // Every "COM" is removed and the rest read as a decimal number.
    std::string rest = upper(text);
    for (std::size_t at; (at = rest.find("COM")) != std::string::npos;) rest.erase(at, 3);
    std::size_t i = 0;
    while (i < rest.size() && !std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
    unsigned number = 0;
    for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])) && number < 100000; ++i)
        number = number * 10 + unsigned(rest[i] - '0');
    return number <= 1024 ? number : 0;  // COM1 ... COM1024
}

std::string portName(unsigned number) {
    return number ? "COM" + std::to_string(number) : std::string();
}

// The serial-port map as (name, value) pairs, in the registry's order.
std::vector<std::pair<std::string, std::string>> serialMap() {
    std::vector<std::pair<std::string, std::string>> entries;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialMap, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    for (DWORD i = 0;; ++i) {
        char name[257];
        BYTE value[257];
        DWORD nameLength = sizeof name - 1, valueLength = sizeof value - 1, type = 0;
        const LONG r = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, value, &valueLength);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;  // too long for a port entry, or not text
        name[nameLength] = '\0';
        value[valueLength] = '\0';
        entries.emplace_back(name, reinterpret_cast<const char*>(value));
    }
    RegCloseKey(key);
    return entries;
}

// The PortName of the first present Ports-class device whose hardware ids
// name the instrument's vendor and product.
std::optional<std::string> instrumentDevicePort() {
    const HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> port;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; !port && SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        char ids[2048] = {};
        if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_HARDWAREID, nullptr,
                                               reinterpret_cast<BYTE*>(ids), sizeof ids - 2, nullptr))
            continue;
        bool matches = false;
        for (const char* id = ids; *id;
             id += std::strlen(id) + 1)  // a list of texts ending with an empty one
            matches = matches || upper(id).find("VID_0483&PID_5740") != std::string::npos;
        if (!matches)
            continue;
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        char name[64] = {};
        DWORD length = sizeof name - 1, type = 0;
        if (RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &length) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            port = portName(comNumber(name));
        RegCloseKey(key);
        if (port && port->empty())
            port.reset();
    }
    SetupDiDestroyDeviceInfoList(devices);
    return port;
}

}  // namespace

std::optional<std::string> findUsbPort() {
    if (auto port = instrumentDevicePort())
        return port;
    for (const auto& [name, value] : serialMap())
        if (name == kInstrumentEntry) {
            const std::string port = portName(comNumber(value));
            if (!port.empty())
                return port;
        }
    return std::nullopt;
}

std::vector<std::string> bluetoothCandidates() {
    std::vector<std::string> ports;
    for (const auto& [name, value] : serialMap()) {
        const std::size_t at = upper(name).find("BTHMODEM");
        const std::string port = portName(comNumber(value));
        if (at != std::string::npos && at > 0 && !port.empty())
            ports.push_back(port);
    }
    return ports;
}

bool portPresent(const std::string& name) {
    const unsigned number = comNumber(name);
    if (!number)
        return false;
    // Still the instrument's port, or still a device of the system (Wine
    // answers no for every port here, so the first test is the one it sees).
    if (findUsbPort() == portName(number))
        return true;
    char target[512];
    return QueryDosDeviceA(portName(number).c_str(), target, sizeof target) != 0;
}

std::uint8_t probeNumber(const std::string& name, std::size_t) {
    return std::uint8_t(comNumber(name) & 0xFF);
}

}  // namespace nivora
