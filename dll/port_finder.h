#pragma once
// Where the instrument may be: the first USB serial port of the system, the
// Bluetooth serial ports, and whether a port is still there. Each platform
// answers in its own way (linux/port_finder.cpp: libserialport and device
// nodes; win32/port_finder.cpp: SetupAPI and the serial-port map, ports named
// "COMn").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nivora {

// Linux: the first port libserialport enumerates with USB transport, ttyACM
// ports (the instrument's kind) before other USB serial ports, each in name
// order. Windows: the port of the USB device 0483:5740 (present devices of the
// Ports class); without one, the port of the serial-port map entry
// "\Device\USBSER000" (the first USB serial port of the system).
std::optional<std::string> findUsbPort();
// Linux: the addresses of the paired meters BlueZ lists (paired, Serial Port
// Profile, adapter on; see link/bluez/paired_meters.h), then /dev/rfcomm* in
// number order. Windows: the ports of the serial-port
// map entries whose name holds "BTHMODEM" (any case) after its first
// character, in the map's order.
std::vector<std::string> bluetoothCandidates();
#if !defined(_WIN32)
// How a paired meter found through BlueZ is reached: the host's connector
// (NV_SetBluetoothConnector) when set, else an RFCOMM socket on channel 1.
// connect(address, context) returns a connected stream descriptor or -1.
using MeterConnector = int (*)(const char* address, void* context);
void setMeterConnector(MeterConnector connect, void* context);
int connectPairedMeter(const std::string& address);
#endif
// Whether the port still exists (it goes when the device is unplugged). Linux:
// its device node; a paired meter's socket has none and counts as present
// until it hangs up (SerialConnection::hungUp); Windows: it is the instrument's port as findUsbPort() finds
// it, or a DOS device name.
bool portPresent(const std::string& name);
// The number a Bluetooth probe of candidate `index` (0-based) carries and its
// answer names. Linux: index + 1 (device names carry no port number);
// Windows: the low byte of the COM number.
std::uint8_t probeNumber(const std::string& name, std::size_t index);

}  // namespace nivora
