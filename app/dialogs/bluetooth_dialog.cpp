/*
 * Lays out the port state, a candidate list, two hidden status labels and the Detect and Cancel
 * buttons, then asks a BluetoothSearch for the paired meters at once. When metersFound arrives,
 * showMeters lists the meters and then the ports, and it enables Detect only while no port is
 * open. Detect, or a double-click, starts a search with the selected entry, or with every entry
 * when none is selected. While the search runs, trying updates the progress text. finished records
 * whether a link was made and ends the dialog with kDetect; Cancel, or closing the dialog any
 * other way, cancels the search.
 */
#include "app/dialogs/bluetooth_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_util.h"
#include "link/instrument_link.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Turns the adapter state into the reason shown when no meter is listed. Ready means the adapter
// works, so it falls through to the nothing-paired text.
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

BluetoothDialog::BluetoothDialog(InstrumentLink& link, const QStringList& ports, QWidget* parent)
    : QDialog(parent), link_(link), search_(link), ports_(ports) {
    setObjectName(QStringLiteral("dlg156"));
    setWindowTitle(dialogText(text::kBluetoothDialog, text::kTitle));
    // This state text is set once, when the dialog opens.
    text_ = namedControl(
        new QLabel(uiText(link_.isPortOpen() ? text::kDeviceConnected : text::kDeviceNotConnected), this),
        1105);
    text_->setAlignment(Qt::AlignCenter);
    auto* caption = new QLabel(uiText(text::kBluetoothPairedMeters), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("candidates"));
    // Until BlueZ answers the list says so, and there is nothing to choose.
    auto* searching = new QListWidgetItem(uiText(text::kBluetoothSearching), list_);
    // Without flags the placeholder cannot be selected, so chosenMeter and chosenPort find nothing
    // while it stands.
    searching->setFlags(Qt::NoItemFlags);
    adapter_ = new QLabel(this);
    adapter_->setObjectName(QStringLiteral("adapterState"));
    adapter_->setWordWrap(true);
    adapter_->hide();
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("searchProgress"));
    progress_->setWordWrap(true);
    progress_->hide();
    detect_ = namedControl(new QPushButton(dialogText(text::kBluetoothDialog, text::kBluetoothDetect), this),
                           text::kBluetoothDetect);
    // Detect stays off until showMeters has run, so no search can start before the paired meters
    // are known.
    detect_->setEnabled(false);
    cancel_ = namedControl(new QPushButton(dialogText(text::kBluetoothDialog, text::kBluetoothCancel), this),
                           text::kBluetoothCancel);
    cancel_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(detect_, 1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(caption);
    layout->addWidget(list_);
    layout->addWidget(adapter_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    connect(detect_, &QPushButton::clicked, this, &BluetoothDialog::startSearch);
    // A double-click searches only when Detect could be pressed. The search then uses the list's
    // current selection.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (detect_->isEnabled())
            startSearch();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        search_.cancel();
        showSearching(false);
    });
    connect(&search_, &BluetoothSearch::metersFound, this, &BluetoothDialog::showMeters);
    connect(&search_, &BluetoothSearch::trying, this, [this](const QString& name) {
        progress_->setText(uiText(text::kBluetoothConnecting).replace(QStringLiteral("<%title%>"), name));
    });
    // A search always ends the dialog with kDetect, linked or not. done then skips the cancel,
    // because the search is already over.
    connect(&search_, &BluetoothSearch::finished, this, [this](bool linked) {
        linked_ = linked;
        done(kDetect);
    });
    search_.findMeters();
}

void BluetoothDialog::showMeters(const gloss::bluetooth::PairedMeters& meters) {
    meters_ = meters;
    list_->clear();
    for (const auto& meter : meters_.meters)
        list_->addItem(QStringLiteral("%1  (%2)")
                           .arg(QString::fromStdString(meter.name), QString::fromStdString(meter.address)));
    list_->addItems(ports_);
    // With two meters listed, the adapter text is cleared and hidden. With none, it says why (for
    // example, the adapter is off), even when ports are listed below.
    adapter_->setText(meters_.meters.empty() ? whyNoMeter(meters_.state) : QString());
    adapter_->setVisible(meters_.meters.empty());
    detect_->setEnabled(!link_.isPortOpen());
}

void BluetoothDialog::startSearch() {
    std::vector<gloss::bluetooth::PairedMeter> meters;
    QStringList ports;
    // The selection decides what is tried: a selected meter alone, else a selected port alone,
    // else every meter and every port.
    if (const auto meter = chosenMeter()) {
        meters.push_back(*meter);
    } else if (const QString port = chosenPort(); !port.isEmpty()) {
        ports << port;
    } else {
        meters = meters_.meters;
        ports = ports_;
    }
    showSearching(true);
    search_.start(std::move(meters), std::move(ports));
}

// The list is disabled during a search so the selection cannot change underneath it. Clearing the
// progress text keeps a later search from showing the last device name before trying reports a new
// one.
void BluetoothDialog::showSearching(bool searching) {
    list_->setEnabled(!searching);
    detect_->setEnabled(!searching && !link_.isPortOpen());
    cancel_->setVisible(searching);
    progress_->setVisible(searching);
    if (!searching)
        progress_->clear();
}

void BluetoothDialog::done(int result) {
    // Closed by the user: what runs is given up now, not when the dialog is deleted.
    if (result != kDetect)
        search_.cancel();
    QDialog::done(result);
}

std::optional<gloss::bluetooth::PairedMeter> BluetoothDialog::chosenMeter() const {
    const int row = list_->currentRow();
    // The current row can exist without being selected, so both the row and its selection are
    // checked. Rows past the meters belong to the ports.
    if (row < 0 || row >= int(meters_.meters.size()) || !list_->currentItem()->isSelected())
        return std::nullopt;
    return meters_.meters[std::size_t(row)];
}

QString BluetoothDialog::chosenPort() const {
    // Port rows follow the meter rows. With 3 meters, list row 4 is port 1 (4 - 3). Rows 0 to 2
    // give a negative index and no port.
    const int row = list_->currentRow() - int(meters_.meters.size());
    if (row < 0 || row >= ports_.size() || !list_->currentItem()->isSelected())
        return {};
    return ports_[row];
}

}  // namespace lumetra
