/*
 * A floating frame with a test push button, a separator and a mode tool button whose menu holds
 * three exclusive, checkable modes. fitCaptions sizes the frame once from the widest caption each
 * button can show, and again when the icon changes. Clicks go out as testClicked and modeChosen. A
 * left-button drag moves the frame inside its parent, and the final position goes out through
 * moved on release.
 */
#include "measure/ui/test_tool.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

CTestTool::CTestTool(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(4);

    test_ = new QPushButton(dialogText(text::kTestToolDialog, kTestButton), this);
    test_->setObjectName(QStringLiteral("testButton"));
    test_->setIconSize(QSize(16, 16));
    layout->addWidget(test_, 1);

    line_ = new QFrame(this);
    line_->setFrameShape(QFrame::VLine);
    line_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line_);

    mode_ = new QToolButton(this);
    mode_->setObjectName(QStringLiteral("modeButton"));
    mode_->setText(dialogText(text::kTestToolDialog, kModeButton));
    mode_->setPopupMode(QToolButton::InstantPopup);
    mode_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Never narrower than its caption: the test button's longer run captions
    // must not squeeze it.
    mode_->setSizePolicy(QSizePolicy::Minimum, mode_->sizePolicy().verticalPolicy());
    menu_ = new QMenu(dialogText(text::kModeMenu, text::kTitle), this);
    // An exclusive group: checking one mode, from the menu or through showMode, unchecks the
    // others.
    auto* group = new QActionGroup(this);
    const int commands[3] = {text::kModeMenuCollect, text::kModeMenuManual, text::kModeMenuAutomatic};
    for (int m = 0; m < 3; ++m) {
        actions_[m] = menu_->addAction(dialogText(text::kModeMenu, commands[m]));
        actions_[m]->setCheckable(true);
        group->addAction(actions_[m]);
        const int command = commands[m];
        // Captures the command id, not the loop index, so receivers get the menu item's text id.
        connect(actions_[m], &QAction::triggered, this, [this, command] { emit modeChosen(command); });
    }
    mode_->setMenu(menu_);
    layout->addWidget(mode_, 1);

    connect(test_, &QPushButton::clicked, this, &CTestTool::testClicked);
    // Runs last, since it measures both buttons and the separator already in the layout.
    fitCaptions();
}

// The tool keeps one size, wide enough for the longest caption each button
// can show in this language: the test button's run captions carry the
// remaining count (at most four digits), the mode button the mode names.
void CTestTool::fitCaptions() {
    // Sets each caption in turn, keeps the largest hint width, then puts the shown caption back;
    // the icon set on the button counts in each hint.
    auto widest = [](QAbstractButton* button, const QStringList& captions) {
        const QString shown = button->text();
        int width = 0;
        for (const QString& caption : captions) {
            button->setText(caption);
            width = std::max(width, button->sizeHint().width());
        }
        button->setText(shown);
        return width;
    };
    // Four zeros stand for the count, which the run captions show with at most four digits.
    const QString count = QStringLiteral("0000");
    const int testWidth = widest(
        test_, {test_->text(), uiText(text::kTestCaption), uiText(text::kRunStartCaption),
                uiText(text::kStartRun), uiText(text::kStopRunCount).replace(QStringLiteral("<r>"), count),
                uiText(text::kRunStopCaption).replace(QStringLiteral("<r>"), count)});
    QStringList modes = {mode_->text()};
    for (int m = 0; m < 3; ++m) {
        modes << uiText(text::kModeNameFirst + m);
    }
    const int modeWidth = widest(mode_, modes);
    QLayout* box = layout();
    const QMargins margins = box->contentsMargins();
    // The rest of the width: the frame border on both sides, margins 3 + 3, the two 4-pixel
    // spacings between three items, and the separator's hint.
    const int fixed =
        2 * frameWidth() + margins.left() + margins.right() + 2 * box->spacing() + line_->sizeHint().width();
    const int width = fixed + testWidth + modeWidth;
    resize(std::max(kLeastWidth, width), std::max(kLeastHeight, box->sizeHint().height()));
}

void CTestTool::setTestIcon(const QIcon& icon) {
    test_->setIcon(icon);
    // An icon widens the test button's hint, so the captions are measured again.
    fitCaptions();
}

QAction* CTestTool::modeAction(int mode) const {
    return mode >= 0 && mode < 3 ? actions_[mode] : nullptr;
}

void CTestTool::showMode(int mode) {
    // An out-of-range mode finds no action and changes nothing.
    if (QAction* action = modeAction(mode)) {
        action->setChecked(true);
        mode_->setText(uiText(text::kModeNameFirst + mode));
    }
}

void CTestTool::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        grab_ = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void CTestTool::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && parentWidget() != nullptr) {
        // Subtracting the grab point keeps the pressed spot under the cursor; the result is mapped
        // into the parent's coordinates.
        QPoint target = mapToParent(event->position().toPoint() - grab_);
        const QRect bounds = parentWidget()->rect();
        // std::clamp needs low <= high, hence max(0, ...) for a tool wider than its parent, which
        // then sits at 0. A 250-wide tool in a 600-wide parent keeps x in 0..350.
        target.setX(std::clamp(target.x(), 0, std::max(0, bounds.width() - width())));
        target.setY(std::clamp(target.y(), 0, std::max(0, bounds.height() - height())));
        move(target);
    }
    QFrame::mouseMoveEvent(event);
}

void CTestTool::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        // Emitted once per drag, with the final position.
        emit moved(pos());
    }
    QFrame::mouseReleaseEvent(event);
}

}  // namespace lumetra
