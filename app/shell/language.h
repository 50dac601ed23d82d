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
// built-in Simplified Chinese texts stay in use, without a message) and sets
// the process-wide language index.
LanguageChoice selectLanguage(const QString& programDir);

int languageIndex();
void setLanguageIndex(int index);

}  // namespace lumetra
