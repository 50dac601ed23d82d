#include "app/dialogs/bluetooth_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_util.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

QString whyNoMeter(gloss::bluetooth::AdapterState state) {
    switch (state) {
        case gloss::bluetooth::AdapterState::NoService:
            return uiText(text::kBluetoothNoService);
        case gloss::bluetooth::AdapterState::NoAdapter:
            return uiText(text::kBluetoothNoAdapter);
        case gloss::bluetooth::AdapterState::AdapterOff:
            return uiText(text::kBluetoothAdapterOff);
        case gloss::bluetooth::AdapterState::Ready:
            break;
    }
    return uiText(text::kBluetoothNonePaired);
}

}  // namespace

BluetoothDialog::BluetoothDialog(bool portOpen, QWidget* parent)
    : BluetoothDialog(portOpen, {}, {}, parent) {}

BluetoothDialog::BluetoothDialog(bool portOpen, const gloss::bluetooth::PairedMeters& meters,
                                 const QStringList& ports, QWidget* parent)
    : QDialog(parent), meters_(meters), ports_(ports) {
    setObjectName(QStringLiteral("dlg156"));
    setWindowTitle(dialogText(text::kBluetoothDialog, text::kTitle));
    text_ = namedControl(
        new QLabel(uiText(portOpen ? text::kDeviceConnected : text::kDeviceNotConnected), this), 1105);
    text_->setAlignment(Qt::AlignCenter);
    auto* caption = new QLabel(uiText(text::kBluetoothPairedMeters), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("candidates"));
    for (const auto& meter : meters_.meters)
        list_->addItem(QStringLiteral("%1  (%2)")
                           .arg(QString::fromStdString(meter.name), QString::fromStdString(meter.address)));
    list_->addItems(ports_);
    adapter_ = new QLabel(meters_.meters.empty() ? whyNoMeter(meters_.state) : QString(), this);
    adapter_->setObjectName(QStringLiteral("adapterState"));
    adapter_->setWordWrap(true);
    adapter_->setVisible(meters_.meters.empty());
    detect_ = namedControl(new QPushButton(dialogText(text::kBluetoothDialog, text::kBluetoothDetect), this),
                           text::kBluetoothDetect);
    detect_->setEnabled(!portOpen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(caption);
    layout->addWidget(list_);
    layout->addWidget(adapter_);
    layout->addWidget(detect_);
    setMinimumWidth(320);
    connect(detect_, &QPushButton::clicked, this, [this] { done(kDetect); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (detect_->isEnabled())
            done(kDetect);
    });
}

std::optional<gloss::bluetooth::PairedMeter> BluetoothDialog::chosenMeter() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= int(meters_.meters.size()) || !list_->currentItem()->isSelected())
        return std::nullopt;
    return meters_.meters[std::size_t(row)];
}

QString BluetoothDialog::chosenPort() const {
    const int row = list_->currentRow() - int(meters_.meters.size());
    if (row < 0 || row >= ports_.size() || !list_->currentItem()->isSelected())
        return {};
    return ports_[row];
}

}  // namespace lumetra
