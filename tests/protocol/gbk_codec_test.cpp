/*
 * Tests the GBK codec used for standard names. gbkToUtf8 turns GBK bytes into UTF-8 and puts the
 * replacement mark where bytes do not decode. utf8ToGbk encodes the other way and gives nullopt
 * when a character has no GBK code. utf8ToGbkFitting fits typed text into kNameBytes, and
 * gbkWholePrefix measures stored bytes without splitting a two-byte character. Table cases run in
 * loops, with SCOPED_TRACE naming any case that fails. A last test walks every byte and byte pair
 * to prove that decoding then encoding gives back the same bytes.
 */
#include "protocol/gbk_codec.h"

#include <gtest/gtest.h>

#include <string>

using namespace gloss;

namespace {

// GBK bytes of the characters used below.
const std::string kHong = "\xBA\xEC";  // 红
const std::string kSe = "\xC9\xAB";    // 色
const std::string kBiao = "\xB1\xEA";  // 标
const std::string kYang = "\xD1\xF9";  // 样
// Kept as a string so expected texts can be built by concatenation; the round-trip test also
// searches for it to spot failed decodes.
const std::string kFffd(kReplacement);

struct DecodeCase {
    const char* name;
    std::string gbk;
    std::string text;
};

// A lead byte pairs with a following 0x40–0x7E byte, so "\xC9A" becomes one character. A digit is
// not a trail byte: "\xC9" "1" gives one mark and keeps the 1. An unknown pair such as A2 A0 uses
// up both bytes for a single mark.
TEST(GbkCodec, DecodesNamesAndMarksWhatDoesNotDecode) {
    const DecodeCase cases[] = {
        {"empty", "", ""},
        {"ASCII", "STD001", "STD001"},
        {"four Chinese characters", kHong + kSe + kBiao + kYang, "红色标样"},
        {"mixed", "A" + kHong + kSe + "1", "A红色1"},
        {"code page 936's euro sign", "\x80", "€"},
        {"lead byte cut off at the end", "A" + kHong + "\xC9", "A红" + kFffd},
        {"lead byte before a digit keeps the digit",
         "\xC9"
         "1",
         kFffd + "1"},
        {"0x40-0x7E are trail bytes too",
         "\xC9"
         "A",
         "葾"},
        {"0xFF is no character", "\xFF" + kSe, kFffd + "色"},
        {"unknown pair is one mark",
         "\xA2\xA0"
         "B",
         kFffd + "B"},
        {"a bad byte between characters", kHong + "\xFF" + kSe, "红" + kFffd + "色"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkToUtf8(c.gbk), c.text);
    }
}

// Encoding is all-or-nothing: one character without a GBK code, the replacement mark itself, or
// UTF-8 cut short (0xC3 with no continuation) makes the whole result nullopt.
TEST(GbkCodec, EncodesOnlyWhatGbkCanHold) {
    EXPECT_EQ(utf8ToGbk("红色标样"), kHong + kSe + kBiao + kYang);
    EXPECT_EQ(utf8ToGbk("A红"), "A" + kHong);
    EXPECT_EQ(utf8ToGbk("€"), "\x80");
    EXPECT_EQ(utf8ToGbk(""), "");
    EXPECT_EQ(utf8ToGbk("\xF0\x9F\x98\x80"), std::nullopt);  // an emoji has no GBK code
    EXPECT_EQ(utf8ToGbk(kFffd), std::nullopt);               // nor has the replacement mark
    EXPECT_EQ(utf8ToGbk("A\xC3"), std::nullopt);             // broken UTF-8
}

struct FitCase {
    const char* name;
    std::string text;
    std::string bytes;
    bool skipped;
    bool cut;
};

// Characters are added until the next one would pass the limit. For "A红色标", A ends at byte 1, 红 at
// 3 and 色 at 5; 标 would end at 7, so it is left off and cut is set. Characters dropped for lacking
// a code set skipped, not cut.
TEST(GbkCodec, TypedNamesFitSixBytesWithoutSplittingACharacter) {
    const FitCase cases[] = {
        {"8 bytes cut to 6", "红色标样", kHong + kSe + kBiao, false, true},
        {"5 bytes fit", "A红色", "A" + kHong + kSe, false, false},
        {"exactly 6 bytes", "AB红色", "AB" + kHong + kSe, false, false},
        {"a character ending at byte 7 is left off whole", "A红色标", "A" + kHong + kSe, false, true},
        {"AB红色标: cut after 红色", "AB红色标", "AB" + kHong + kSe, false, true},
        {"ASCII cut at 6", "ABCDEFG", "ABCDEF", false, true},
        {"characters without a code are left out", "红\xF0\x9F\x98\x80色", kHong + kSe, true, false},
        {"replacement marks are left out", kFffd + "A", "A", true, false},
        {"empty", "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GbkFit fit = utf8ToGbkFitting(c.text);
        EXPECT_EQ(fit.bytes, c.bytes);
        EXPECT_EQ(fit.skipped, c.skipped);
        EXPECT_EQ(fit.cut, c.cut);
        EXPECT_LE(fit.bytes.size(), kNameBytes);
    }
}

struct PrefixCase {
    const char* name;
    std::string gbk;
    std::size_t maxBytes;
    std::size_t length;
};

// For "ABCDE\xC9F", C9 pairs with F, so that pair would take bytes 6–7 and the length stops at 5.
// A lead byte before a digit, at the end, or a stray 0xFF counts as one byte.
TEST(GbkCodec, StoredBytesAreCutBeforeASplitCharacter) {
    const PrefixCase cases[] = {
        {"pairs end at 6", kHong + kSe + kBiao + kYang, 6, 6},
        {"a pair would end at 7", "A" + kHong + kSe + kBiao, 6, 5},
        {"short text whole", "AB", 6, 2},
        {"a lead byte before a digit counts alone",
         "\xC9"
         "12345678",
         6, 6},
        {"a lead byte before a letter pairs with it",
         "\xC9"
         "ABCDEFG",
         6, 6},
        {"a pair with a letter would end at 7",
         "ABCDE\xC9"
         "F",
         6, 5},
        {"stray 0xFF bytes count alone", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 6, 6},
        {"a lead byte at the end counts alone", "ABCDE\xC9", 6, 6},
        {"nothing fits in 1 byte", kHong, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkWholePrefix(c.gbk, c.maxBytes), c.length);
    }
}

// Every byte and byte pair: what decodes without a mark encodes back to the
// very same bytes, so a name shown and saved unedited never changes.
TEST(GbkCodec, EveryDecodableCodeEncodesBackToItsBytes) {
    int characters = 0;
    auto check = [&](const std::string& bytes) {
        const std::string text = gbkToUtf8(bytes);
        // Bytes that decode to a mark make no round-trip promise, so they are neither counted nor
        // checked.
        if (text.find(kFffd) != std::string::npos)
            return;
        ++characters;
        EXPECT_EQ(utf8ToGbk(text), bytes) << "bytes " << std::hex << int(std::uint8_t(bytes[0]));
    };
    // Byte 0 is left out; 0x80 is included because it decodes to the euro sign.
    for (int b = 1; b <= 0x80; ++b) check(std::string(1, char(b)));
    // Every lead 0x81–0xFE with every trail 0x40–0xFE, 126 × 191 pairs.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) check(std::string{char(lead), char(trail)});
    // GB2312's 7,445 characters and the rest of GBK's 21,886.
    EXPECT_GT(characters, 21000);
}

}  // namespace
