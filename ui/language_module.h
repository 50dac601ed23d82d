#pragma once
// Language modules: the tables of Lumetra's texts for one language. The
// Simplified Chinese table is built in; other languages come from module files
// in the program's "Language" folder (see lumetra_textc for their format).
// When a module is in use, uiText() and dialogText() take every text from it
// (falling back to the built-in text for an entry the module lacks).
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace lumetra {

// A text's identity: dialog -1 for string-table entries.
struct TextId {
    int dialog = -1;
    int id = 0;
    bool operator==(const TextId&) const = default;
    QString key() const;  // "141" or "132.1018"
};
size_t qHash(const TextId& t, size_t seed = 0);

class LanguageModule {
public:
    // Reads a module file; nullopt when it is missing or not a module.
    static std::optional<LanguageModule> load(const QString& path);

    QString tag() const { return tag_; }
    bool contains(TextId id) const { return texts_.contains(id); }
    QString text(TextId id) const { return texts_.value(id); }
    QList<TextId> ids() const { return texts_.keys(); }

private:
    QString tag_;
    QHash<TextId, QString> texts_;
};

// Every text of the built-in table.
QList<TextId> builtinTextIds();
QString builtinText(TextId id);

// The module in use, process-wide. Loading a module that cannot be read keeps
// the built-in texts and returns false.
bool loadLanguageModule(const QString& path);
void unloadLanguageModule();
bool languageModuleLoaded();

}  // namespace lumetra
