#pragma once
// The upload commands ("上传标样", "上传标样和记录"): choose a test data file,
// read it against the linked instrument, and send its standards (with or
// without their records) through the upload dialog, which shows the
// progress. The main window forwards the link's upload notifications here
// and runs the command again when the dialog asks to restart it.
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/dialogs/upload_dialog.h"
#include "app/shell/upload_file.h"
#include "protocol/standard_list.h"

class QWidget;

namespace lumetra {

class InstrumentLink;

class UploadController : public QObject {
    Q_OBJECT
public:
    // dialogParent: the window the dialog is modal over; tell: a message to the user.
    UploadController(InstrumentLink& link, QWidget* dialogParent, std::function<void(const QString&)> tell);

    // The file the command reads (none chosen: the command ends).
    void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }
    void setFileReader(UploadFileReader reader) { readFile_ = std::move(reader); }

    void run(UploadMode mode);
    UploadMode mode() const { return mode_; }
    UploadDialog* dialog() const { return dialog_; }
    const gloss::StandardList& list() const { return list_; }

    // The link's notifications while an upload runs.
    void onAck(int n);
    void onDone();
    void onFailed();
    void onLinkLost();

signals:
    // The dialog's "restart": the command of this mode again.
    void restartRequested(UploadMode mode);

private:
    InstrumentLink& link_;
    QWidget* dialogParent_;
    std::function<void(const QString&)> tell_;
    std::function<QString()> chooseFile_;
    UploadFileReader readFile_;
    gloss::StandardList list_;  // what the dialog sends; kept until the next command
    UploadMode mode_ = UploadMode::Standards;
    QPointer<UploadDialog> dialog_;
};

}  // namespace lumetra
