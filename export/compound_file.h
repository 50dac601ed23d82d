#pragma once
// The OLE2 compound file around a workbook, through libgsf: the "Workbook"
// stream is read out and replaced; every other stream, storage and class id
// is copied byte for byte.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gloss::xls {

// A compound file held in memory.
struct CompoundFile {
    std::vector<std::uint8_t> bytes;
};

// Compound files larger than this are refused (a full 65,536-row workbook is
// far smaller).
inline constexpr std::size_t kMaxCompoundFileBytes = std::size_t(256) << 20;

// The workbook stream of a compound file; nullopt with the reason in error.
std::optional<std::vector<std::uint8_t>> readWorkbookStream(std::span<const std::uint8_t> file,
                                                            std::string& error);

// A copy of the compound file template with its workbook stream replaced by
// workbook; every other entry is copied as it is.
std::optional<std::vector<std::uint8_t>> replaceWorkbookStream(std::span<const std::uint8_t> file,
                                                               std::span<const std::uint8_t> workbook,
                                                               std::string& error);

// A new compound file that holds only a workbook stream.
std::optional<std::vector<std::uint8_t>> makeCompoundFile(std::span<const std::uint8_t> workbook,
                                                          std::string& error);

}  // namespace gloss::xls
