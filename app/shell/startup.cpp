/*
 * Runs one start of the program: paths and language are set, and the single-instance lock decides
 * whether this copy opens the window or only hands its file to the copy already running. The
 * window then runs in the application's event loop until it closes. Files handed over by later
 * starts go to the same openFileFromOutside that opens this start's own file.
 */
#include "app/shell/startup.h"

#include <QApplication>
#include <QFileInfo>

#include "app/shell/main_window.h"
#include "app/shell/print_settings_editor.h"
#include "app/shell/single_instance.h"
#include "link/instrument_link.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/language_module.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

int runLumetra(const StartupOptions& options) {
    AppPaths paths = AppPaths::forProgram(options.programFile, options.userConfigDir);
    setAppPaths(paths);
    SingleInstance instance(options.lockDir);
    // The language comes first so that the refusal of a second copy is in it.
    selectLanguage(paths.programDir);
    // A second copy returns 0 either way, whether its file went over or the notice was shown.
    if (!instance.acquire()) {
        if (!options.file.isEmpty() && instance.handFileOver(options.file))
            return 0;
        Prompts ownPrompts;
        Prompts& prompts = options.prompts ? *options.prompts : ownPrompts;
        prompts.tell(nullptr, uiText(text::kNotice), uiText(text::kAlreadyRunning));
        return 0;
    }
    int code = 0;
    {
        InstrumentLink link;
        MainWindow window(paths, link, options.pages);
        window.setPrompts(options.prompts);
        window.setPrintSettingsEditor(editPrintSettings);
        // A false result is ignored: the window still runs, only without taking files from later
        // starts.
        instance.listenForFiles([&window](const QString& path) { window.openFileFromOutside(path); });
        if (!options.file.isEmpty())
            window.openFileFromOutside(QFileInfo(options.file).absoluteFilePath());
        code = QApplication::exec();
    }
    instance.release();
    unloadLanguageModule();
    return code;
}

}  // namespace lumetra
