/*
 * Lists the names of the standards in a StandardList and reports which row the user picked.
 * prepare fills the list box once, on the first show, so setList must come before the dialog is
 * shown; with a null list the box stays empty. OK and a double click both go through accept, which
 * records the current row only when that row is also selected, and -1 otherwise.
 */
#include "measure/ui/sel_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "measure/samples.h"
#include "protocol/standard_list.h"
#include "ui/name_text.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

CSelDlg::CSelDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(dialogText(text::kChoiceDialog, text::kTitle));
    auto* layout = new QVBoxLayout(this);
    box_ = new QListWidget(this);
    box_->setObjectName(QStringLiteral("standards"));
    layout->addWidget(box_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok =
        buttons->addButton(dialogText(text::kChoiceDialog, text::kChoiceOk), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelDlg::accept);
    connect(box_, &QListWidget::itemDoubleClicked, this, &CSelDlg::accept);
    layout->addWidget(buttons);
}

void CSelDlg::prepare() {
    // prepared_ is set before the null check, so a dialog first shown without a list stays empty
    // even if setList is called afterwards.
    if (prepared_) {
        return;
    }
    prepared_ = true;
    if (list_ == nullptr) {
        return;
    }
    for (int i = 0; i < list_->count(); ++i) {
        const gloss::StandardItem* item = list_->item(i);
        const auto standard = gloss::StandardRecord::fromEntry(item->entry);
        // Each entry is decoded into a StandardRecord only for its name, so list rows match the
        // list's indices one for one.
        box_->addItem(nameText(standard.name()));
    }
}

void CSelDlg::showEvent(QShowEvent* event) {
    prepare();
    QDialog::showEvent(event);
}

void CSelDlg::accept() {
    selection_ =
        box_->currentItem() != nullptr && box_->currentItem()->isSelected() ? box_->currentRow() : -1;
    QDialog::accept();
}

}  // namespace lumetra
