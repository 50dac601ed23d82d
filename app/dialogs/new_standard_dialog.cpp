/*
 * Shows five edits, for the name and four numbers, filled either from caller-given texts or from
 * the first 28 buffer bytes decoded as a StandardEntry. A key filter limits what can be typed in
 * the number edits. pressDownload parses the four numbers, checks the name bytes, writes the
 * re-encoded entry over the buffer's first 28 bytes and ends with kDownload. The buffer's last 8
 * bytes are left as they were, and any error shows a notice and leaves the buffer untouched.
 */
#include "app/dialogs/new_standard_dialog.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_util.h"
#include "protocol/records.h"
#include "ui/name_text.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {
// These are the control numbers for the name, 20°, 60°, 85° and tolerance edits, in that order,
// paired row by row with kLabelIds.
constexpr int kEditIds[5] = {1106, 1052, 1103, 1104, 1105};
constexpr int kLabelIds[5] = {text::kNewStandardName, text::kNewStandard20, text::kNewStandard60,
                              text::kNewStandard85, text::kNewStandardTolerance};
}  // namespace

NewStandardDialog::NewStandardDialog(StandardBuffer& buffer, Prompts& prompts, const QString& model,
                                     const QString& caption, const std::optional<QStringList>& texts,
                                     QWidget* parent)
    : QDialog(parent), buffer_(buffer), prompts_(prompts) {
    setObjectName(QStringLiteral("dlg158"));
    setWindowTitle(caption.isEmpty() ? dialogText(text::kNewStandardDialog, text::kTitle) : caption);
    auto* form = new QFormLayout;
    for (int i = 0; i < 5; ++i) {
        edits_[i] = namedControl(new QLineEdit(this), kEditIds[i]);
        auto* label =
            namedControl(new QLabel(dialogText(text::kNewStandardDialog, kLabelIds[i]), this), kLabelIds[i]);
        form->addRow(label, edits_[i]);
        // The name edit, at index 0, gets no key filter; only the four number edits do.
        if (i > 0)
            edits_[i]->installEventFilter(this);
    }
    edits_[0]->setValidator(new NameBytesValidator(edits_[0]));
    // Only the exact model string "tr300" counts as single-angle. Its disabled 20° and 85° edits
    // are still parsed on download.
    bool singleAngle = model == QLatin1String("tr300");
    if (singleAngle) {
        edits_[1]->setEnabled(false);
        edits_[3]->setEnabled(false);
    }
    // Caller texts are used only when at least five are given and the model is not single-angle.
    // Otherwise the entry stored in the buffer is shown.
    if (texts && texts->size() >= 5 && !singleAngle) {
        for (int i = 0; i < 5; ++i) edits_[i]->setText(texts->at(i));
        // shownName_ keeps the bytes as shown, and it is passed to nameBytes again when
        // pressDownload reads the name edit.
        shownName_ = nameBytes(texts->at(0));
        showName(edits_[0], shownName_);
    } else {
        gloss::StandardEntry e = gloss::StandardEntry::decode(std::span(buffer_).first(28));
        shownName_ = e.name;
        showName(edits_[0], e.name);
        const float values[4] = {e.gloss20, e.gloss60, e.gloss85, e.tolerance};
        // Each value is shown with two decimals, so 60 appears as "60.00".
        for (int i = 0; i < 4; ++i) edits_[1 + i]->setText(QString::asprintf("%1.2f", double(values[i])));
    }
    download_ =
        namedControl(new QPushButton(dialogText(text::kNewStandardDialog, text::kNewStandardDownload), this),
                     text::kNewStandardDownload);
    download_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(download_, 0, Qt::AlignRight);
    connect(download_, &QPushButton::clicked, this, &NewStandardDialog::pressDownload);
}

// The number edits take digits, the point and backspace; other typed
// characters are swallowed. Keys that type nothing (arrows, Tab) pass.
bool NewStandardDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace)
            return false;
        // Paste by shortcut is swallowed outright, since pasted text would bypass the
        // per-character check below.
        if (key->matches(QKeySequence::Paste))
            return true;
        const QString text = key->text();
        // Only printable text is checked. A typed "5" or "." passes, while "a" or a digit from
        // another script is swallowed. Keys with no text, and control characters, go on to the
        // base filter.
        if (!text.isEmpty() && text[0].isPrint()) {
            for (QChar c : text)
                if (!(c.isDigit() && c.unicode() < 128) && c != u'.')
                    return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NewStandardDialog::pressDownload() {
    float values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // A text that does not parse as a number (empty, or "1.2.3") stops the download with a
        // notice and selects that edit. The first bad edit in the order 20°, 60°, 85°, tolerance
        // is the one reported.
        values[i] = edits_[1 + i]->text().trimmed().toFloat(&ok);
        if (!ok) {
            prompts_.tell(this, uiText(text::kNotice), uiText(text::kEnterNumber));
            edits_[1 + i]->setFocus();
            edits_[1 + i]->selectAll();
            return;
        }
    }
    // The instrument takes typed names in ASCII only.
    const std::string name = nameBytes(edits_[0]->text(), shownName_);
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 128) {
            prompts_.tell(this, uiText(text::kNotice), uiText(text::kNewStandardInputError));
            return;
        }
    }
    // The entry is decoded again from the buffer, so fields the dialog does not edit keep their
    // stored values. Only the flag, the name and the four numbers are replaced.
    gloss::StandardEntry e = gloss::StandardEntry::decode(std::span(buffer_).first(28));
    e.flag = gloss::kValidFlag;
    e.name = name;
    e.gloss20 = values[0];
    e.gloss60 = values[1];
    e.gloss85 = values[2];
    e.tolerance = values[3];
    gloss::EntryBytes bytes = e.encode();
    // Only 28 encoded bytes are copied back, the same span that was decoded.
    std::copy(bytes.begin(), bytes.begin() + 28, buffer_.begin());
    done(kDownload);
}

}  // namespace lumetra
