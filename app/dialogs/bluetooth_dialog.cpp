#include "bluetooth_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_util.h"
#include "ui/text_ids.h"
#include "ui_text.h"

namespace lumetra {

BluetoothDialog::BluetoothDialog(bool portOpen, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg156"));
    setWindowTitle(dialogText(text::kBluetoothDialog, text::kTitle));
    text_ = namedControl(
        new QLabel(uiText(portOpen ? text::kDeviceConnected : text::kDeviceNotConnected), this), 1105);
    text_->setAlignment(Qt::AlignCenter);
    detect_ = namedControl(new QPushButton(dialogText(text::kBluetoothDialog, text::kBluetoothDetect), this),
                           text::kBluetoothDetect);
    detect_->setEnabled(!portOpen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(detect_);
    setMinimumWidth(240);
    connect(detect_, &QPushButton::clicked, this, [this] { done(kDetect); });
}

}  // namespace lumetra
