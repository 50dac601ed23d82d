#pragma once
// Names and remarks travel to the instrument as its double-byte (GBK) text.
// These functions are the one place that converts between that text and the
// database's Unicode text.
#include <QString>
#include <string>

namespace lumetra {

std::string toInstrumentText(const QString& text);
QString fromInstrumentText(const std::string& bytes);

// The first maxBytes bytes of the instrument text, as the instrument cuts a
// name: a double-byte character split at the end leaves its first byte.
std::string cutBytes(const std::string& bytes, std::size_t maxBytes);
// At most maxBytes bytes of the instrument text without splitting a character.
QString cutOnCharacter(const QString& text, std::size_t maxBytes, bool* cut = nullptr);

}  // namespace lumetra
