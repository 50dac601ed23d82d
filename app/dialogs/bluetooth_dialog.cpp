#include "bluetooth_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_util.h"
#include "ui_text.h"

namespace lumetra {

BluetoothDialog::BluetoothDialog(bool portOpen, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg156"));
    setWindowTitle(dialogText(156, 0));
    text_ = namedControl(new QLabel(uiText(portOpen ? 32822 : 32823), this), 1105);
    text_->setAlignment(Qt::AlignCenter);
    detect_ = namedControl(new QPushButton(dialogText(156, 1099), this), 1099);
    detect_->setEnabled(!portOpen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(detect_);
    setMinimumWidth(240);
    connect(detect_, &QPushButton::clicked, this, [this] { done(kDetect); });
}

}  // namespace lumetra
