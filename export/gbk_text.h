#pragma once
// Names of standards are stored as GBK bytes (the instrument's code page);
// workbooks hold Unicode. Conversion through iconv.
#include <string>
#include <string_view>

namespace gloss::xls {

// GBK bytes to UTF-8; bytes that are not GBK become U+FFFD.
std::string utf8FromGbk(std::string_view gbk);

// UTF-8 to GBK, cut to at most maxBytes without splitting a character;
// characters GBK lacks become '?'.
std::string gbkFromUtf8(std::string_view utf8, std::size_t maxBytes);

}  // namespace gloss::xls
