#pragma once
// CExportSheet: the export wizard's window. The picture panel fills its left
// side; the five pages take turns at its right; Cancel, Back, Next and Finish
// sit under a separator line. Its layout starts from a sheet of kBaseWidth
// that has no picture and follows these rules, W being the picture's width
// (0 without a picture):
//   - the sheet becomes W - 72 pixels wider, keeping its height;
//   - the picture panel covers (10, 10) to (W + 10, sheet height);
//   - the separator line becomes W - 72 pixels wider;
//   - the buttons move W - 72 pixels to the right;
//   - each page, when it becomes active, is placed at (W + 20, 10).
// Navigation: 1 -> 2 -> 3 -> 4 for the folder formats, 1 -> 2 -> 5 -> 4 for
// the standard file; Back retraces the way.
#include <QDialog>
#include <array>

#include "export/wizard/export_pages.h"

class QFrame;
class QPushButton;

namespace lumetra {

class CPreviewWnd;
class Prompts;
struct ExportWizardContext;

class CExportSheet : public QDialog {
    Q_OBJECT
public:
    enum class Button { Cancel, Back, Next, Finish };
    static constexpr int kBaseWidth = kPageWidth + 102;  // the page, margins and the 72 the picture takes
    static constexpr int kSheetHeight = 332;

    CExportSheet(QWidget* parent, const gloss::StandardList& standards, const ExportWizardContext& context,
                 const QString& defaultFolder, Prompts& prompts);

    int currentPage() const { return current_; }  // 1..5
    CExportPage* page(int number) const { return pages_.at(std::size_t(number - 1)); }
    QPushButton* button(Button which) const;
    CPreviewWnd* picture() const { return picture_; }
    QFrame* separator() const { return separator_; }
    const ExportWizardState& state() const { return state_; }

    // The wizard's buttons, as a user presses them.
    void next();
    void back();
    void finish();

    // Where Next and Back lead from page for the format (0 none).
    static int nextPage(int page, int format);
    static int backPage(int page, int format);

private:
    void applyLayout(int pictureWidth);
    void setButtonTexts(int languageIndex);
    void activate(int number);
    void showButtons(WizardButtons buttons);

    std::array<CExportPage*, 5> pages_{};
    CPreviewWnd* picture_ = nullptr;
    QFrame* separator_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    ExportWizardState state_;
    int current_ = 0;
    int pictureWidth_ = 0;
};

}  // namespace lumetra
