#pragma once
// Lumetra's end of the instrument link: the serial port (9,600 baud, 8N1) on
// the event loop of the thread that owns the link (the user-interface
// thread), port discovery, and the shared link engine (gloss::LinkCore) that
// turns the received bytes into the notifications below.
//
// Every request sends one frame and returns at once; the answer comes back
// later as a signal. Signals carry values, never pointers into the link. The
// notifications the instrument's software sends (measurement, identification,
// calibration, read done, upload acknowledgement and completion) are emitted
// directly from the link's handlers, before the link goes on with that answer;
// those it posts (read progress, new-standard result, link closed, the arrival
// check's link opened) reach their receivers from the event loop, so a slot
// that opens a message box never holds up the port's input. While a memory
// read runs over a link that answers within half a millisecond, the port's
// handler serves the next answers itself for up to 5 ms at a time; the read
// progress of those blocks then reaches its receivers together, in order.
//
// An answer lost on the line is asked for again (gloss::RerequestPolicy: a
// few hundred milliseconds of silence, three repeats); askingAgain() tells
// the status bar meanwhile. When the repeats stay unanswered the link is lost.
//
// A lost link (the repeats unanswered, the answer time-out while an answer is awaited, a port that
// fails while open, the instrument's port vanishing, the instrument ending the
// link, disconnectLink()) always ends the same way: the port is closed, the
// link state becomes 0, a running memory read is abandoned and linkClosed() is
// emitted once.
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "link/bluez/paired_meters.h"
#include "link/port_discovery.h"
#include "protocol/frame.h"
#include "protocol/geometry.h"
#include "protocol/link_core.h"
#include "protocol/link_messages.h"
#include "protocol/standard_list.h"

namespace lumetra {

// Results of the link's operations: 0 success, negative failure.
enum LinkResult : int {
    LINK_OK = 0,
    LINK_PORT_NOT_OPEN = -1,
    LINK_NO_GEOMETRY = gloss::LINK_NO_GEOMETRY,        // no version answer with V6/V7/V8 yet
    LINK_IMAGE_UNUSABLE = gloss::LINK_IMAGE_UNUSABLE,  // a V8 capacity that cannot be laid out
};

class InstrumentLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultAnswerTimeoutMs = int(gloss::LinkPolicy::lumetra().answerTimeoutMs);

    explicit InstrumentLink(QObject* parent = nullptr);
    // Another policy than Lumetra's, e.g. the read of every block to compare with.
    explicit InstrumentLink(gloss::LinkPolicy policy, QObject* parent = nullptr);
    ~InstrumentLink() override;  // closes the port without signals

    // ---- settings ----
    // Section ScanComPort, as the configuration read it at start.
    void setPortSettings(const LinkPortSettings& settings);
    // What to write back at exit: the stored values, updated to the port last opened.
    LinkPortSettings portSettings() const;
    // How long an unanswered request may wait before the link counts as lost.
    void setAnswerTimeoutMs(int ms);
    int answerTimeoutMs() const;
    // Finds the instrument's USB port (default: findDevicePort()). Tests and
    // machines whose instrument shows no USB identifiers replace it.
    void setDeviceFinder(std::function<QString()> finder);

    // ---- connecting ----
    // Opens the chosen port (see connectPort), else the instrument's USB port,
    // else the stored port, as a USB link. Returns 1 when a port is open (also
    // when one already was), 0 when it could not be opened. The first call
    // starts watching device arrival and removal. After linkOpened(1) the link
    // itself asks for version, identification and capacity, in that order.
    int connectUsb();
    // The connect dialog's choice: remembers the port and, from now on,
    // connectUsb() uses it without discovery. Then connects as connectUsb().
    int connectPort(const QString& portName);
    // Searches the Bluetooth candidates with the probe frame, 200 ms each: the
    // paired meters BlueZ knows (pairedMeters(), each over its own stream, see
    // connectPairedMeter), then the system's Bluetooth serial ports (default:
    // bluetoothPorts()). The first that sends anything back becomes a
    // Bluetooth link (linkOpened(2)). Returns 1 when found, 0 otherwise (also
    // when a port is already open: disconnect first). Asking BlueZ and
    // connecting to a meter block for seconds; the window's BluetoothSearch
    // runs them off its thread and only the probe here.
    int connectBluetooth();
    int connectBluetooth(const QStringList& candidates);
    // Links one paired meter: opens its stream (meterConnector(); up to a few
    // seconds when the meter is off or out of reach) and adopts it.
    int connectPairedMeter(const gloss::bluetooth::PairedMeter& meter);
    // Takes a connected stream descriptor to a paired meter, probes it as
    // above and makes it a Bluetooth link: 1; else the descriptor is closed
    // and 0 (also when a port is already open). The settings keep no record of
    // it: PortName stays the serial port last used.
    int adoptPairedMeter(const gloss::bluetooth::PairedMeter& meter, int fd);
    // The meters paired with this computer (default: asked of BlueZ on the
    // system bus); the Bluetooth dialog lists them.
    gloss::bluetooth::PairedMeters pairedMeters() const;
    void setPairedMeterFinder(std::function<gloss::bluetooth::PairedMeters()> finder);
    // A copy of the finder, to be run on another thread.
    std::function<gloss::bluetooth::PairedMeters()> pairedMeterFinder() const;
    // Opens a connected stream descriptor to the meter at an address, or -1;
    // gives up when cancelFd (or -1: none) becomes readable (default:
    // gloss::bluetooth::connectRfcomm). Tests hand in the simulator.
    using MeterConnector = std::function<int(const std::string& address, int cancelFd)>;
    void setMeterConnector(MeterConnector connector);
    // A copy of the connector, to be run on another thread.
    MeterConnector meterConnector() const;
    // Closes the port as a lost link (emits linkClosed() when a link was up).
    void disconnectLink();
    // Device events; the platform's device monitor calls these. Arrivals are
    // gathered for 100 ms and then connect to the instrument's USB port when no
    // port is open; a removal closes the link when its port has vanished.
    void deviceArrived();
    void deviceRemoved();

