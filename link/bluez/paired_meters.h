#pragma once
// The meters a user has paired with this computer, as BlueZ knows them: asked
// once over D-Bus (org.bluez's object manager), never changing anything there.
// A meter is a paired device that offers the Serial Port Profile; it is listed
// only when its adapter is switched on, since only then can a link be made.
#include <string>
#include <vector>

namespace gloss::bluetooth {

// The Serial Port Profile's service class, as BlueZ lists it in a device's UUIDs.
inline constexpr const char* kSerialPortProfile = "00001101-0000-1000-8000-00805f9b34fb";

// What stands between the user and a Bluetooth link, best case last.
enum class AdapterState {
    NoService,   // no BlueZ on the bus (not installed, not running, no system bus)
    NoAdapter,   // BlueZ runs but the computer has no Bluetooth adapter
    AdapterOff,  // every adapter is switched off
    Ready,       // at least one adapter is on
};

struct PairedMeter {
    std::string name;     // the device's alias (the user's name for it), else its name, else its address
    std::string address;  // "00:11:22:33:44:55"
    friend bool operator==(const PairedMeter&, const PairedMeter&) = default;
};

struct PairedMeters {
    AdapterState state = AdapterState::NoService;
    std::vector<PairedMeter> meters;  // sorted by name, then address
};

// Asks BlueZ on the bus at busAddress (a D-Bus address such as
// "unix:path=/run/dbus/system_bus_socket"), or on the system bus when it is
// empty. Waits at most a few seconds for an answer.
PairedMeters findPairedMeters(const std::string& busAddress = {});

}  // namespace gloss::bluetooth
