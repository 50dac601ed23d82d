/*
 * Hosts the wizard pages in a fixed-size dialog with a picture panel on the left, the current page
 * to its right and Cancel, Back, Next and Finish along the bottom. The sheet keeps the shared
 * ExportWizardState. Next and Back first let the current page write into it, then route with
 * nextPage or backPage, so the format chosen on page 2 decides whether page 3 or page 5 follows.
 * Only the current page's buttonsChanged signal updates the buttons, and Finish, shown in Next's
 * place, accepts the dialog.
 */
#include "export/wizard/export_sheet.h"

#include <QFrame>
#include <QPushButton>

#include "export/wizard/export_wizard.h"
#include "export/wizard/preview_wnd.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// The base layout already leaves this much width for the picture, so the sheet grows only by the
// picture's width beyond it.
constexpr int kPictureAllowance = 72;  // what the sheet without a picture keeps for it
constexpr int kMargin = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kSeparatorY = CExportSheet::kSheetHeight - 45;
constexpr int kButtonY = CExportSheet::kSheetHeight - kMargin - kButtonHeight;

}  // namespace

CExportSheet::CExportSheet(QWidget* parent, const gloss::StandardList& standards,
                           const ExportWizardContext& context, const QString& defaultFolder, Prompts& prompts)
    : QDialog(parent) {
    setWindowTitle(uiText(text::kWizardCaption));
    // Pages 3 and 5 both start from defaultFolder; all pages are built up front and only one is
    // shown at a time.
    pages_ = {new CExportPage1(standards, this), new CExportPage2(this),
              new CExportPage3(defaultFolder, prompts, this), new CExportPage4(this),
              new CExportPage5(defaultFolder, prompts, this)};
    for (CExportPage* page : pages_) {
        page->hide();
        // A page may signal while hidden; only the current page's signal changes the buttons.
        connect(page, &CExportPage::buttonsChanged, this, [this, page](WizardButtons buttons) {
            if (page == this->page(current_))
                showButtons(buttons);
        });
    }
    separator_ = new QFrame(this);
    separator_->setFrameShape(QFrame::HLine);
    separator_->setFrameShadow(QFrame::Sunken);
    cancel_ = new QPushButton(this);
    back_ = new QPushButton(this);
    next_ = new QPushButton(this);
    finish_ = new QPushButton(this);
    setButtonTexts(context.languageIndex);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(back_, &QPushButton::clicked, this, &CExportSheet::back);
    connect(next_, &QPushButton::clicked, this, &CExportSheet::next);
    connect(finish_, &QPushButton::clicked, this, &CExportSheet::finish);

    const QPixmap picture = loadWizardPicture(context.programDir);
    picture_ = new CPreviewWnd(picture, this);
    applyLayout(picture_->pictureWidth());
    // Page numbering starts at 1; current_ is 0 until the first page is activated.
    activate(1);
}

QPushButton* CExportSheet::button(Button which) const {
    switch (which) {
        case Button::Cancel:
            return cancel_;
        case Button::Back:
            return back_;
        case Button::Next:
            return next_;
        case Button::Finish:
            return finish_;
    }
    return nullptr;
}

void CExportSheet::setButtonTexts(int languageIndex) {
    // Language index 0 gets fixed uppercase English button labels; every other language reads them
    // from the UI texts.
    if (languageIndex == 0) {
        cancel_->setText(QStringLiteral("CANCEL"));
        back_->setText(QStringLiteral("BACK"));
        next_->setText(QStringLiteral("NEXT"));
        finish_->setText(QStringLiteral("FINISH"));
        return;
    }
    cancel_->setText(uiText(text::kButtonCancel));
    back_->setText(uiText(text::kButtonBack));
    next_->setText(uiText(text::kButtonNext));
    finish_->setText(uiText(text::kButtonFinish));
}

void CExportSheet::applyLayout(int pictureWidth) {
    pictureWidth_ = pictureWidth;
    // For a picture 100 pixels wide, grow is 28, so the sheet, separator and buttons all shift or
    // widen by 28 pixels.
    const int grow = pictureWidth - kPictureAllowance;
    // The sheet as it is without the picture panel ...
    const int cancelX = kBaseWidth - kMargin - kButtonWidth;
    const int nextX = cancelX - kButtonGap - kButtonWidth;
    // Back sits directly against Next with no gap, while Cancel is set apart by kButtonGap.
    const int backX = nextX - kButtonWidth;
    // ... made room for it.
    setFixedSize(kBaseWidth + grow, kSheetHeight);
    picture_->setGeometry(QRect(QPoint(kMargin, kMargin), QPoint(pictureWidth + kMargin, kSheetHeight)));
    separator_->setGeometry(kMargin, kSeparatorY, kBaseWidth - 2 * kMargin + grow, 2);
    cancel_->setGeometry(cancelX + grow, kButtonY, kButtonWidth, kButtonHeight);
    next_->setGeometry(nextX + grow, kButtonY, kButtonWidth, kButtonHeight);
    // Finish shares Next's rectangle, since only one of the two is shown at a time.
    finish_->setGeometry(nextX + grow, kButtonY, kButtonWidth, kButtonHeight);
    back_->setGeometry(backX + grow, kButtonY, kButtonWidth, kButtonHeight);
    picture_->raise();
}

// The order runs 1, 2, then 5 for the standard file (format 1) or 3 for folder formats, then 4;
// page 4 returns 0, which means no move.
int CExportSheet::nextPage(int page, int format) {
    switch (page) {
        case 1:
            return 2;
        case 2:
            return format == 1 ? 5 : 3;
        case 3:
        case 5:
            return 4;
        default:
            return 0;
    }
}

int CExportSheet::backPage(int page, int format) {
    switch (page) {
        case 2:
            return 1;
        case 3:
        case 5:
            return 2;
        case 4:
            // From page 4, Back returns to whichever page the format sent it through.
            return format == 1 ? 5 : 3;
        default:
            return 0;
    }
}

void CExportSheet::activate(int number) {
    if (current_ != 0)
        page(current_)->hide();
    current_ = number;
    CExportPage* shown = page(number);
    shown->move(pictureWidth_ + 2 * kMargin, kMargin);
    shown->show();
    // The window takes the page's own title, replacing the caption set in the constructor.
    setWindowTitle(dialogText(shown->dialogId(), text::kTitle));
    showButtons(shown->onSetActive());
    picture_->update();
}

void CExportSheet::showButtons(WizardButtons buttons) {
    back_->setEnabled(buttons.back);
    // Finish takes Next's place.
    next_->setVisible(!buttons.finish);
    next_->setEnabled(buttons.next);
    finish_->setVisible(buttons.finish);
    (buttons.finish ? finish_ : next_)->setDefault(true);
}

void CExportSheet::next() {
    // Guards against a click reaching Next while it is hidden or disabled.
    if (!next_->isVisible() || !next_->isEnabled())
        return;
    // The page writes its state before routing, so page 2's format is already stored when nextPage
    // chooses between pages 3 and 5.
    page(current_)->onLeave(state_, true);
    if (const int to = nextPage(current_, state_.format))
        activate(to);
}

void CExportSheet::back() {
    if (!back_->isEnabled())
        return;
    // Leaving backward lets pages keep or drop choices as they like; page 3 still stores its
    // policy.
    page(current_)->onLeave(state_, false);
    if (const int to = backPage(current_, state_.format))
        activate(to);
}

void CExportSheet::finish() {
    if (!finish_->isVisible())
        return;
    accept();
}

}  // namespace lumetra
