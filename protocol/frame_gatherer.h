#pragma once
// Cuts the received byte stream into 38-byte frames.
//
// Answers are gathered with resynchronisation: a 38-byte window is a frame
// only when it is whole (head, tail and checksum, see isWholeFrame). Otherwise the bytes before
// the next head byte from which a whole frame can still start are dropped and
// gathering goes on from there, so stray bytes (a USB adapter at plug-in, a
// weak radio link) cost at most the answer they touch, never the frames after
// it. The simulator gathers the host's requests by fixed count, as the meter
// does: probe and new-standard requests carry no checksum.
//
// A handler that returns false ends the delivery: the rest of it and any
// partial frame are dropped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "protocol/frame.h"

namespace gloss {

// What a received answer must be to count as a frame: head, tail and
// checksum. Probe and new-standard answers are taken without one, as their
// requests go out: a meter may answer them in kind.
inline bool isWholeFrame(std::span<const std::uint8_t, kFrameSize> frame) {
    return frame[0] == kFrameHead && frame[36] == kFrameTail &&
           (frame[37] == frameChecksum(frame) || !commandAwaitsAnswer(frame[1]));
}

class FrameGatherer {
public:
    enum class Cutting { Resynchronising, FixedCount };

    explicit FrameGatherer(Cutting cutting = Cutting::Resynchronising) : cutting_(cutting) {}

    template <typename OnFrame>
    void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
        if (cutting_ == Cutting::FixedCount) {
            feedByCount(bytes, onFrame);
            return;
        }
        std::size_t used = 0;
        while (used < bytes.size()) {
            if (count_ == 0) {
                // Nothing gathered: a frame starts at a head byte, and one
                // that lies whole in this delivery is checked where it lies.
                const void* head = std::memchr(bytes.data() + used, kFrameHead, bytes.size() - used);
                if (!head)
                    return;
                used = std::size_t(static_cast<const std::uint8_t*>(head) - bytes.data());
                if (bytes.size() - used >= kFrameSize) {
                    const std::span<const std::uint8_t, kFrameSize> window(bytes.data() + used, kFrameSize);
                    if (!isWholeFrame(window)) {
                        used += nextPossibleStart(window);
                        continue;
                    }
                    used += kFrameSize;
                    if (!deliver(InstrumentFrame::fromBytes(window), onFrame))
                        return;
                    continue;
                }
            }
            const std::size_t take = std::min(kFrameSize - count_, bytes.size() - used);
            std::copy_n(bytes.begin() + used, take, buffer_.bytes.begin() + count_);
            count_ += take;
            used += take;
            if (count_ < kFrameSize)
                return;
            if (!isWholeFrame(buffer_.bytes)) {
                const std::size_t start = nextPossibleStart(buffer_.bytes);
                std::copy(buffer_.bytes.begin() + start, buffer_.bytes.end(), buffer_.bytes.begin());
                count_ = kFrameSize - start;
                continue;
            }
            count_ = 0;
            if (!deliver(buffer_, onFrame))  // a copy: the handler may feed again
                return;
        }
    }
    void reset() { count_ = 0; }
    std::size_t pending() const { return count_; }

private:
    // False when the handler ended the delivery.
    template <typename OnFrame>
    bool deliver(InstrumentFrame frame, OnFrame& onFrame) {
        if constexpr (std::is_same_v<decltype(onFrame(frame)), bool>) {
            if (!onFrame(frame)) {
                count_ = 0;
                return false;
            }
        } else {
            onFrame(frame);
        }
        return true;
    }

    template <typename OnFrame>
    void feedByCount(std::span<const std::uint8_t> bytes, OnFrame& onFrame) {
        std::size_t used = 0;
        while (used < bytes.size()) {
            const std::size_t take = std::min(kFrameSize - count_, bytes.size() - used);
            std::copy_n(bytes.begin() + used, take, buffer_.bytes.begin() + count_);
            count_ += take;
            used += take;
            if (count_ == kFrameSize) {
                count_ = 0;
                if (!deliver(buffer_, onFrame))
                    return;
            }
        }
    }

    // A full window that is not a frame: where the next frame can start. Only
    // at a head byte, and only if the bytes already here agree with it: its
    // tail, when that falls inside the window (a start at 1 puts it at 37).
    static std::size_t nextPossibleStart(std::span<const std::uint8_t, kFrameSize> window) {
        for (std::size_t start = 1; start < kFrameSize; ++start) {
            const void* head = std::memchr(window.data() + start, kFrameHead, kFrameSize - start);
            if (!head)
                break;
            start = std::size_t(static_cast<const std::uint8_t*>(head) - window.data());
            if (start + kTailOffset >= kFrameSize || window[start + kTailOffset] == kFrameTail)
                return start;
        }
        return kFrameSize;
    }

    static constexpr std::size_t kTailOffset = 36;

    Cutting cutting_;
    InstrumentFrame buffer_;
    std::size_t count_ = 0;  // gathered bytes; when any, the first is a head byte
};

}  // namespace gloss
