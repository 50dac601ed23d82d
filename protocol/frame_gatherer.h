#pragma once
// Cuts the received byte stream into 38-byte frames. There is no
// resynchronisation: a frame ends wherever the count reaches 38, and bytes of
// the same delivery that did not fit start the next frame. A handler that
// returns false ends the delivery: the rest of it and any partial frame are
// dropped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "frame.h"

namespace gloss {

class FrameGatherer {
public:
    template <typename OnFrame>
    void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
        std::size_t used = 0;
        while (used < bytes.size()) {
            const std::size_t take = std::min(kFrameSize - count_, bytes.size() - used);
            std::copy_n(bytes.begin() + used, take, buffer_.bytes.begin() + count_);
            count_ += take;
            used += take;
            if (count_ == kFrameSize) {
                count_ = 0;
                const InstrumentFrame frame = buffer_;  // the handler may feed again
                if constexpr (std::is_same_v<decltype(onFrame(frame)), bool>) {
                    if (!onFrame(frame)) {
                        count_ = 0;
                        return;
                    }
                } else {
                    onFrame(frame);
                }
            }
        }
    }
    void reset() { count_ = 0; }
    std::size_t pending() const { return count_; }

private:
    InstrumentFrame buffer_;
    std::size_t count_ = 0;
};

}  // namespace gloss
