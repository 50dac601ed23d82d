/*
 * Parses the fault texts listed in the header into FaultSetting values, and provides the word
 * splitting and unsigned number parsing that options and commands also use. parseFault splits the
 * text into words and picks the fault by the first word. It reads the argument with parseUnsigned
 * or parseUnsignedList, and for triggered faults hands the remaining words to parseTrigger. Each
 * successful parse fills exactly one part of the setting and leaves the rest empty. Each failure
 * returns nullopt and puts a message in error.
 */
#include "sim/faults.h"

#include <charconv>

namespace gloss::sim {

// Splits on spaces, tabs, CR and LF, and never yields an empty word: "  at\tblock 3 " gives at,
// block and 3, and blank text gives an empty list.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Accepts only when from_chars uses up the whole text. A sign, a base prefix, trailing junk, a
// 64-bit overflow or a value above max all fail; in base 16, "FF" gives 255, while "0xFF" stops
// after the 0 and is refused.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t max, int base) {
    std::uint64_t value = 0;
    if (text.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// Each item between separators must parse on its own, so "1,,2" or a leading or trailing separator
// fails the whole list, and a successful list always holds at least one value; "00+AA:13" in base
// 16 gives 0, 170 and 19.
std::optional<std::vector<std::uint64_t>> parseUnsignedList(std::string_view text, std::uint64_t max,
                                                            int base) {
    std::vector<std::uint64_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find_first_of(",+:", start);
        auto value = parseUnsigned(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start), max, base);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos)
            return values;
        start = comma + 1;
    }
}

namespace {

// The trigger must use up all the remaining words. None keeps the default, which is the next
// request. Two words are 'at K' with K from 1 to 1e9, and three are 'at block B' with B up to
// 65535, so any extra words after a valid trigger fail.
bool parseTrigger(const std::vector<std::string_view>& words, std::size_t from, Trigger& trigger,
                  std::string& error) {
    if (from == words.size())
        return true;
    if (words[from] != "at") {
        error = "expected 'at K' or 'at block B', got '" + std::string(words[from]) + "'";
        return false;
    }
    if (from + 2 == words.size()) {
        auto k = parseUnsigned(words[from + 1], 1'000'000'000);
        if (!k || *k == 0) {
            error = "request number must be 1 or more";
            return false;
        }
        trigger.request = *k;
        return true;
    }
    if (from + 3 == words.size() && words[from + 1] == "block") {
        auto b = parseUnsigned(words[from + 2], 0xFFFF);
        if (!b) {
            error = "block index must be 0-65535";
            return false;
        }
        trigger.block = std::uint16_t(*b);
        return true;
    }
    error = "expected 'at K' or 'at block B'";
    return false;
}

}  // namespace

std::optional<FaultSetting> parseFault(std::string_view text, std::string& error) {
    const auto words = splitWords(text);
    if (words.empty()) {
        error = "empty fault";
        return std::nullopt;
    }
    const std::string_view kind = words[0];
    FaultSetting setting;

    static constexpr struct {
        std::string_view name;
        AnswerFault fault;
    } kTriggered[] = {{"drop", AnswerFault::Drop},        {"mute", AnswerFault::Mute},
                      {"head", AnswerFault::WrongHead},   {"tail", AnswerFault::WrongTail},
                      {"index", AnswerFault::WrongIndex}, {"glue", AnswerFault::Glue},
                      {"unplug", AnswerFault::Unplug}};
    for (const auto& t : kTriggered) {
        if (kind != t.name)
            continue;
        // For these kinds garbageBytes stays 0 and only the trigger is read, so 'drop at block 4'
        // sets block 4 and leaves request at 1.
        ArmedFault armed{t.fault, {}, 0, {}};
        if (!parseTrigger(words, 1, armed.trigger, error))
            return std::nullopt;
        setting.answer = armed;
        return setting;
    }
    if (kind == "garbage") {
        // The count must be present and lie from 1 to 4096; the trigger words start after it, as
        // in 'garbage 16 at 3'.
        auto n = words.size() > 1 ? parseUnsigned(words[1], 4096) : std::nullopt;
        if (!n || *n == 0) {
            error = "garbage needs a byte count 1-4096";
            return std::nullopt;
        }
        ArmedFault armed{AnswerFault::Garbage, {}, std::uint32_t(*n), {}};
        if (!parseTrigger(words, 2, armed.trigger, error))
            return std::nullopt;
        setting.answer = armed;
        return setting;
    }
    if (kind == "noise") {
        auto values = words.size() > 1 ? parseUnsignedList(words[1], 0xFF, 16) : std::nullopt;
        if (!values || values->size() > 4096) {
            error = "noise needs hexadecimal bytes, e.g. 'noise 00,AA,13,FF'";
            return std::nullopt;
        }
        // Each value was limited to 0xFF, so narrowing to bytes keeps every value whole. The noise
        // becomes a Garbage fault whose garbageBytes is the number of given bytes.
        std::vector<std::uint8_t> bytes(values->begin(), values->end());
        ArmedFault armed{AnswerFault::Garbage, {}, std::uint32_t(bytes.size()), std::move(bytes)};
        if (!parseTrigger(words, 2, armed.trigger, error))
            return std::nullopt;
        setting.answer = std::move(armed);
        return setting;
    }
    if (kind == "nak" || kind == "hwerror") {
        // Takes exactly one argument and no trigger; frames go into a set, so 'nak 1,1' counts
        // once.
        auto frames = words.size() == 2 ? parseUnsignedList(words[1], 0xFFFFFFFFu) : std::nullopt;
        if (!frames) {
            error = std::string(kind) + " needs upload frame numbers, e.g. '" + std::string(kind) + " 0,2'";
            return std::nullopt;
        }
        auto& target = kind == "nak" ? setting.nakFrames : setting.hwErrorFrames;
        for (auto f : *frames) target.insert(std::uint32_t(f));
        return setting;
    }
    if (kind == "pieces") {
        auto sizes = words.size() == 2 ? parseUnsignedList(words[1], 4096) : std::nullopt;
        if (!sizes) {
            error = "pieces needs sizes, e.g. 'pieces 10,28'";
            return std::nullopt;
        }
        std::vector<std::size_t> pieces;
        for (auto s : *sizes) {
            if (s == 0) {
                error = "piece sizes must be 1 or more";
                return std::nullopt;
            }
            pieces.push_back(std::size_t(s));
        }
        setting.pieces = pieces;
        return setting;
    }
    if (kind == "latency") {
        auto ms = words.size() == 2 ? parseUnsigned(words[1], 600'000) : std::nullopt;
        if (!ms) {
            error = "latency needs milliseconds 0-600000";
            return std::nullopt;
        }
        setting.latencyMs = std::uint32_t(*ms);
        return setting;
    }
    if (kind == "baud") {
        auto rate = words.size() == 2 ? parseUnsigned(words[1], 4'000'000) : std::nullopt;
        // 0 switches pacing off; any other rate below 300 is refused.
        if (!rate || (*rate != 0 && *rate < 300)) {
            error = "baud needs a rate of 300 or more (0 switches pacing off)";
            return std::nullopt;
        }
        setting.baud = std::uint32_t(*rate);
        return setting;
    }
    error = "unknown fault '" + std::string(kind) +
            "' (drop, mute, head, tail, index, garbage, noise, glue, unplug, nak, hwerror, pieces, latency, "
            "baud)";
    return std::nullopt;
}

}  // namespace gloss::sim