    // ---- requests: LINK_OK when the frame was sent, LINK_PORT_NOT_OPEN ----
    int requestVersion();
    int requestIdentification();
    int requestCapacity();
    int requestMeasurement();
    int requestCalibration();
    // Reads the memory the list of standards is built from: the first block
    // of every standard slot, then the rest of the slots that hold a standard
    // (readProgress for each block, counted per phase, then readDone when the
    // list of standards has been rebuilt). LINK_OK also when a read is
    // already running (it goes on undisturbed); LINK_NO_GEOMETRY before a
    // version answer that names V6, V7 or V8.
    int startMemoryRead();
    bool isReading() const;
    // Abandons a running read and keeps the link up (readCancelled, no
    // readDone); the standards of the last complete read stay. The next read
    // starts at block 0. Nothing happens when no read runs.
    void cancelMemoryRead();
    // Uploads into the instrument, frame by frame with acknowledgement and one
    // resend per upload (uploadAck per acknowledged standard or frame, then
    // uploadDone). The list must stay alive and unchanged until the upload has
    // ended. At most the generation's number of standards is sent.
    int startStandardsUpload(const gloss::StandardList& list);
    int startRecordsUpload(const gloss::StandardList& list);
    // End frames, for an upload closed early. They also clear the active flag.
    int endStandardsUpload();
    int endRecordsUpload();
    bool standardsUploadActive() const;
    bool recordsUploadActive() const;
    gloss::UploadState uploadState() const;
    // One standard typed by the user: the first 28 bytes of a StandardEntry.
    int sendNewStandard(std::span<const std::uint8_t, 28> entry);

    // ---- what the link knows ----
    int linkState() const;  // 0 not linked, 1 USB, 2 Bluetooth
    bool isLinked() const;  // link state != 0
    bool isPortOpen() const;
    QString portName() const;  // the open port (a paired meter's address), or the one last opened
    QString version() const;   // "v6.0" until the first version answer
    QString model() const;     // the instrument model string
    bool singleAngle() const;  // model is "TR-300"
    gloss::Capacity capacity() const;
    std::optional<gloss::Geometry> geometry() const;
    // The standards read from the instrument. Items stay owned by the list and
    // are invalid after the next read's readDone or a delete.
    const gloss::StandardList& standards() const;
    gloss::StandardList& standards();

signals:
    void linkOpened(int kind);  // MSG_LINK_OPENED: 1 USB, 2 Bluetooth
    void linkClosed();          // MSG_LINK_CLOSED
    // True when a request was sent again for want of an answer, false once
    // every such request has its answer (linkClosed() when they stay unanswered).
    void askingAgain(bool asking);
    void measurement(gloss::Reading reading);  // MSG_MEASUREMENT, limits applied
    void identification(QString model);        // MSG_IDENTIFICATION
    void calibration(bool ok);                 // MSG_CALIBRATION
    void capacityAnswered();                   // the connect sequence's last answer: the layout is known
    // Once per block: blocks of this phase received and in all; phase is a gloss::ReadPhase
    // (slot heads looked at, then records read).
    void readProgress(int received, int total, int phase);
    void readDone();                     // MSG_READ_DONE
    void readCancelled();                // cancelMemoryRead() ended a running read
    void uploadAck(int n);               // MSG_UPLOAD_ACK, 0-based
    void uploadDone();                   // MSG_UPLOAD_DONE
    void uploadFailed();                 // second rejection or instrument error; nothing more is sent
    void newStandardResult(int result);  // MSG_NEW_STANDARD_RESULT: gloss::NewStandardResult 1-4

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace lumetra

Q_DECLARE_METATYPE(gloss::Reading)
