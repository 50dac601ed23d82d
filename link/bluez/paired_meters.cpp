/*
 * Asks BlueZ over D-Bus (the system bus, or a given address) for all its objects in one
 * GetManagedObjects call. It walks the nested reply with sd-bus container calls, collecting
 * adapters by object path and devices with their properties. It keeps devices that are paired,
 * offer the serial port profile, have an address and belong to a powered adapter. The result's
 * state tells no adapter from all adapters off from ready. Any bus or parse failure returns the
 * default result with no meters, and meters are sorted by display name, then address.
 */
#include "link/bluez/paired_meters.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace gloss::bluetooth {
namespace {

// 3 seconds in microseconds, the unit sd_bus_set_method_call_timeout takes.
constexpr std::uint64_t kCallTimeoutUs = 3'000'000;

struct BusDeleter {
    // sd_bus_flush_close_unref flushes anything queued, then closes and drops the connection.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

Bus openBus(const std::string& address) {
    sd_bus* bus = nullptr;
    if (address.empty()) {
        // An empty address means the system bus.
        if (sd_bus_open_system(&bus) < 0)
            return nullptr;
        return Bus(bus);
    }
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    Bus owned(bus);
    // A given address gets the client role before sd_bus_start connects; on any failure owned
    // frees the bus.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0)
        return nullptr;
    return owned;
}

struct Device {
    std::string name, alias, address, adapter;
    bool paired = false;
    bool serialPort = false;
};

struct Adapter {
    bool powered = false;
};

// The value of a variant whose type is already known to be `type`.
bool readString(sd_bus_message* m, char type, std::string& out) {
    const char* text = nullptr;
    // contents is the one-character signature the variant must hold, such as "s" or "o"; an object
    // path is read the same way as a string.
    const char contents[2] = {type, '\0'};
    // enter_container returns 0 when the next item is not a variant of that signature, so <= 0
    // treats a mismatch as a failure.
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents) <= 0)
        return false;
    if (sd_bus_message_read_basic(m, type, &text) < 0)
        return false;
    out = text ? text : "";
    return sd_bus_message_exit_container(m) >= 0;
}

bool readBool(sd_bus_message* m, bool& out) {
    int value = 0;
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "b") <= 0)
        return false;
    if (sd_bus_message_read_basic(m, SD_BUS_TYPE_BOOLEAN, &value) < 0)
        return false;
    out = value != 0;
    return sd_bus_message_exit_container(m) >= 0;
}

bool readHasSerialPort(sd_bus_message* m, bool& out) {
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "as") <= 0 ||
        sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "s") <= 0)
        return false;
    const char* uuid = nullptr;
    int r;
    // read_basic returns 0 at the end of the array, and r keeps that value, so the check below can
    // tell the end from an error.
    while ((r = sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &uuid)) > 0) {
        std::string text(uuid);
        // Each UUID is compared in lowercase. The whole array is still read after a match so the
        // containers can be exited cleanly.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (text == kSerialPortProfile)
            out = true;
    }
    // The two exits leave the array first, then the variant.
    return r >= 0 && sd_bus_message_exit_container(m) >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// One a{sv} of properties: `take(key, type)` reads the variant when it wants
// it (and returns whether it did); everything else is skipped.
template <typename Take>
bool readProperties(sd_bus_message* m, Take take) {
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0)
        return false;
    int r;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &key) < 0)
            return false;
        char type = 0;
        const char* contents = nullptr;
        // Peeking at the variant gives its inner signature in contents, such as "s" for Name or
        // "as" for UUIDs; take() matches on that.
        if (sd_bus_message_peek_type(m, &type, &contents) < 0 || !contents)
            return false;
        const int taken = take(std::string(key), std::string(contents));
        if (taken < 0)
            return false;
        // When take() read nothing, the whole variant is skipped so the cursor reaches the end of
        // the dict entry.
        if (taken == 0 && sd_bus_message_skip(m, "v") < 0)
            return false;
        if (sd_bus_message_exit_container(m) < 0)
            return false;
    }
    return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// 1 read, 0 not wanted, -1 failed.
int taken(bool ok) {
    // This never returns 0; callers return 0 themselves for keys they do not want.
    return ok ? 1 : -1;
}

