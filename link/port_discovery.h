#pragma once
// Where the instrument's serial port is: its own USB device (0483:5740) first,
// then the port the user stored. Bluetooth candidates are the system's
// Bluetooth serial ports; a probe frame decides among them (see
// InstrumentLink::connectBluetooth). Read-only: nothing here changes the
// system's port tables.
#include <QString>
#include <QStringList>

namespace lumetra {

inline constexpr quint16 kInstrumentVendorId = 0x0483;
inline constexpr quint16 kInstrumentProductId = 0x5740;

// Section ScanComPort of the configuration file. The application's
// configuration reads and writes it; the link only uses it.
struct LinkPortSettings {
    int portNumber = 1;  // PortNumber: "COM%d" where ports are numbered
    QString portName;    // PortName: a device path such as /dev/ttyACM0; wins when set
    friend bool operator==(const LinkPortSettings&, const LinkPortSettings&) = default;
};

// The system location of the instrument's USB serial port, or an empty string.
QString findDevicePort();

// The port the stored settings name: PortName when set, else the platform's
// name for PortNumber (COM1 is /dev/ttyS0 on Linux).
QString storedPort(const LinkPortSettings& settings);

// Choice of port at connect time: the port chosen in the connect dialog when
// there is one, else the instrument's USB port when found, else the stored port.
QString choosePort(const QString& chosenPort, const QString& devicePort, const LinkPortSettings& settings);

// The platform's name for a numbered port ("COM3", "/dev/ttyS2").
QString portPathForNumber(int number);
// The number a port name ends with ("/dev/rfcomm1" -> 1, "COM7" -> 7), or -1.
int portNumberOf(const QString& portName);

// Every serial port the system has, by system location, sorted; for the
// connect dialog, which adds the stored port to them.
QStringList systemPorts();

// What the connect dialog offers: the system's ports, then the stored port
// when the system does not list it (a simulator's link, an unplugged adapter).
QStringList portsToOffer(const LinkPortSettings& settings);

// Bluetooth serial ports of the system (on Linux /dev/rfcomm*), sorted by number.
// dir is where to look; tests point it at a folder of their own.
QStringList bluetoothPorts(const QString& dir = {});

// Whether a port still exists (a removed USB device's port vanishes).
bool portPresent(const QString& portName);

}  // namespace lumetra
