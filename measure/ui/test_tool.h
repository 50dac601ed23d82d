#pragma once
// The floating test tool (dialog 134): the test button and the mode button
// with menu 136. A small frame inside the test page that the user drags by
// pressing the left mouse button anywhere on it.
#include <QFrame>
#include <QPoint>

#include "ui/text_ids.h"

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace lumetra {

class CTestTool : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTestButton = text::kTestToolTest;
    static constexpr int kModeButton = text::kTestToolMode;
    // 160 x 20 dialog units; wider where a language's captions need it.
    static constexpr int kLeastWidth = 250;
    static constexpr int kLeastHeight = 32;

    explicit CTestTool(QWidget* parent = nullptr);
    void setTestIcon(const QIcon& icon);
    QPushButton* testButton() const { return test_; }
    QToolButton* modeButton() const { return mode_; }
    QMenu* modeMenu() const { return menu_; }
    QAction* modeAction(int mode) const;  // 0-2
    // Caption = the mode's name; the radio check on its menu item.
    void showMode(int mode);

signals:
    void testClicked();
    void modeChosen(int command);  // 32783, 32784, 32785
    void moved(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitCaptions();

    QPushButton* test_ = nullptr;
    QFrame* line_ = nullptr;
    QToolButton* mode_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* actions_[3] = {};
    bool dragging_ = false;
    QPoint grab_;
};

}  // namespace lumetra
