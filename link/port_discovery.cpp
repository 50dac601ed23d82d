/*
 * Finds and lists the serial ports the link can use: the instrument's USB port by its vendor and
 * product identifiers, the port named in the stored settings, every system port, and the Bluetooth
 * candidates. choosePort ranks them as the dialog's choice, then the USB port, then the stored
 * port, and storedPort falls back to portPathForNumber when no name is stored. portNumberOf gives
 * the trailing number that sorting and the rfcomm filter rely on. Every call asks QSerialPortInfo
 * or the file system afresh; nothing is cached.
 */
#include "link/port_discovery.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <utility>

namespace lumetra {

// The first port in availablePorts order that carries both identifiers and matches them wins;
// ports lacking either identifier are skipped.
QString findDevicePort() {
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        if (info.hasVendorIdentifier() && info.hasProductIdentifier() &&
            info.vendorIdentifier() == kInstrumentVendorId &&
            info.productIdentifier() == kInstrumentProductId)
            return info.systemLocation();
    }
    return {};
}

// On Windows 3 gives "COM3"; elsewhere numbers shift down by one, so 3 gives "/dev/ttyS2", and 0
// or a negative number clamps to "/dev/ttyS0".
QString portPathForNumber(int number) {
#if defined(Q_OS_WIN)
    return QStringLiteral("COM%1").arg(number);
#else
    // Serial port n of the numbered world is the n-th UART device.
    return QStringLiteral("/dev/ttyS%1").arg(std::max(number - 1, 0));
#endif
}

QString storedPort(const LinkPortSettings& settings) {
    // A name of only spaces counts as unset; a set name is returned trimmed.
    if (!settings.portName.trimmed().isEmpty())
        return settings.portName.trimmed();
    return portPathForNumber(settings.portNumber);
}

QString choosePort(const QString& chosenPort, const QString& devicePort, const LinkPortSettings& settings) {
    if (!chosenPort.isEmpty())
        return chosenPort;
    if (!devicePort.isEmpty())
        return devicePort;
    return storedPort(settings);
}

int portNumberOf(const QString& portName) {
    static const QRegularExpression trailingDigits(QStringLiteral("(\\d+)$"));
    const auto match = trailingDigits.match(portName);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    // At most nine digits are converted, so the value fits in an int; leading zeros vanish, as
    // "ttyS007" gives 7.
    const int n = match.captured(1).left(9).toInt(&ok);
    return ok ? n : -1;
}

namespace {

// "ttyS10" after "ttyS9": ports sort by their name without the number, then by number.
void sortByNumber(QStringList& ports) {
    static const QRegularExpression digits(QStringLiteral("\\d+$"));
    // The key is the name before its digits plus the number, so "ttyS9" sorts before "ttyS10". A
    // name without digits gets -1 and sorts before numbered names with the same stem; stable_sort
    // keeps names with equal keys, such as "x01" and "x1", in their listed order.
    const auto key = [](const QString& port) {
        const auto match = digits.match(port);
        return std::pair(match.hasMatch() ? port.left(match.capturedStart()) : port, portNumberOf(port));
    };
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString& a, const QString& b) { return key(a) < key(b); });
}

}  // namespace

QStringList systemPorts() {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) ports << info.systemLocation();
    ports.removeDuplicates();
    sortByNumber(ports);
    return ports;
}

QStringList portsToOffer(const LinkPortSettings& settings) {
    QStringList ports = systemPorts();
    const QString stored = storedPort(settings);
    // The stored port is appended after the sorted list, not sorted into it.
    if (!ports.contains(stored))
        ports << stored;
    return ports;
}

QStringList bluetoothPorts(const QString& dir) {
#if defined(Q_OS_LINUX)
    const QDir devices(dir.isEmpty() ? QStringLiteral("/dev") : dir);
    QStringList ports;
    // Device nodes are not regular files, so QDir::System is needed to list them; a name without a
    // trailing number is dropped.
    for (const QString& name : devices.entryList({QStringLiteral("rfcomm*")}, QDir::System | QDir::Files))
        if (portNumberOf(name) >= 0)
            ports << devices.filePath(name);
    sortByNumber(ports);
    return ports;
#else
    // Elsewhere the system's port list names Bluetooth ports by description.
    Q_UNUSED(dir);
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.description().contains(QStringLiteral("Bluetooth"), Qt::CaseInsensitive))
            ports << info.systemLocation();
    sortByNumber(ports);
    return ports;
#endif
}

bool portPresent(const QString& portName) {
#if defined(Q_OS_WIN)
    // Windows port names are matched case-insensitively against the live list; elsewhere the name
    // is a path, and its existence decides.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(portName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
#else
    return QFileInfo::exists(portName);
#endif
}

}  // namespace lumetra
