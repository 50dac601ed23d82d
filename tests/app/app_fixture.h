#pragma once
// Shared pieces of the shell's tests: a program folder of its own (with the
// build's Language/ and res/), a simulator on a pseudo-terminal, a main window
// linked to it, and the message boxes caught instead of shown.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "link/instrument_link.h"
#include "sim/simulator.h"
#include "tests/common/queued_answers.h"
#include "ui/prompts.h"

namespace apptest {

// Waits (processing events) until pred holds; false when it never did. The
// default guard, as in the other fixtures, only turns a hang into a failure.
bool waitFor(const std::function<bool()>& pred, int ms = 30000);

// The prompts of a window (setPrompts) or a dialog: keeps the messages told and
// the questions asked, and answers the questions from a list (Yes when empty).
class MessageCatcher : public testprompts::QueuedAnswers {
public:
    QStringList texts;
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }

    void tell(QWidget*, const QString&, const QString& text) override { texts << text; }
};

// A program folder: res/ and Language/ of the build, Language.ini choosing
// `languageSection` (1: built-in Simplified Chinese), optional <program>.ini text.
class ProgramDir {
public:
    explicit ProgramDir(int languageSection = 1);
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString program(const QString& name = QStringLiteral("lumetra")) const { return path() + name; }
    void writeFile(const QString& name, const QString& text) const;
    QString readFile(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// Loads the built-in texts (language index 1) or a module and its index.
void useLanguage(int index);

struct SimRun {
    explicit SimRun(gloss::sim::SimOptions options = {});
    ~SimRun();
    QString path() const { return QString::fromStdString(sim->slavePath()); }
    QTemporaryDir dir;
    std::unique_ptr<gloss::sim::Simulator> sim;
};

// Frames the link sent (hex dumps of the debug log), captured while alive.
class SentFrames {
public:
    SentFrames();
    ~SentFrames();
    std::vector<std::vector<std::uint8_t>> frames() const;
};

// A started main window linked to a simulator through the stored port name.
struct LinkedWindow {
    explicit LinkedWindow(gloss::sim::SimOptions options = {}, lumetra::PageFactory pages = {});
    ~LinkedWindow();
    bool waitIdentified();
    ProgramDir dir;
    SimRun sim;
    lumetra::InstrumentLink link;
    std::unique_ptr<lumetra::MainWindow> window;
    MessageCatcher messages;
};

// The child mode of this test program ("record" or "restore"): Lumetra's
// start-up with the built-in pages, driven from inside (crash_restore_test.cpp).
int runCrashChild(const QString& mode);

}  // namespace apptest
