#pragma once
// The picture panel at the left of the export wizard: the bitmap
// "res\ExportWizard.BMP" from the program directory at its natural size.
#include <QPixmap>
#include <QWidget>

namespace lumetra {

class CPreviewWnd : public QWidget {
public:
    // An empty pixmap leaves the panel empty.
    CPreviewWnd(const QPixmap& picture, QWidget* parent);
    // The picture's width, 0 without a picture.
    int pictureWidth() const { return picture_.isNull() ? 0 : picture_.width(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// The wizard's picture beside the program, or an empty pixmap when it cannot be loaded.
QPixmap loadWizardPicture(const QString& programDir);

}  // namespace lumetra
