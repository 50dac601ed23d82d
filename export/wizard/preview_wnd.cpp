/*
 * Draws the wizard's bitmap at the panel's top left, and loads it from the program directory.
 */
#include "export/wizard/preview_wnd.h"

#include <QPainter>

#include "ui/app_paths.h"

namespace lumetra {

namespace {
constexpr int kPictureHeight = 322;  // the picture control's height
}

CPreviewWnd::CPreviewWnd(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

void CPreviewWnd::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    // Only the top kPictureHeight rows are drawn, at the bitmap's full width.
    painter.drawPixmap(QPoint(0, 0), picture_, QRect(0, 0, picture_.width(), kPictureHeight));
}

QPixmap loadWizardPicture(const QString& programDir) {
    return QPixmap(resolvePath(programDir, QStringLiteral("res\\ExportWizard.BMP")));
}

}  // namespace lumetra
