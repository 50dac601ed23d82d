/*
 * Reads the shared string table from an SST record and its CONTINUE records, and writes one back.
 * PieceReader walks the record pieces as one byte stream, except inside character data, where each
 * piece border is followed by a new option byte that picks the width. parseSharedStrings drives it
 * one string at a time. SstWriter appends records straight onto the output, patches each length
 * when the record closes and opens a CONTINUE when room runs out. writeSharedStrings uses it and
 * gathers the bucket positions for EXTSST.
 */
#include "export/biff_sst.h"

#include <algorithm>

namespace gloss::xls {
namespace {

// Reads across the pieces of a record and its CONTINUE records.
class PieceReader {
public:
    explicit PieceReader(const std::vector<std::span<const std::uint8_t>>& pieces) : pieces_(pieces) {}

    bool atPieceEnd() const { return piece_ < pieces_.size() && pos_ == pieces_[piece_].size(); }
    bool nextPiece() {
        // Fails at the last piece and leaves the position where it is.
        if (piece_ + 1 >= pieces_.size())
            return false;
        ++piece_;
        pos_ = 0;
        return true;
    }
    // n bytes, crossing piece borders without any marker.
    bool read(std::uint8_t* out, std::size_t n) {
        while (n > 0) {
            if (piece_ >= pieces_.size())
                return false;
            // A spent or empty piece is stepped over. Running out of pieces fails, and the bytes
            // already copied into out stay there.
            if (pos_ == pieces_[piece_].size()) {
                if (!nextPiece())
                    return false;
                continue;
            }
            const std::size_t take = std::min(n, pieces_[piece_].size() - pos_);
            // A null out only advances the position; skip relies on this.
            if (out != nullptr) {
                std::copy_n(pieces_[piece_].data() + pos_, take, out);
                out += take;
            }
            pos_ += take;
            n -= take;
        }
        return true;
    }
    bool skip(std::size_t n) { return read(nullptr, n); }

    // cch characters; a piece border inside them is followed by a new option byte.
    bool readChars(std::size_t cch, bool wide, std::u16string& text) {
        text.reserve(cch);
        while (text.size() < cch) {
            if (piece_ >= pieces_.size())
                return false;
            if (pos_ == pieces_[piece_].size()) {
                std::uint8_t option = 0;
                if (!nextPiece() || !read(&option, 1))
                    return false;
                // Bit 0 of the option byte sets the width of the characters that follow the
                // border.
                wide = option & 1;
                continue;
            }
            const auto& piece = pieces_[piece_];
            const std::size_t width = wide ? 2 : 1;
            // Counts only whole characters left in the piece. Example: wide text with 5 bytes left
            // takes 2 characters, leaving 1 byte. On the next pass fit is 0 and the read fails.
            const std::size_t fit = std::min(cch - text.size(), (piece.size() - pos_) / width);
            if (fit == 0)
                return false;  // half a character before the border
            for (std::size_t k = 0; k < fit; ++k, pos_ += width)
                text.push_back(wide ? char16_t(u16(piece.data() + pos_)) : char16_t(piece[pos_]));
        }
        return true;
    }

private:
    const std::vector<std::span<const std::uint8_t>>& pieces_;
    std::size_t piece_ = 0;
    std::size_t pos_ = 0;
};

// Builds SST and CONTINUE records in place.
class SstWriter {
public:
    // The SST header is opened at once, so the first bytes appended after construction are SST
    // data.
    explicit SstWriter(Bytes& out) : out_(out) { open(rec::kSst); }

