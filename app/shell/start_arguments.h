#pragma once
// What the arguments of a start that opens the window may be: Qt's own
// options (-platform offscreen, -style Fusion, ...), which Qt takes, and at
// most one file to open on the test page (`lumetra FILE`, the desktop's
// "Open with"). Anything else is a mistake the user hears about: a script
// that misspelt an option gets the usage and status 2 instead of a window
// it cannot close. The command-line forms (command_line.h) are told apart
// before this.
#include <QString>
#include <QStringList>

namespace lumetra {

struct WindowStart {
    bool ok = true;
    QString file;     // empty: none
    QString problem;  // when !ok: what is wrong, for one line on standard error
};

// arguments without the program name. "--" ends the options: what follows is
// a file even when it starts with '-'.
WindowStart windowStartOf(const QStringList& arguments);

}  // namespace lumetra
