#include "app/dialogs/connect_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_util.h"
#include "link/instrument_link.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

ConnectDialog::ConnectDialog(InstrumentLink& link, const QStringList& ports, QWidget* parent)
    : QDialog(parent), link_(link) {
    setObjectName(QStringLiteral("dlg172"));
    setWindowTitle(dialogText(text::kConnectDialog, text::kTitle));
    auto* label = namedControl(new QLabel(dialogText(text::kConnectDialog, text::kConnectPortLabel), this),
                               text::kConnectPortLabel);
    list_ = namedControl(new QComboBox(this), 1122);
    list_->addItems(ports);
    list_->setMinimumWidth(180);
    button_ = namedControl(new QPushButton(this), 1111);
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    row->addWidget(button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    connect(button_, &QPushButton::clicked, this, &ConnectDialog::pressButton);
    // The link may also open or close while the dialog is open (a cable pulled,
    // a device arriving); the dialog always shows the link as it is.
    connect(&link_, &InstrumentLink::linkClosed, this, &ConnectDialog::showState);
    connect(&link_, &InstrumentLink::linkOpened, this, &ConnectDialog::showState);
    if (link_.isPortOpen()) {
        int i = list_->findText(link_.portName());
        if (i < 0) {
            list_->addItem(link_.portName());
            i = list_->count() - 1;
        }
        list_->setCurrentIndex(i);
    } else {
        // The port used last, else the stored one, else the first.
        int i = link_.portName().isEmpty() ? -1 : list_->findText(link_.portName());
        if (i < 0)
            i = list_->findText(storedPort(link_.portSettings()));
        list_->setCurrentIndex(i >= 0 ? i : (list_->count() > 0 ? 0 : -1));
    }
    showState();
}

void ConnectDialog::showState() {
    bool open = link_.isPortOpen();
    list_->setEnabled(!open);
    button_->setText(uiText(open ? text::kDisconnect : text::kConnect));
    button_->setEnabled(open || list_->count() > 0);
}

void ConnectDialog::pressButton() {
    if (link_.isPortOpen()) {
        link_.disconnectLink();
    } else if (list_->currentIndex() >= 0) {
        // A failed connect leaves the dialog as it was, without a message.
        link_.connectPort(list_->currentText());
    }
    showState();
}

}  // namespace lumetra
