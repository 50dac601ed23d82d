// Lumetra: start-up. Fixes the program directory and the configuration file,
// chooses the language, makes sure only one copy runs and runs the main window.
#include <QApplication>
#include <QMessageBox>

#include "app_paths.h"
#include "language.h"
#include "language_module.h"
#include "link/instrument_link.h"
#include "main_window.h"
#include "messages.h"
#include "page_factory.h"
#include "single_instance.h"
#include "ui_text.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));

    lumetra::AppPaths paths = lumetra::AppPaths::forProgram(QCoreApplication::applicationFilePath());
    lumetra::setAppPaths(paths);
    lumetra::SingleInstance instance;
    lumetra::selectLanguage(paths.programDir);
    if (!instance.acquire()) {
        lumetra::showMessage(nullptr, lumetra::uiText(142));
        return 0;
    }

    int code = 0;
    {
        lumetra::InstrumentLink link;
        lumetra::MainWindow window(paths, link, lumetra::builtInPages());
        QObject::connect(&window, &QObject::destroyed, &app, &QCoreApplication::quit);
        window.setAttribute(Qt::WA_QuitOnClose);
        code = app.exec();
    }
    instance.release();
    lumetra::unloadLanguageModule();
    return code;
}
