#pragma once
// The instrument's side of the protocol as a pure state machine: a received
// frame goes in, the bytes to send back come out. No I/O, no clock, no
// threads; the transport owns timing (see DeliveryShape) and the terminal.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/geometry.h"
#include "sim/faults.h"
#include "sim/memory_image.h"
#include "sim/random.h"

namespace gloss::sim {

// How the instrument answers a new-standard frame. Auto decides from memory:
// memory full when no slot is free, name conflict when the name exists,
// success (and the standard stored) otherwise.
enum class NewStandardMode { Auto, MemoryFull, NameConflict, FlashFailure, Success };

struct ReadingRange {
    float low = 0.0f;
    float high = 100.0f;
};

struct InstrumentConfig {
    std::string version = "V7.10";
    std::string model = "TR-380";
    Capacity capacity{100, 100};              // what the capacity answer says; V8 lays its memory out by it
    bool singleAngle = false;                 // 20° and 85° readings answered as NaN
    std::vector<Reading> readings;            // cycled; empty: random range or the built-in list
    std::optional<ReadingRange> randomRange;  // seeded pseudo-random readings
    std::uint64_t seed = 1;
    bool calibrationSucceeds = true;
    NewStandardMode newStandard = NewStandardMode::Auto;
    std::optional<std::uint8_t> probePort;  // byte 3 of the probe answer; default: echo the request
};

enum class Notice { Disconnect, ExitLink };

struct Answer {
    std::vector<std::uint8_t> bytes;  // to write as one delivery (may be empty)
    bool unplug = false;              // close the terminal instead (after writing `bytes`)
};

struct InstrumentStats {
    std::uint64_t requests = 0;  // accepted frames
    std::uint64_t ignored = 0;   // frames with a wrong head or tail, or unknown requests
    std::uint64_t answers = 0;
    std::uint64_t uploadFramesStored = 0;
    std::uint64_t uploadsCompleted = 0;
};

class Instrument {
public:
    Instrument(InstrumentConfig config, MemoryImage memory);

    // Back to a new instrument with this configuration and the memory of
    // `pristine`, of which only the blocks written since the last restart are
    // copied back (see MemoryImage::restoreFrom): cheap enough to run per
    // fuzzer input.
    void restart(InstrumentConfig config, const MemoryImage& pristine);

    Answer handle(const InstrumentFrame& request);
    // A frame the instrument sends on its own (with any held-back answer in front).
    std::vector<std::uint8_t> notice(Notice kind);
    std::vector<std::uint8_t> garbage(std::uint32_t count);

    void addFault(const FaultSetting& setting);
    void clearFaults();
    const DeliveryShape& shape() const { return shape_; }
    std::size_t armedFaults() const { return armed_.size() + nakFrames_.size() + hwErrorFrames_.size(); }

    void queueReading(const Reading& reading) { queued_.push_back(reading); }
    void setReadings(std::vector<Reading> readings);
    void setCalibration(bool succeeds) { config_.calibrationSucceeds = succeeds; }
    void setNewStandardMode(NewStandardMode mode) { config_.newStandard = mode; }
    void setModel(const std::string& model) { config_.model = model; }

    const InstrumentConfig& config() const { return config_; }
    const MemoryImage& memory() const { return memory_; }
    MemoryImage& memory() { return memory_; }
    const InstrumentStats& stats() const { return stats_; }
    bool uploadActive() const { return upload_.active; }

private:
    struct UploadSession {
        bool active = false;
        std::uint8_t command = 0;
        std::uint32_t frames = 0;  // data frames received in this upload, resends included
        InstrumentFrame last;
    };
    struct Pending {
        AnswerFault kind;
        std::uint64_t request;  // absolute request number, or 0 with a block trigger
        std::optional<std::uint16_t> block;
        std::uint32_t garbageBytes;
        std::vector<std::uint8_t> noise;
    };

    void appendGarbage(std::vector<std::uint8_t>& out, std::uint32_t count);
    std::optional<InstrumentFrame> answerFor(const InstrumentFrame& request);
    InstrumentFrame queryAnswer(const InstrumentFrame& request, bool& known);
    InstrumentFrame uploadAnswer(const InstrumentFrame& request);
    InstrumentFrame newStandardAnswer(const InstrumentFrame& request);
    Reading nextReading();

    InstrumentConfig config_;
    MemoryImage memory_;
    SeededRandom random_;
    SeededRandom garbageRandom_;
    std::vector<Reading> queued_;  // few at a time; unlike a deque, allocates nothing until used
    std::size_t cycle_ = 0;
    UploadSession upload_;

    std::vector<Pending> armed_;
    std::set<std::uint32_t> nakFrames_;
    std::set<std::uint32_t> hwErrorFrames_;
    DeliveryShape shape_;
    bool muted_ = false;              // a meter that stopped answering
    std::vector<std::uint8_t> held_;  // a glued answer waiting for the next one
    InstrumentStats stats_;
};

// The readings answered when none are configured.
std::vector<Reading> defaultReadings();

}  // namespace gloss::sim
