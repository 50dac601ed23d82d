/*
 * Reads the language choice from Language.ini, swaps the process-wide language module, and keeps
 * the language index and Qt's own translator in step with it. selectLanguage() runs the steps in
 * order: read the choice, unload the old module, load a module whose name is acceptable, set the
 * index, then install the Qt translation.
 */
#include "ui/language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "ui/app_paths.h"
#include "ui/ini_file.h"
#include "ui/language_module.h"

namespace lumetra {

namespace {
// Starts at Simplified Chinese, so code that runs before selectLanguage() sees that index.
int g_languageIndex = LANG_SIMPLIFIED;
// Owned by the application object, so it never outlives it.
QPointer<QTranslator> g_qtTranslator;
}  // namespace

// For example, section 1 gives LANG_SIMPLIFIED, while 2, 7 or -1 all give LANG_TRADITIONAL.
int languageIndexFor(int section) {
    return section == 0 ? LANG_ENGLISH : section == 1 ? LANG_SIMPLIFIED : LANG_TRADITIONAL;
}

LanguageChoice readLanguageChoice(const QString& programDir) {
    IniFile ini = IniFile::load(resolvePath(programDir, QStringLiteral("Language.ini")));
    LanguageChoice c;
    c.section = ini.intValue(QStringLiteral("Default"), QStringLiteral("Index"), 0);
    c.index = languageIndexFor(c.section);
    c.moduleName = ini.value(QStringLiteral("Language%1").arg(c.section), QStringLiteral("Dll"),
                             QStringLiteral("ResEN.dll"));
    return c;
}

LanguageChoice selectLanguage(const QString& programDir) {
    LanguageChoice c = readLanguageChoice(programDir);
    // Unloading first means that a missing or refused module leaves the built-in texts in use, not
    // the previous module.
    unloadLanguageModule();
    // Only a plain file name inside the Language folder is taken.
    QString name = c.moduleName.trimmed();
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String("..")) {
        QString path = resolvePath(programDir, QStringLiteral("Language/") + name);
        if (QFileInfo(path).isFile())
            loadLanguageModule(path);
    }
    setLanguageIndex(c.index);
    loadQtTranslations(c.index);
    return c;
}

bool loadQtTranslations(int index, const QString& folder) {
    // The old translator is deleted before anything else, so switching to English, or a failed
    // load, leaves no translator of the earlier language behind.
    delete g_qtTranslator.data();
    if (index == LANG_ENGLISH)
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QString name =
        index == LANG_SIMPLIFIED ? QStringLiteral("qtbase_zh_CN") : QStringLiteral("qtbase_zh_TW");
    auto* translator = new QTranslator(app);
    if (!translator->load(name, dir) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    g_qtTranslator = translator;
    return true;
}

int languageIndex() {
    return g_languageIndex;
}

void setLanguageIndex(int index) {
    g_languageIndex = index;
}

}  // namespace lumetra
