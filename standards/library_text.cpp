#include "standards/library_text.h"

#include <limits>

#include "protocol/gbk_codec.h"

namespace lumetra {

// Characters GBK has no code for are left out, as the name fields do.
std::string toInstrumentText(const QString& text) {
    return gloss::utf8ToGbkFitting(text.toStdString(), std::numeric_limits<std::size_t>::max()).bytes;
}

QString fromInstrumentText(const std::string& bytes) {
    return QString::fromStdString(gloss::gbkToUtf8(bytes));
}

std::string cutBytes(const std::string& bytes, std::size_t maxBytes) {
    return bytes.substr(0, std::min(bytes.size(), maxBytes));
}

QString cutOnCharacter(const QString& text, std::size_t maxBytes, bool* cut) {
    if (toInstrumentText(text).size() <= maxBytes) {
        if (cut)
            *cut = false;
        return text;
    }
    QString kept;
    std::size_t used = 0;
    bool wasCut = false;
    // Whole code points only, so a surrogate pair is never split either.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString character = text.mid(i, width);
        const std::size_t bytes = toInstrumentText(character).size();
        if (used + bytes > maxBytes) {
            wasCut = true;
            break;
        }
        kept += character;
        used += bytes;
        i += width;
    }
    if (cut)
        *cut = wasCut;
    return kept;
}

}  // namespace lumetra
