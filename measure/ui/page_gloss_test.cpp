// The test page's side of the test control: the mode commands, the test
// button, the interval timer and the captions of the floating test tool.
#include <QPushButton>
#include <QToolButton>

#include "measure/ui/page_gloss.h"
#include "measure/ui/page_link.h"
#include "measure/ui/test_settings_dlg.h"
#include "measure/ui/test_tool.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

void CPageGloss::setTestCaption(const QString& caption) {
    tool_->testButton()->setText(caption);
}

void CPageGloss::updateModeButton() {
    tool_->showMode(int(control_.mode()));
}

// Only the two stop captions carry the run's remaining count, put in place of <r>.
QString CPageGloss::captionText(gloss::TestCaption caption) const {
    const QString remaining = QString::number(control_.remaining());
    switch (caption) {
        case gloss::TestCaption::Test:
            return uiText(text::kTestCaption);
        case gloss::TestCaption::StartRun:
            return uiText(text::kRunStartCaption);
        case gloss::TestCaption::StartRunAfterStop:
            return uiText(text::kStartRun);
        case gloss::TestCaption::StopRunStarting:
            return uiText(text::kStopRunCount).replace(QStringLiteral("<r>"), remaining);
        case gloss::TestCaption::StopRun:
            return uiText(text::kRunStopCaption).replace(QStringLiteral("<r>"), remaining);
    }
    return {};
}

// Carries out what the control decided: the interval timer starts with the control's intervalMs,
// stops, or keeps running, and the caption changes only when one is given. Both tool buttons are
// then re-enabled from the control's current state on every call, so any control change passed
// through here keeps them in step.
void CPageGloss::apply(const gloss::TestActions& actions) {
    switch (actions.intervalTimer) {
        case gloss::IntervalTimerAction::Start:
            intervalTimer_.start(control_.intervalMs());
            break;
        case gloss::IntervalTimerAction::Stop:
            intervalTimer_.stop();
            break;
        case gloss::IntervalTimerAction::Keep:
            break;
    }
    if (actions.caption) {
        setTestCaption(captionText(*actions.caption));
    }
    tool_->modeButton()->setEnabled(control_.modeButtonEnabled());
    tool_->testButton()->setEnabled(control_.testButtonEnabled());
}

// The control's way to ask for a reading: it fails without a link, and succeeds only when
// requestMeasurement returns 0.
bool CPageGloss::sendRequest() {
    return link_ != nullptr && link_->requestMeasurement() == 0;
}

// Automatic mode first asks for interval and count, starting from the current ones; cancelling
// that dialog keeps the mode but still refreshes the mode button. An unknown command returns
// before that refresh.
void CPageGloss::modeCommand(int command) {
    if (!control_.modeChangeAllowed()) {
        return;  // the mode button is disabled during a run
    }
    switch (command) {
        case CmdCollect:
            apply(control_.selectMode(CollectStandard));
            break;
        case CmdManual:
            apply(control_.selectMode(ManualTest));
            break;
        case CmdAutomatic: {
            CTestSetDlg dialog(control_.interval(), control_.count(), *prompts_, this);
            if (prompts_->run(dialog)) {
                apply(control_.selectAutomatic(dialog.interval(), dialog.count()));
            }
            break;
        }
        default:
            return;
    }
    updateModeButton();
}

// The rows that follow count as fresh readings, and the record limit may be told again; the
// control decides from the current test row count.
void CPageGloss::testPressed() {
    origin_ = gloss::RowOrigin::FreshReading;
    limitTold_ = false;
    apply(control_.testPressed(document().testCount()));
}

}  // namespace lumetra