    std::size_t room() const { return kMaxRecordData - (out_.size() - dataStart_); }
    void open(std::uint16_t type) {
        // Opening a record closes the current one first, so its length is patched before the new
        // header follows.
        if (recordStart_ != npos)
            close();
        recordStart_ = out_.size();
        // Four header bytes are reserved. The type is written now; close fills in the length.
        out_.resize(out_.size() + 4);
        put16(&out_[recordStart_], type);
        dataStart_ = out_.size();
    }
    void close() {
        // The length is the number of bytes appended since the data start. Nothing may be appended
        // to out_ between the last data byte and close.
        put16(&out_[recordStart_ + 2], std::uint32_t(out_.size() - dataStart_));
        recordStart_ = npos;
    }
    void ensure(std::size_t n) {
        // A CONTINUE is started only when fewer than n bytes remain, so n up to kMaxRecordData
        // always fits.
        if (room() < n)
            open(rec::kContinue);
    }
    std::size_t recordStart() const { return recordStart_; }

private:
    static constexpr std::size_t npos = std::size_t(-1);
    Bytes& out_;
    std::size_t recordStart_ = npos;
    std::size_t dataStart_ = 0;
};

}  // namespace

// The first 8 data bytes hold the total reference count, which is skipped, and the unique count.
// Each string then has cch (2 bytes) and flags (1 byte), a run count when bit 0x08 is set, an
// extension size when bit 0x04 is set, its characters, 4 bytes per run and the extension bytes,
// which are skipped. Header, run and extension fields cross piece borders with no marker; only
// characters get option bytes.
std::vector<SharedString> parseSharedStrings(const std::vector<std::span<const std::uint8_t>>& pieces) {
    std::vector<SharedString> strings;
    PieceReader in(pieces);
    std::uint8_t head[8];
    if (!in.read(head, 8))
        return strings;
    const std::uint32_t unique = u32(head + 4);
    // Never trust the count for a reservation; a string takes at least 3 bytes.
    while (strings.size() < unique) {
        std::uint8_t header[3];
        if (!in.read(header, 3))
            break;
        const std::uint16_t cch = u16(header);
        const std::uint8_t flags = header[2];
        std::uint16_t runCount = 0;
        std::uint32_t extSize = 0;
        std::uint8_t more[4];
        if (flags & 0x08) {
            if (!in.read(more, 2))
                break;
            runCount = u16(more);
        }
        if (flags & 0x04) {
            if (!in.read(more, 4))
                break;
            extSize = u32(more);
        }
        SharedString s;
        if (!in.readChars(cch, flags & 1, s.text))
            break;
        // Runs stay as raw 4-byte entries. A run count of 65535 makes 262,140 bytes.
        s.runs.resize(std::size_t(runCount) * 4);
        if (!in.read(s.runs.data(), s.runs.size()) || !in.skip(extSize))
            break;
        strings.push_back(std::move(s));
    }
    return strings;
}

void writeSharedStrings(Bytes& out, const std::vector<SharedString>& strings, std::uint32_t references) {
    // EXTSST: one entry per bucket of dsst strings, at most 128 buckets.
    const std::uint32_t perBucket = std::max<std::uint32_t>(8, std::uint32_t((strings.size() + 127) / 128));
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;

    // Constructing the writer opens the SST, so the two counts written next are its first 8 data
    // bytes.
    SstWriter w(out);
    ByteWriter(out).u32(references);
    ByteWriter(out).u32(std::uint32_t(strings.size()));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const SharedString& s = strings[i];
        const bool wide = !fitsLatin1(s.text);
        const std::size_t width = wide ? 2 : 1;
        // Runs beyond what fits a record's count field are dropped.
        const std::size_t runCount = std::min<std::size_t>(s.runs.size() / 4, 0xFFFF);
        const std::size_t header = 3 + (runCount ? 2 : 0);
        // The header and the first character are kept in one record. An empty string needs only
        // its header.
        w.ensure(header + (s.text.empty() ? 0 : width));
        // The bucket is taken after ensure, so its position is where the string header really
        // starts. The offset counts from the header of the record that holds it; the first
        // string's offset is 4 + 8 = 12.
        if (i % perBucket == 0) {
            buckets.emplace_back(std::uint32_t(out.size()), std::uint16_t(out.size() - w.recordStart()));
        }
        ByteWriter b(out);
        b.u16(std::uint32_t(s.text.size()));
        b.u8((wide ? 1 : 0) | (runCount ? 0x08 : 0));
        if (runCount)
            b.u16(std::uint32_t(runCount));
        std::size_t done = 0;
        while (done < s.text.size()) {
            std::size_t fit = std::min(s.text.size() - done, w.room() / width);
            // When not even one character fits, a CONTINUE is opened and begins with an option
            // byte that repeats this string's width. Example: wide text with 3 bytes of room
            // writes one character, then finds 1 byte left and continues in a new record.
            if (fit == 0) {
                w.open(rec::kContinue);
                b.u8(wide ? 1 : 0);
                continue;
            }
            for (std::size_t k = 0; k < fit; ++k) {
                if (wide)
                    b.u16(s.text[done + k]);
                else
                    b.u8(s.text[done + k]);
            }
            done += fit;
        }
        for (std::size_t r = 0; r < runCount; ++r) {
            // Each 4-byte run stays whole in one record, because run bytes have no option byte at
            // a border.
            w.ensure(4);
            b.bytes(s.runs.data() + 4 * r, 4);
        }
    }
    // Closes the SST, or its last CONTINUE, so that its length is patched before EXTSST is
    // appended.
    w.close();

    Bytes ext;
    ByteWriter e(ext);
    // EXTSST data holds the bucket size, then 8 bytes per bucket: the absolute stream position,
    // the offset within the record and a reserved zero.
    e.u16(perBucket);
    for (const auto& [position, offset] : buckets) {
        e.u32(position);
        e.u16(offset);
        e.u16(0);
    }
    ByteWriter(out).record(rec::kExtSst, ext);
}

}  // namespace gloss::xls
