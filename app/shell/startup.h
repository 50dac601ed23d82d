#pragma once
// Start-up of Lumetra: the program directory and configuration file, the
// language, one running copy at most, then the main window until it closes.
#include <QString>
#include <functional>

#include "pages.h"

namespace lumetra {

class MainWindow;
class Prompts;

struct StartupOptions {
    QString programFile;    // the running program's path
    QString lockDir;        // where the single-instance lock lives (empty: the user's runtime folder)
    QString userConfigDir;  // configuration when the program folder is not writable (empty: per-user default)
    PageFactory pages;
    Prompts* prompts = nullptr;  // questions and messages (null: message boxes)
};

// Needs a QApplication. Returns the exit code; a second copy shows string 142
// and returns 0 without opening a window.
int runLumetra(const StartupOptions& options);

}  // namespace lumetra
