#include "startup.h"

#include <QApplication>

#include "app_paths.h"
#include "language.h"
#include "language_module.h"
#include "link/instrument_link.h"
#include "main_window.h"
#include "messages.h"
#ifdef LUMETRA_HAVE_TEST_PAGE
#include "report_commands.h"
#endif
#include "single_instance.h"
#include "ui_text.h"

namespace lumetra {

int runLumetra(const StartupOptions& options) {
    AppPaths paths = AppPaths::forProgram(options.programFile, options.userConfigDir);
    setAppPaths(paths);
    SingleInstance instance(options.lockDir);
    // The language comes first so that the refusal of a second copy is in it.
    selectLanguage(paths.programDir);
    if (!instance.acquire()) {
        showMessage(nullptr, uiText(142));
        return 0;
    }
    int code = 0;
    {
        InstrumentLink link;
        MainWindow window(paths, link, options.pages);
#ifdef LUMETRA_HAVE_TEST_PAGE
        window.setPrintSettingsEditor(editPrintSettings);
#endif
        code = QApplication::exec();
    }
    instance.release();
    unloadLanguageModule();
    return code;
}

}  // namespace lumetra