bool readDevice(sd_bus_message* m, Device& d) {
    // A known key with an unexpected type, such as a Name that is not a string, falls through to 0
    // and is skipped instead of failing the whole reply.
    return readProperties(m, [&](const std::string& key, const std::string& type) {
        if (key == "Name" && type == "s")
            return taken(readString(m, 's', d.name));
        if (key == "Alias" && type == "s")
            return taken(readString(m, 's', d.alias));
        if (key == "Address" && type == "s")
            return taken(readString(m, 's', d.address));
        if (key == "Adapter" && type == "o")
            return taken(readString(m, 'o', d.adapter));
        if (key == "Paired" && type == "b")
            return taken(readBool(m, d.paired));
        if (key == "UUIDs" && type == "as")
            return taken(readHasSerialPort(m, d.serialPort));
        return 0;
    });
}

bool readAdapter(sd_bus_message* m, Adapter& a) {
    return readProperties(m, [&](const std::string& key, const std::string& type) {
        if (key == "Powered" && type == "b")
            return taken(readBool(m, a.powered));
        return 0;
    });
}

// The answer of GetManagedObjects: a{oa{sa{sv}}}.
bool readObjects(sd_bus_message* m, std::map<std::string, Adapter>& adapters, std::vector<Device>& devices) {
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}") <= 0)
        return false;
    int r;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        if (sd_bus_message_read_basic(m, SD_BUS_TYPE_OBJECT_PATH, &path) < 0 ||
            sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}") <= 0)
            return false;
        int e;
        while ((e = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
            const char* interface = nullptr;
            if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &interface) < 0)
                return false;
            const std::string name(interface);
            bool ok = true;
            if (name == "org.bluez.Adapter1") {
                // adapters[path] creates the entry before Powered is read, so an adapter with no
                // Powered property still counts, as switched off.
                ok = readAdapter(m, adapters[path]);
            } else if (name == "org.bluez.Device1") {
                Device d;
                ok = readDevice(m, d);
                // Every Device1 object is collected, paired or not; filtering happens after the
                // whole reply is read.
                devices.push_back(std::move(d));
            } else {
                // Property dictionaries of other interfaces are skipped whole.
                ok = sd_bus_message_skip(m, "a{sv}") >= 0;
            }
            if (!ok || sd_bus_message_exit_container(m) < 0)
                return false;
        }
        // These exits close the object's interface array and then its dict entry.
        if (e < 0 || sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0)
            return false;
    }
    return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

}  // namespace

PairedMeters findPairedMeters(const std::string& busAddress) {
    PairedMeters found;
    Bus bus = openBus(busAddress);
    if (!bus)
        return found;
    sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUs);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus.get(), "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                     "GetManagedObjects", &error, &reply, "");
    // Only r is used, so the error is freed at once, and any failure of the call counts as no
    // BlueZ.
    sd_bus_error_free(&error);
    if (r < 0)
        return found;  // no BlueZ on this bus
    Message owned(reply);

    std::map<std::string, Adapter> adapters;
    std::vector<Device> devices;
    if (!readObjects(reply, adapters, devices))
        return found;
    // No object on the bus has the Adapter1 interface.
    if (adapters.empty()) {
        found.state = AdapterState::NoAdapter;
        return found;
    }
    const bool anyOn =
        std::any_of(adapters.begin(), adapters.end(), [](const auto& a) { return a.second.powered; });
    found.state = anyOn ? AdapterState::Ready : AdapterState::AdapterOff;
    for (const Device& d : devices) {
        // d.adapter is the object path from the device's Adapter property; a device whose adapter
        // path is not among the collected adapters is dropped.
        const auto adapter = adapters.find(d.adapter);
        if (!d.paired || !d.serialPort || d.address.empty() || adapter == adapters.end() ||
            !adapter->second.powered)
            continue;
        // The display name is the alias, else the name, else the address. Example: an empty alias
        // with name "Meter" gives "Meter".
        found.meters.push_back({!d.alias.empty()  ? d.alias
                                : !d.name.empty() ? d.name
                                                  : d.address,
                                d.address});
    }
    // Ordering by name, then address, keeps two meters with the same name in a fixed order.
    std::sort(found.meters.begin(), found.meters.end(), [](const PairedMeter& a, const PairedMeter& b) {
        return std::tie(a.name, a.address) < std::tie(b.name, b.address);
    });
    return found;
}

}  // namespace gloss::bluetooth
