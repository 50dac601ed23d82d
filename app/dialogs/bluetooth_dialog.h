#pragma once
// Dialog 156: shows whether a port is open, lists what a Bluetooth link can
// be made with (the meters paired with this computer by name, then the
// system's Bluetooth serial ports) or why there is nothing (Bluetooth off, no
// adapter, no BlueZ, nothing paired), and runs the search: with the chosen
// entry, or with every one when none is chosen. Asking BlueZ and connecting
// run off the window's thread (BluetoothSearch): meanwhile the dialog says
// what it is doing, and Cancel or closing it gives up at once. The dialog
// ends with kDetect when a search has ended, linked() telling how.
#include <QDialog>
#include <QStringList>

#include <optional>

#include "link/bluetooth_search.h"
#include "link/bluez/paired_meters.h"
#include "ui/text_ids.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace lumetra {

class InstrumentLink;

class BluetoothDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDetect = text::kBluetoothDetect;
    // Asks for the paired meters at once; ports are listed after them.
    BluetoothDialog(InstrumentLink& link, const QStringList& ports, QWidget* parent = nullptr);
    QPushButton* detectButton() const { return detect_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* stateText() const { return text_; }
    QListWidget* candidateList() const { return list_; }
    // Why the list holds no meter; empty when it holds one.
    QLabel* adapterText() const { return adapter_; }
    // What the dialog is waiting for (the paired meters, a connection); hidden when nothing.
    QLabel* progressText() const { return progress_; }
    bool isWorking() const { return search_.isFinding() || search_.isSearching(); }
    // The search that ended the dialog made a link.
    bool linked() const { return linked_; }

    void done(int result) override;

private:
    void showMeters(const gloss::bluetooth::PairedMeters& meters);
    void startSearch();
    void showSearching(bool searching);
    // The entry chosen: a paired meter or a port; neither means every candidate.
    std::optional<gloss::bluetooth::PairedMeter> chosenMeter() const;
    QString chosenPort() const;

    InstrumentLink& link_;
    BluetoothSearch search_;
    gloss::bluetooth::PairedMeters meters_;
    QStringList ports_;
    bool linked_ = false;
    QLabel* text_;
    QListWidget* list_;
    QLabel* adapter_;
    QLabel* progress_;
    QPushButton* detect_;
    QPushButton* cancel_;
};

}  // namespace lumetra
