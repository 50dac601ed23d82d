#pragma once
// A zip archive held in memory (the container of an .xlsx workbook), read
// through minizip. Parts are inflated in pieces and handed on as they come,
// and every part counts against one budget of inflated bytes, so an archive
// whose few kilobytes inflate to gigabytes (a "zip bomb") is refused after
// the budget, whatever sizes its headers claim.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gloss::xls {

// More parts than a workbook of 1,024 sheets has; a longer list is taken for a damaged archive.
inline constexpr std::size_t kMaxZipEntries = 16384;

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The archive in bytes (which must outlive it); nullptr with the reason in error.
    // inflateBudget is what all reads together may inflate.
    static std::unique_ptr<ZipArchive> open(std::span<const std::uint8_t> bytes, std::size_t inflateBudget,
                                            std::string& error);

    bool contains(std::string_view name) const;

    // Hands the part's inflated bytes to sink piece by piece; sink returns
    // false to stop. False with the reason in error when the part is missing,
    // damaged, encrypted, or would go over the budget, or sink stopped.
    bool read(std::string_view name, const std::function<bool(std::string_view piece)>& sink,
              std::string& error);

private:
    struct Source;
    ZipArchive() = default;

    std::unique_ptr<Source> source_;
    void* unzip_ = nullptr;
    // Entry name -> its place in the archive (offset of its central directory entry, file number).
    std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> entries_;
    std::size_t budgetLeft_ = 0;
};

}  // namespace gloss::xls
