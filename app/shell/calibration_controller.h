#pragma once
// Calibrating the instrument: the calibration dialog, offered after each
// identification and opened by the calibrate command, and the calibration
// state it shares with the answer (0 idle, 1 request sent, 2 answer
// received). The main window forwards the calibration answer here.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "app/dialogs/calibration_dialog.h"

class QWidget;

namespace lumetra {

class InstrumentLink;
class Prompts;

class CalibrationController : public QObject {
    Q_OBJECT
public:
    // dialogParent: the window the dialog is modal over; tell: a message to the user.
    CalibrationController(InstrumentLink& link, QWidget* dialogParent, Prompts* prompts,
                          std::function<void(const QString&)> tell);

    // The prompts a dialog opened from now on asks with.
    void setPrompts(Prompts* prompts) { prompts_ = prompts; }

    // Opens the dialog, or readies the open one for another calibration.
    void open();
    // After an identification: opens the dialog once the events now pending are handled.
    void offer() { offerTimer_.start(); }
    // The instrument's answer to the calibrate request.
    void answered(bool ok);

    int state() const { return state_; }
    CalibrationDialog* dialog() const { return dialog_; }

signals:
    // The dialog is about to open (or to come to the front).
    void opening();

private:
    InstrumentLink& link_;
    QWidget* dialogParent_;
    Prompts* prompts_;
    std::function<void(const QString&)> tell_;
    int state_ = 0;
    QPointer<CalibrationDialog> dialog_;
    QTimer offerTimer_;
};

}  // namespace lumetra
