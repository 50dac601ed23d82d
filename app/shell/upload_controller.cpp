/*
 * Runs an upload command. The chooser picks a file, the reader fills list_ and the totals, and a
 * modal dialog that deletes itself on close sends the list over the link. The link's notifications
 * pass through the on* methods to that dialog; dialog_ is a QPointer, so once the dialog is gone
 * it reads null and those methods do nothing.
 */
#include "app/shell/upload_controller.h"

#include <QWidget>

#include "link/instrument_link.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

UploadController::UploadController(InstrumentLink& link, QWidget* dialogParent,
                                   std::function<void(const QString&)> tell)
    : link_(link), dialogParent_(dialogParent), tell_(std::move(tell)), readFile_(readUploadFile) {}

void UploadController::run(UploadMode mode) {
    mode_ = mode;
    // No chooser, or an empty choice, ends the command before list_ is touched.
    QString path = chooseFile_ ? chooseFile_() : QString();
    if (path.isEmpty())
        return;
    list_.clear();
    UploadFileTotals totals;
    UploadFileResult read = readFile_ ? readFile_(path, link_, list_, totals) : UploadFileResult::Unreadable;
    if (read == UploadFileResult::ModelMismatch) {
        tell_(uiText(text::kModelMismatch));
        return;
    }
    if (read != UploadFileResult::Ok) {
        tell_(uiText(text::kUploadFileUnreadable));
        return;
    }
    // The dialog's range counts frames when records go too, otherwise the number of standards the
    // file's header declares.
    int range = mode == UploadMode::StandardsWithRecords ? totals.frames : totals.standards;
    auto* dialog = new UploadDialog(link_, list_, mode, range, dialogParent_);
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Queued, so the restart runs from the event loop after the dialog's signal has returned, and
    // it reports mode_ as it is at that moment.
    connect(
        dialog, &UploadDialog::restartRequested, this, [this] { emit restartRequested(mode_); },
        Qt::QueuedConnection);
    dialog->show();
    dialog->start();
}

void UploadController::onAck(int n) {
    if (dialog_)
        dialog_->onAck(n);
}

void UploadController::onDone() {
    if (dialog_)
        dialog_->onDone();
}

void UploadController::onFailed() {
    // A failure reported after the dialog has finished is not passed on.
    if (dialog_ && !dialog_->finished())
        dialog_->onFailed();
}

void UploadController::onLinkLost() {
    if (dialog_)
        dialog_->onLinkLost();
}

}  // namespace lumetra
