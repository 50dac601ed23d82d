/*
 * Opens or reuses the calibration dialog and records the calibrate answer. offer() goes through a
 * zero-interval single-shot timer, so open() runs from the event loop after the events already
 * queued. answered() sets the state to 2 and tells the user the outcome.
 */
#include "app/shell/calibration_controller.h"

#include <QWidget>

#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

CalibrationController::CalibrationController(InstrumentLink& link, QWidget* dialogParent, Prompts* prompts,
                                             std::function<void(const QString&)> tell)
    : link_(link), dialogParent_(dialogParent), prompts_(prompts), tell_(std::move(tell)) {
    offerTimer_.setSingleShot(true);
    offerTimer_.setInterval(0);
    connect(&offerTimer_, &QTimer::timeout, this, &CalibrationController::open);
}

void CalibrationController::open() {
    emit opening();
    // The dialog deletes itself on close, which nulls dialog_, so a new dialog is made next time.
    if (dialog_) {
        dialog_->linkReady();
        dialog_->raise();
        return;
    }
    auto* dialog = new CalibrationDialog(link_, state_, *prompts_, dialogParent_);
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void CalibrationController::answered(bool ok) {
    state_ = 2;
    tell_(uiText(ok ? text::kCalibrationDone : text::kCalibrationFailed));
}

}  // namespace lumetra
