#pragma once
// Start-up of Lumetra: the program directory and configuration file, the
// language, one running copy at most, then the main window until it closes.
#include <QString>
#include <functional>

#include "app/pages/pages.h"

namespace lumetra {

class MainWindow;
class Prompts;

struct StartupOptions {
    QString programFile;    // the running program's path
    QString lockDir;        // where the single-instance lock lives (empty: the user's runtime folder)
    QString userConfigDir;  // configuration when the program folder is not writable (empty: per-user default)
    QString file;           // opened on the test page once the window is up (empty: none)
    PageFactory pages;
    Prompts* prompts = nullptr;  // questions and messages (null: message boxes)
};

// Needs a QApplication. Returns the exit code; a second copy opens no window:
// with a file it hands the file to the running copy's window, and shows
// string 142 only when that fails or without a file; it returns 0.
int runLumetra(const StartupOptions& options);

}  // namespace lumetra
