/*
 * Reads the language choice from Language.ini in the program directory, loads the matching module
 * from the Language folder and keeps the chosen language index in a process-wide variable.
 * selectLanguage runs readLanguageChoice, unloads any loaded module, loads the new one only when
 * its name is a plain file that exists, and then sets the index that languageIndex returns.
 */
#include "language.h"

#include <QFileInfo>

#include "app_paths.h"
#include "ini_file.h"
#include "language_module.h"

namespace lumetra {

namespace {
// Simplified until setLanguageIndex runs, so code that asks before selectLanguage gets this value.
int g_languageIndex = LANG_SIMPLIFIED;
}

int languageIndexFor(int section) {
    // Every section other than 0 and 1 maps to Traditional; for example, 5 or -1 both give
    // LANG_TRADITIONAL.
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
    // The unload comes before the name check, so a rejected or missing module leaves no module
    // loaded rather than the previous one.
    unloadLanguageModule();
    // Only a plain file name inside the Language folder is taken.
    QString name = c.moduleName.trimmed();
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String("..")) {
        QString path = resolvePath(programDir, QStringLiteral("Language/") + name);
        if (QFileInfo(path).isFile())
            loadLanguageModule(path);
    }
    setLanguageIndex(c.index);
    return c;
}

int languageIndex() {
    return g_languageIndex;
}

void setLanguageIndex(int index) {
    g_languageIndex = index;
}

}  // namespace lumetra
