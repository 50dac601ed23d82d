/*
 * Shows a check box and a line edit per header entry, plus a capability-page box. editPrintEntries
 * runs the dialog modally and copies the result back. stored_ keeps the entries the dialog opened
 * with, so unchecking a box clears its edit and checking it again brings the stored text back.
 */
#include "print/print_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Gives names like "ctl1092", so each control can be found by name from its number.
QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

}  // namespace

PrintSettingsDialog::PrintSettingsDialog(const PrintEntries& entries, QWidget* parent,
                                         std::function<QDate()> today)
    : QDialog(parent), stored_(entries), today_(std::move(today)) {
    // An empty function falls back to the system date, so callers need not pass one.
    if (!today_) {
        today_ = [] { return QDate::currentDate(); };
    }
    setWindowTitle(dialogText(text::kPrintSettingsDialog, text::kTitle));
    auto* group = new QGroupBox(dialogText(text::kPrintSettingsDialog, text::kPrintSettingsGroup), this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(dialogText(text::kPrintSettingsDialog, kFirstBox + i), group);
        box->setObjectName(controlName(kFirstBox + i));
        auto* edit = new QLineEdit(group);
        edit->setObjectName(controlName(kFirstEdit + i));
        edit->setMinimumWidth(220);
        const bool printed = !entries[std::size_t(i)].omit;
        box->setChecked(printed);
        edit->setEnabled(printed);
        // An omitted entry opens with an empty, disabled edit even when it has stored text.
        edit->setText(printed ? entries[std::size_t(i)].text : QString());
        grid->addWidget(box, i, 0);
        grid->addWidget(edit, i, 1);
        boxes_[std::size_t(i)] = box;
        edits_[std::size_t(i)] = edit;
        // clicked, not toggled: opening the dialog must not run the rules.
        connect(box, &QCheckBox::clicked, this, [this, i](bool checked) { boxToggled(i, checked); });
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(dialogText(text::kPrintSettingsDialog, text::kPrintSettingsOk),
                                         QDialogButtonBox::AcceptRole);
    // OK and Cancel are ctl1 and ctl2. OK is the default button, so Enter accepts.
    ok->setObjectName(controlName(1));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(
        dialogText(text::kPrintSettingsDialog, text::kPrintSettingsCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(controlName(2));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    capabilityBox_ =
        new QCheckBox(dialogText(text::kPrintSettingsDialog, text::kPrintSettingsCapability), this);
    capabilityBox_->setObjectName(controlName(text::kPrintSettingsCapability));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(capabilityBox_);
    layout->addWidget(buttons);
}

void PrintSettingsDialog::boxToggled(int entry, bool checked) {
    QLineEdit* edit = edits_[std::size_t(entry)];
    edit->setEnabled(checked);
    if (!checked) {
        // Only the edit is cleared; stored_ keeps the text for the next check.
        edit->clear();
        return;
    }
    if (entry == EntryTestDate) {
        // The date is refreshed from today_ on each check and written into stored_, replacing the
        // older date text.
        stored_[std::size_t(entry)].text = printDateText(today_());
    }
    edit->setText(stored_[std::size_t(entry)].text);
}

PrintEntries PrintSettingsDialog::result() const {
    PrintEntries out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].omit = !boxes_[i]->isChecked();
        // An unchecked box's edit is empty, and takeOverPrintEntries ignores the text of omitted
        // entries anyway.
        out[i].text = edits_[i]->text();
    }
    return out;
}

void PrintSettingsDialog::setCapabilityPage(bool printed) {
    capabilityBox_->setChecked(printed);
}

bool PrintSettingsDialog::capabilityPage() const {
    return capabilityBox_->isChecked();
}

bool editPrintEntries(QWidget* parent, PrintEntries& entries, bool* capabilityPage) {
    PrintSettingsDialog dialog(entries, parent);
    if (capabilityPage != nullptr) {
        dialog.setCapabilityPage(*capabilityPage);
    }
    // Cancel or closing returns false and leaves entries and the capability flag untouched.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    takeOverPrintEntries(entries, dialog.result());
    if (capabilityPage != nullptr) {
        *capabilityPage = dialog.capabilityPage();
    }
    return true;
}

}  // namespace lumetra
