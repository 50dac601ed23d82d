#pragma once
// Choice of the user-interface language by "Language.ini" in the program
// directory: [Default] Index=n (default 0), [Language<n>] Dll=<module file in
// the "Language" folder> (default "ResEN.dll"). The language index is 0 for
// n = 0, 1 for n = 1 and 2 for every other n.
#include <QString>

namespace lumetra {

enum LanguageIndex : int { LANG_ENGLISH = 0, LANG_SIMPLIFIED = 1, LANG_TRADITIONAL = 2 };

struct LanguageChoice {
    int section = 0;           // n
    int index = LANG_ENGLISH;  // language index
    QString moduleName;        // Dll value
};

int languageIndexFor(int section);
LanguageChoice readLanguageChoice(const QString& programDir);

// Reads the choice, loads "Language/<module>" when it can (otherwise the
// built-in Simplified Chinese texts stay in use, without a message), sets the
// process-wide language index and loads Qt's own translations for it.
LanguageChoice selectLanguage(const QString& programDir);

// Qt's own texts (standard buttons such as Yes/No/OK/Cancel, edit context
// menus, file dialogs) in the language of index: Debian's qt6-translations-l10n
// in Qt's translations folder, or in folder when given. English needs none.
// True when the language's translation is installed (or none is needed);
// false leaves Qt's English texts.
bool loadQtTranslations(int index, const QString& folder = {});

int languageIndex();
void setLanguageIndex(int index);

}  // namespace lumetra
