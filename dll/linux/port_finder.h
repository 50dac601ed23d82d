#pragma once
// Where the instrument may be: the first USB serial port of the system, the
// Bluetooth serial ports, and whether a port is still there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nivora {

// The first port libserialport enumerates with USB transport; ttyACM ports
// (the instrument's kind) come before other USB serial ports, each in name order.
std::optional<std::string> findUsbPort();
// /dev/rfcomm* in number order.
std::vector<std::string> bluetoothCandidates();
// Whether the device node still exists (it goes when the device is unplugged).
bool portPresent(const std::string& name);
// The number a Bluetooth probe of candidate `index` (0-based) carries and its
// answer names: here index + 1 (device names carry no port number).
std::uint8_t probeNumber(const std::string& name, std::size_t index);
// "a;b;c" -> {"a", "b", "c"}, empty parts dropped.
std::vector<std::string> splitPortList(const std::string& list);

}  // namespace nivora
