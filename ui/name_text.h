#pragma once
// Names of standards and records on screen. They are stored as GBK bytes
// (protocol/gbk_codec.h): decode them with nameText() to show them, give an
// entry field a NameBytesValidator and fill it with showName(), and turn the
// field's text back into bytes with nameBytes(). Every page, dialog and workbook that shows or takes a name
// goes through these three, so a name reads the same everywhere and survives
// being opened and saved again.
#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <string>
#include <string_view>

#include "protocol/gbk_codec.h"

namespace lumetra {

// A stored name as text; bytes that do not decode show as U+FFFD.
inline QString nameText(std::string_view gbk) {
    return QString::fromStdString(gloss::gbkToUtf8(gbk));
}

// The bytes to store for a name field's text. While the text is still what
// nameText(original) showed, the original bytes come back unchanged, even
// those that did not decode; an edited text is encoded, cut to 6 bytes before
// a character that would not fit whole.
inline std::string nameBytes(const QString& text, std::string_view original = {}) {
    if (text == nameText(original))
        return std::string(original);
    return gloss::utf8ToGbkFitting(text.toStdString()).bytes;
}

// Keeps an entry field to what a name can hold: characters GBK has no code
// for are dropped, and text beyond 6 bytes is refused as a length limit
// would: the characters just typed or pasted before the cursor go first, so
// typing into a full field changes nothing and a long paste is cut.
class NameBytesValidator : public QValidator {
public:
    explicit NameBytesValidator(QObject* parent = nullptr, std::size_t maxBytes = gloss::kNameBytes)
        : QValidator(parent), maxBytes_(maxBytes) {}

    State validate(QString& input, int& pos) const override {
        QString kept;
        int keptPos = pos;
        for (qsizetype i = 0; i < input.size();) {
            const qsizetype n = input.at(i).isHighSurrogate() && i + 1 < input.size() ? 2 : 1;
            const QString piece = input.mid(i, n);
            if (gloss::utf8ToGbk(piece.toStdString()))
                kept += piece;
            else if (i < pos)
                keptPos -= int(n);
            i += n;
        }
        while (byteLength(kept) > maxBytes_) {
            const qsizetype at = keptPos > 0 ? keptPos : kept.size();
            const qsizetype n = at >= 2 && kept.at(at - 1).isLowSurrogate() ? 2 : 1;
            kept.remove(at - n, n);
            if (keptPos > 0)
                keptPos -= int(n);
        }
        input = kept;
        pos = keptPos;
        return Acceptable;
    }

private:
    static std::size_t byteLength(const QString& text) {
        const auto bytes = gloss::utf8ToGbk(text.toStdString());
        return bytes ? bytes->size() : 0;
    }

    std::size_t maxBytes_;
};

// Fills a name entry field with a stored name. The field's validator is held
// off meanwhile: it would drop the marks of bytes that do not decode, which
// stay visible until the user edits the name (they stand for bytes that an
// unedited save keeps, and that an edited name cannot carry).
inline void showName(QLineEdit* edit, std::string_view gbk) {
    const QValidator* validator = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(nameText(gbk));
    edit->setValidator(validator);
}

}  // namespace lumetra
