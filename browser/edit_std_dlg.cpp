/*
 * Edits one standard entry held as bytes owned by the caller. setEntry and setCaption must come
 * before the first show, because prepare fills the fields from the decoded bytes only once, when
 * the dialog is first shown. accept parses the fields back, encodes the whole entry and copies its
 * leading bytes over the caller's buffer. Rejecting writes nothing, so the buffer keeps its old
 * bytes. Without an entry the dialog opens with empty fields and accept only closes it.
 */
#include "browser/edit_std_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "protocol/decimal_text.h"
#include "protocol/records.h"
#include "ui/name_text.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

QString dialogLabel(int control) {
    return dialogText(text::kEditStandardDialog, control);
}

// Two decimals for every shown number, e.g. 3.5 appears as "3.50".
QString hundredths(float v) {
    return QString::asprintf("%1.2f", double(v));
}

}  // namespace

// Each field's object name carries its Field id. The OK button is the default, so Enter in any
// field accepts the dialog.
CEditStdDlg::CEditStdDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg160"));
    setWindowTitle(dialogLabel(text::kTitle));
    auto* form = new QFormLayout;
    // Creates one line edit, gives it its label's text and appends it to the form, so the form's
    // row order is the order of the calls below.
    auto edit = [&](int id, int label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        form->addRow(dialogLabel(label), e);
        return e;
    };
    name_ = edit(Name, text::kEditStandardName);
    name_->setValidator(new NameBytesValidator(name_));
    gloss_[0] = edit(Gloss20, text::kEditStandard20);
    gloss_[1] = edit(Gloss60, text::kEditStandard60);
    gloss_[2] = edit(Gloss85, text::kEditStandard85);
    tolerance_ = edit(Tolerance, text::kEditStandardTolerance);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(dialogLabel(text::kEditStandardOk), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    buttons->addButton(dialogLabel(text::kEditStandardCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditStdDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditStdDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Returns nullptr for an id outside the Field values.
QLineEdit* CEditStdDlg::field(Field id) const {
    switch (id) {
        case Name:
            return name_;
        case Gloss20:
            return gloss_[0];
        case Gloss60:
            return gloss_[1];
        case Gloss85:
            return gloss_[2];
        case Tolerance:
            return tolerance_;
    }
    return nullptr;
}

// Guarded by prepared_, so a second show neither refills the fields nor drops what the user typed.
// shownName_ is kept because accept compares against it to tell whether the name was left as it
// was.
void CEditStdDlg::prepare() {
    if (prepared_)
        return;
    prepared_ = true;
    if (!caption_.isEmpty())
        setWindowTitle(caption_);
    if (entry_ == nullptr)
        return;
    const gloss::StandardEntry standard = decodedEntry();
    shownName_ = standard.name;
    showName(name_, shownName_);
    const gloss::Reading values = standard.reading();
    // The three angle values go to gloss_[0], [1] and [2] in the order that reading() returns
    // them.
    for (int a = 0; a < 3; ++a) gloss_[std::size_t(a)]->setText(hundredths(values.at(a)));
    tolerance_->setText(hundredths(standard.tolerance));
}

// Reads kEntryCopySize bytes starting at entry_, so the caller's buffer must be at least that
// long.
gloss::StandardEntry CEditStdDlg::decodedEntry() const {
    return gloss::StandardEntry::decode(std::span<const std::uint8_t>(entry_, gloss::kEntryCopySize));
}

void CEditStdDlg::showEvent(QShowEvent* event) {
    prepare();
    QDialog::showEvent(event);
}

// The entry is decoded again from the buffer rather than built from scratch. Bytes that no field
// shows therefore keep their values when it is encoded back.
void CEditStdDlg::accept() {
    if (entry_ != nullptr) {
        // At most 6 bytes and the terminating zero; a name the user did not
        // touch keeps its bytes, an edited one is cut before a character
        // that would not fit whole.
        gloss::StandardEntry standard = decodedEntry();
        standard.name = nameBytes(name_->text(), shownName_);
        float values[3] = {};
        for (int a = 0; a < 3; ++a)
            values[a] = float(gloss::leadingDecimal(gloss_[std::size_t(a)]->text().toStdString()));
        standard.setReading({values[0], values[1], values[2]});
        standard.tolerance = float(gloss::leadingDecimal(tolerance_->text().toStdString()));
        const gloss::EntryBytes bytes = standard.encode(gloss::NameWrite::Typed);
        // Only the first kStandardSize bytes are overwritten. The rest of the caller's copy stays
        // as it was.
        std::copy_n(bytes.begin(), gloss::entry_at::kStandardSize, entry_);
    }
    QDialog::accept();
}

}  // namespace lumetra
