/*
 * Opens a zip archive held in memory by giving minizip read-only file functions over a Source
 * cursor. On opening it lists every entry's name with its position in the central directory, and
 * it inflates a named entry on demand in 64 KiB pieces handed to a sink. The archive owns the
 * Source, and its pointer is minizip's opaque stream, so the Source lives as long as unzip_. Every
 * read draws on one shared budget of inflated bytes, so a later part has only what earlier reads
 * left.
 */
#include "export/zip_archive.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gloss::xls {

// minizip reads through these functions from the bytes in memory.
struct ZipArchive::Source {
    std::span<const std::uint8_t> bytes;
    // The cursor that the read, tell and seek functions share; seekSource keeps it within
    // 0..bytes.size().
    std::uint64_t at = 0;
};

namespace {

voidpf openSource(voidpf opaque, const void*, int mode) {
    // Opening for write is refused, so minizip can only read; the opaque Source comes back as the
    // stream handle that every other function receives.
    return (mode & ZLIB_FILEFUNC_MODE_WRITE) ? nullptr : opaque;
}

template <typename S>
uLong readSource(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<S*>(stream);
    // The min keeps left at zero instead of wrapping if at ever reaches past the end.
    const std::uint64_t left = s->bytes.size() - std::min<std::uint64_t>(s->at, s->bytes.size());
    // Example: with 100 bytes left, a 64-byte request copies 64; with 10 left it copies 10; with 0
    // left it copies nothing and returns 0.
    const uLong n = uLong(std::min<std::uint64_t>(left, size));
    if (n > 0)
        std::memcpy(buf, s->bytes.data() + s->at, n);
    s->at += n;
    return n;
}

uLong writeNothing(voidpf, voidpf, const void*, uLong) {
    return 0;
}

template <typename S>
ZPOS64_T tellSource(voidpf, voidpf stream) {
    return static_cast<S*>(stream)->at;
}

template <typename S>
long seekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<S*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = s->at;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = s->bytes.size();
            break;
        default:
            return -1;
    }
    // The first test rejects an oversized offset before base + offset is summed, so the sum cannot
    // wrap around the second test. Example: size 1000, SEEK_END with offset 0 lands at 1000;
    // offset 1 returns -1.
    if (offset > s->bytes.size() || base + offset > s->bytes.size())
        return -1;
    s->at = base + offset;
    return 0;
}

int closeSource(voidpf, voidpf) {
    return 0;
}

int noError(voidpf, voidpf) {
    return 0;
}

}  // namespace

ZipArchive::~ZipArchive() {
    if (unzip_ != nullptr)
        unzClose(unzip_);
}

std::unique_ptr<ZipArchive> ZipArchive::open(std::span<const std::uint8_t> bytes, std::size_t inflateBudget,
                                             std::string& error) {
    // The constructor is private, so new is used instead of make_unique.
    std::unique_ptr<ZipArchive> archive(new ZipArchive);
    archive->source_ = std::make_unique<Source>(Source{bytes, 0});
    archive->budgetLeft_ = inflateBudget;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openSource;
    functions.zread_file = readSource<Source>;
    functions.zwrite_file = writeNothing;
    functions.ztell64_file = tellSource<Source>;
    functions.zseek64_file = seekSource<Source>;
    functions.zclose_file = closeSource;
    functions.zerror_file = noError;
    // minizip passes opaque to openSource, which returns it as the stream, so the Source must stay
    // at one address; it is held on the heap for that reason.
    functions.opaque = archive->source_.get();
    // openSource ignores the file name.
    archive->unzip_ = unzOpen2_64("workbook", &functions);
    if (archive->unzip_ == nullptr) {
        error = "The workbook is not a zip archive, or its directory is damaged.";
        return nullptr;
    }
    unz_global_info64 info{};
    // A directory that claims more than kMaxZipEntries entries is refused before it is walked; the
    // size check in the loop also catches a walk that yields more entries than the header said.
    if (unzGetGlobalInfo64(archive->unzip_, &info) != UNZ_OK || info.number_entry > kMaxZipEntries) {
        error = "The workbook's zip directory lists more parts than a workbook has.";
        return nullptr;
    }
    for (int at = unzGoToFirstFile(archive->unzip_); at == UNZ_OK; at = unzGoToNextFile(archive->unzip_)) {
        if (archive->entries_.size() >= kMaxZipEntries) {
            error = "The workbook's zip directory lists more parts than a workbook has.";
            return nullptr;
        }
        // Names are read into 1024 bytes; the terminator forced below keeps each name inside the
        // buffer even when it is longer.
        char name[1024];
        unz_file_info64 file{};
        unz64_file_pos place{};
        if (unzGetCurrentFileInfo64(archive->unzip_, &file, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(archive->unzip_, &place) != UNZ_OK) {
            error = "The workbook's zip directory is damaged.";
            return nullptr;
        }
        name[sizeof name - 1] = '\0';
        // try_emplace keeps the first entry of a duplicated name; later entries with that name
        // cannot be reached by read().
        archive->entries_.try_emplace(name, place.pos_in_zip_directory, place.num_of_file);
    }
    return archive;
}

bool ZipArchive::contains(std::string_view name) const {
    return entries_.count(std::string(name)) != 0;
}

bool ZipArchive::read(std::string_view name, const std::function<bool(std::string_view piece)>& sink,
                      std::string& error) {
    const auto entry = entries_.find(std::string(name));
    if (entry == entries_.end()) {
        error = "The workbook has no part \"" + std::string(name) + "\".";
        return false;
    }
    // Jumping to the stored directory position avoids walking the directory again on each read.
    unz64_file_pos place{entry->second.first, entry->second.second};
    unz_file_info64 file{};
    if (unzGoToFilePos64(unzip_, &place) != UNZ_OK ||
        unzGetCurrentFileInfo64(unzip_, &file, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        error = "The workbook's part \"" + std::string(name) + "\" is damaged.";
        return false;
    }
    // Bit 0 of the general purpose flag marks an encrypted entry, which is refused before anything
    // is inflated.
    if (file.flag & 1) {
        error = "The workbook is encrypted.";
        return false;
    }
    if (unzOpenCurrentFile(unzip_) != UNZ_OK) {
        error =
            "The workbook's part \"" + std::string(name) + "\" is damaged or compressed in an unknown way.";
        return false;
    }
    // 64 << 10 is 65,536 bytes per piece.
    std::vector<char> piece(std::size_t(64) << 10);
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(unzip_, piece.data(), unsigned(piece.size()));
        if (n == 0)
            break;
        if (n < 0) {
            error = "The workbook's part \"" + std::string(name) + "\" is damaged.";
            ok = false;
            break;
        }
        // The check comes before the sink sees the piece, so a piece that would exceed the budget
        // is never handed on. Example: a budget of 100,000 with 70,000 used leaves 30,000, so a
        // full 65,536-byte piece is refused.
        if (std::size_t(n) > budgetLeft_) {
            error = "The workbook inflates to more than its size allows; it is damaged or hostile.";
            ok = false;
            break;
        }
        budgetLeft_ -= std::size_t(n);
        if (!sink(std::string_view(piece.data(), std::size_t(n)))) {
            ok = false;
            break;
        }
    }
    // Only a part read to its end has its checksum compared.
    const int closed = unzCloseCurrentFile(unzip_);
    // The close result counts only when the loop ended well, so a sink stop or a budget error
    // keeps its own message.
    if (ok && closed != UNZ_OK) {
        error = "The workbook's part \"" + std::string(name) + "\" is damaged (checksum).";
        ok = false;
    }
    return ok;
}

}  // namespace gloss::xls
