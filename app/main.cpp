// Lumetra: takes no arguments; everything it needs is beside the program.
#include <QApplication>

#include "page_factory.h"
#include "startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));
    lumetra::StartupOptions options;
    options.programFile = QCoreApplication::applicationFilePath();
    options.pages = lumetra::builtInPages();
    return lumetra::runLumetra(options);
}
