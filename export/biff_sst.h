#pragma once
// The shared string table: read from an SST record and its CONTINUE records,
// written back split at 8,224 bytes per record (a string's header and first
// character never split; a CONTINUE that goes on with characters starts with
// their option byte), followed by an EXTSST that indexes it.
#include <span>
#include <vector>

#include "export/biff_workbook.h"

namespace gloss::xls {

// The strings of an SST whose data arrives in these pieces (SST data first,
// then each CONTINUE's). Reading stops at the first string that runs past the
// end; the strings before it are kept.
std::vector<SharedString> parseSharedStrings(const std::vector<std::span<const std::uint8_t>>& pieces);

// Appends SST, its CONTINUE records and EXTSST; positions in EXTSST are
// absolute, so out must hold the stream from its start.
void writeSharedStrings(Bytes& out, const std::vector<SharedString>& strings, std::uint32_t references);

}  // namespace gloss::xls
