// Lumetra: with no arguments, or a file to open, it opens its window, and
// everything it needs is beside the program; options run the command line
// (command_line.h); anything else gets the usage (start_arguments.h).
#include <QApplication>
#include <QFileInfo>
#include <memory>

#include "app/pages/page_factory.h"
#include "app/shell/command_line.h"
#include "app/shell/start_arguments.h"
#include "app/shell/startup.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (lumetra::wantsCommandLine(arguments)) {
        // No window and no single-copy lock: labs run conversions in bulk.
        lumetra::quietQtMessages();
        std::unique_ptr<QCoreApplication> app;
        if (lumetra::commandLineNeedsWidgets(arguments)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");  // nothing is shown; no display needed
            app = std::make_unique<QApplication>(argc, argv);
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        QTextStream out(stdout), err(stderr);
        return lumetra::runCommandLine(
            arguments, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath(), out, err);
    }
    const lumetra::WindowStart start = lumetra::windowStartOf(arguments);
    if (!start.ok) {
        QTextStream err(stderr);
        return lumetra::refuseArguments(start.problem, err);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));
    lumetra::StartupOptions options;
    options.programFile = QCoreApplication::applicationFilePath();
    options.file = start.file;
    options.pages = lumetra::builtInPages();
    return lumetra::runLumetra(options);
}
