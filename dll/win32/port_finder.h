#pragma once
// Where the instrument may be (Windows): the serial port of the instrument's
// USB device, the Bluetooth serial ports of the system's serial-port map, and
// whether a port is still there. Ports are named "COMn".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nivora {

// The port of the USB device 0483:5740 (SetupAPI, present devices of the
// Ports class); without one, the port of the serial-port map entry
// "\Device\USBSER000" (the first USB serial port of the system).
std::optional<std::string> findUsbPort();
// The ports of the serial-port map entries whose name holds "BTHMODEM" (any
// case) after its first character, in the map's order.
std::vector<std::string> bluetoothCandidates();
// Whether the port still exists (it goes when the device is unplugged): it is
// the instrument's port as findUsbPort() finds it, or a DOS device name.
bool portPresent(const std::string& name);
// The number a Bluetooth probe carries and its answer names: the low byte of
// the COM number.
std::uint8_t probeNumber(const std::string& name, std::size_t index);
// "a;b;c" -> {"a", "b", "c"}, empty parts dropped.
std::vector<std::string> splitPortList(const std::string& list);

// "COM7", "com 7", "\\.\COM7" -> 7; 0 when no number follows.
unsigned comNumber(const std::string& text);

}  // namespace nivora
