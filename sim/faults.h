#pragma once
// Faults the simulator can inject, switchable per run (command line) and at
// run time (control channel). One text form serves both:
//
//   drop [at K | at block B]        no answer
//   mute [at …]                     no answer from then on, until the faults are cleared
//   head [at …] / tail [at …]       answer with a wrong head (0xAB) or tail (0xFE)
//   index [at …]                    block answer carrying the next block's index
//   garbage N [at …]                N stray bytes written before the answer
//   noise HH[,HH…] [at …]           these stray bytes (hexadecimal) written before the answer
//   glue [at …]                     answer held back and written together with the next one
//   unplug [at …]                   the terminal is closed instead of answering
//   nak F[,F…]                      FRAME_NAK for these upload frames
//   hwerror F[,F…]                  an upload answer that is neither ACK nor NAK
//   pieces A[,B…]                   every write cut into pieces of these sizes
//   latency MS                      every answer delayed by MS milliseconds
//   baud RATE                       bytes paced as on a serial line (10 bits per byte)
//
// "at K" counts requests from the moment the fault is armed (1 = the next
// one, the default); "at block B" waits for the request of block B. Upload
// frames are numbered from 0 within each upload, resends included, so
// "nak 2,3" rejects frame 2 and its resend. Triggered faults fire once;
// pieces, latency and baud stay until cleared.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gloss::sim {

enum class AnswerFault { Drop, Mute, WrongHead, WrongTail, WrongIndex, Garbage, Glue, Unplug };

struct Trigger {
    std::uint64_t request = 1;           // relative to arming; made absolute by the instrument
    std::optional<std::uint16_t> block;  // instead of a request number
};

struct ArmedFault {
    AnswerFault kind;
    Trigger trigger;
    std::uint32_t garbageBytes = 0;
    std::vector<std::uint8_t> noise;  // given stray bytes instead of random ones
};

// Delivery shaping, applied by the transport.
struct DeliveryShape {
    std::vector<std::size_t> pieces;  // empty: one write
    std::uint32_t latencyMs = 0;
    std::uint32_t baud = 0;  // 0: as fast as the terminal takes it
    bool any() const { return !pieces.empty() || latencyMs || baud; }
};

// One parsed fault text: what it adds.
struct FaultSetting {
    std::optional<ArmedFault> answer;
    std::set<std::uint32_t> nakFrames;
    std::set<std::uint32_t> hwErrorFrames;
    std::optional<std::vector<std::size_t>> pieces;
    std::optional<std::uint32_t> latencyMs;
    std::optional<std::uint32_t> baud;
};

// Parses one fault text; on failure returns nullopt and sets `error`.
std::optional<FaultSetting> parseFault(std::string_view text, std::string& error);

// Shared number parsing for options and commands (whole text, no sign, no
// junk); lists are separated by ',', '+' or ':'.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t max, int base = 10);
std::optional<std::vector<std::uint64_t>> parseUnsignedList(std::string_view text, std::uint64_t max,
                                                            int base = 10);
std::vector<std::string_view> splitWords(std::string_view text);

}  // namespace gloss::sim
