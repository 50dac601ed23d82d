#pragma once
// Dialog 156: shows whether a port is open, lists what a Bluetooth link can
// be made with (the meters paired with this computer by name, then the
// system's Bluetooth serial ports) or why there is nothing (Bluetooth off, no
// adapter, no BlueZ, nothing paired), and offers the search, which the main
// window runs when the dialog ends with kDetect: with the chosen entry, or
// with every one when none is chosen.
#include <QDialog>
#include <QStringList>

#include <optional>

#include "link/bluez/paired_meters.h"
#include "ui/text_ids.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace lumetra {

class BluetoothDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDetect = text::kBluetoothDetect;
    explicit BluetoothDialog(bool portOpen, QWidget* parent = nullptr);
    BluetoothDialog(bool portOpen, const gloss::bluetooth::PairedMeters& meters, const QStringList& ports,
                    QWidget* parent = nullptr);
    QPushButton* detectButton() const { return detect_; }
    QLabel* stateText() const { return text_; }
    QListWidget* candidateList() const { return list_; }
    // Why the list holds no meter; empty when it holds one.
    QLabel* adapterText() const { return adapter_; }

    // The entry chosen when the dialog ended: a paired meter or a port; neither
    // means every candidate is searched.
    std::optional<gloss::bluetooth::PairedMeter> chosenMeter() const;
    QString chosenPort() const;

private:
    gloss::bluetooth::PairedMeters meters_;
    QStringList ports_;
    QLabel* text_;
    QListWidget* list_;
    QLabel* adapter_;
    QPushButton* detect_;
};

}  // namespace lumetra
