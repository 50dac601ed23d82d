// Build-time compiler of Lumetra's string tables.
//
// Reads resources/strings/*.tsv (key TAB name TAB zh-Hans TAB en TAB zh-Hant,
// '#' lines and empty lines ignored, "\n" "\t" "\\" escapes in texts) and writes:
//   - a C++ source with the built-in Simplified Chinese table,
//   - the header of the texts' names (lumetra::text), which code uses instead
//     of numbers, rewritten only when a name or number changes,
//   - one language-module file per other language (ResEN.dll, ResTW.dll).
// The name of a string is one identifier (kNotice). A dialog's control is named
// "kDialog.kControl" (kUploadDialog.kUploadOk); its title, control 0, names only
// the dialog (kUploadDialog). Every name stands for one number: a name given
// twice, or a dialog named twice differently, stops the build.
// A language module is a UTF-8 text file: the first line is the magic line
// "LUMETRA-LANGUAGE 1", the second "language=<tag>", then "key TAB text" lines
// with the same escapes as the sources. It holds data only, never code.
//
// Usage: lumetra_textc <builtin.cpp> <names.h> <en module> <zh-Hant module> <tsv>...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;      // as in the source: "kNotice" or "kDialog.kControl"
    std::string texts[3];  // zh-Hans, en, zh-Hant (escaped as in the source)
    std::string origin;
};

// One constant of the names header.
struct Name {
    std::string identifier;
    std::string value;
    std::string origin;
};

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

bool isNumber(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return s.size() <= 9;
}

// "141" or "132.1018".
bool validKey(const std::string& key) {
    auto dot = key.find('.');
    if (dot == std::string::npos)
        return isNumber(key);
    return isNumber(key.substr(0, dot)) && isNumber(key.substr(dot + 1));
}

bool validEscapes(const std::string& text) {
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        if (i + 1 >= text.size())
            return false;
        char c = text[++i];
        if (c != 'n' && c != 't' && c != '\\')
            return false;
    }
    return true;
}

// Source escapes to a C++ string literal body.
std::string cppLiteral(const std::string& text) {
    std::string out;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            char e = text[++i];
            out += e == 'n' ? "\\n" : e == 't' ? "\\t" : "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '?') {
            out += "\\?";  // no trigraphs
        } else {
            out += c;
        }
    }
    return out;
}

bool validIdentifier(const std::string& s) {
    if (s.size() < 2 || s[0] != 'k' || s[1] < 'A' || s[1] > 'Z')
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A string's name, or a dialog control's "kDialog.kControl" ("kDialog" for the
// title, control 0).
bool validName(const std::string& key, const std::string& name) {
    auto keyDot = key.find('.');
    auto dot = name.find('.');
    if (keyDot == std::string::npos || key.substr(keyDot + 1) == "0")
        return dot == std::string::npos && validIdentifier(name);
    return dot != std::string::npos && validIdentifier(name.substr(0, dot)) &&
           validIdentifier(name.substr(dot + 1));
}

bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    content = all.str();
    return true;
}

bool writeFile(const std::string& path, const std::string& content) {
    // Write beside, then rename, so an interrupted build never leaves half a file.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << content;
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Gathers the names header's constants: strings first, then each dialog with
// its controls, in the order of the sources. False after reporting a name that
// stands for two numbers.
bool collectNames(const std::vector<std::string>& order, const std::map<std::string, Entry>& entries,
                  std::vector<Name>& strings, std::vector<std::vector<Name>>& dialogs) {
    bool ok = true;
    std::map<std::string, const Name*> byIdentifier;  // every name given so far
    std::map<std::string, std::string> dialogNames;   // dialog number -> its name
    std::map<std::string, std::size_t> dialogIndex;   // dialog number -> dialogs[...]
    std::vector<std::unique_ptr<Name>> kept;
    auto define = [&](const std::string& identifier, const std::string& value,
                      const std::string& origin) -> const Name* {
        auto found = byIdentifier.find(identifier);
        if (found != byIdentifier.end()) {
            if (found->second->value != value) {
                std::cerr << origin << ": error: '" << identifier << "' already names "
                          << found->second->value << " (" << found->second->origin << ")\n";
                ok = false;
            }
            return nullptr;
        }
        kept.push_back(std::make_unique<Name>(Name{identifier, value, origin}));
        byIdentifier.emplace(identifier, kept.back().get());
        return kept.back().get();
    };
    define("kTitle", "control 0", "the names header");  // written by namesHeader()
    for (const auto& key : order) {
        const Entry& e = entries.at(key);
        auto dot = key.find('.');
        if (dot == std::string::npos) {
            if (const Name* n = define(e.name, key, e.origin))
                strings.push_back(*n);
            continue;
        }
        std::string dialog = key.substr(0, dot);
        std::string control = key.substr(dot + 1);
        auto nameDot = e.name.find('.');
        std::string dialogName = e.name.substr(0, nameDot);
        auto known = dialogNames.find(dialog);
        if (known != dialogNames.end() && known->second != dialogName) {
            std::cerr << e.origin << ": error: dialog " << dialog << " is named " << known->second
                      << " elsewhere, not " << dialogName << "\n";
            ok = false;
            continue;
        }
        if (known == dialogNames.end()) {
            dialogNames.emplace(dialog, dialogName);
            if (const Name* n = define(dialogName, dialog, e.origin)) {
                dialogIndex.emplace(dialog, dialogs.size());
                dialogs.push_back({*n});
            }
        }
        if (nameDot == std::string::npos)
            continue;  // the title: control 0 of every dialog
        auto index = dialogIndex.find(dialog);
        const Name* n = define(e.name.substr(nameDot + 1), control, e.origin);
        if (n && index != dialogIndex.end())
            dialogs[index->second].push_back(*n);
    }
    return ok;
}

std::string namesHeader(const std::vector<Name>& strings, const std::vector<std::vector<Name>>& dialogs) {
    std::ostringstream h;
    // No texts in it: a text edited in a table leaves the header as it is.
    h << "// Generated by lumetra_textc from resources/strings/*.tsv. Do not edit: a\n"
         "// text's name is the second column of its line there, beside its texts.\n"
         "#pragma once\n\n"
         "namespace lumetra::text {\n\n"
         "// Strings, loaded with uiText(name).\n";
    for (const Name& n : strings) h << "inline constexpr int " << n.identifier << " = " << n.value << ";\n";
    h << "\n// Dialogs and menus, each followed by its controls: dialogText(dialog, control).\n"
         "inline constexpr int kTitle = 0;  // control 0 of every dialog: its title\n";
    for (const auto& dialog : dialogs) {
        h << "\n";
        for (std::size_t i = 0; i < dialog.size(); ++i)
            h << (i ? "    " : "") << "inline constexpr int " << dialog[i].identifier << " = "
              << dialog[i].value << ";\n";
    }
    h << "\n}  // namespace lumetra::text\n";
    return h.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: lumetra_textc <builtin.cpp> <names.h> <en module> <zh-Hant module> <tsv>...\n";
        return 2;
    }
    std::map<std::string, Entry> entries;
    std::vector<std::string> order;
    bool failed = false;
    for (int a = 5; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        if (!in) {
            std::cerr << argv[a] << ": cannot read\n";
            return 1;
        }
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
                line.erase(0, 3);
            if (line.empty() || line[0] == '#')
                continue;
            std::string where = std::string(argv[a]) + ":" + std::to_string(lineNo);
            auto fields = splitTabs(line);
            if (!validKey(fields[0])) {
                std::cerr << where << ": error: bad key '" << fields[0] << "'\n";
                failed = true;
                continue;
            }
            if (fields.size() > 5) {
                std::cerr << where << ": error: more than five fields\n";
                failed = true;
                continue;
            }
            if (fields.size() < 2 || !validName(fields[0], fields[1])) {
                std::cerr << where << ": error: '" << fields[0] << "' needs a name: kName for a string, "
                          << "kDialog for a title, kDialog.kControl for a control\n";
                failed = true;
                continue;
            }
            Entry e;
            e.name = fields[1];
            e.origin = where;
            for (std::size_t i = 2; i < fields.size(); ++i) {
                if (!validEscapes(fields[i])) {
                    std::cerr << where << ": error: bad escape in '" << fields[i] << "'\n";
                    failed = true;
                }
                e.texts[i - 2] = fields[i];
            }
            if (fields.size() < 5)
                std::cerr << where << ": warning: '" << fields[0] << "' lacks a translation\n";
            auto found = entries.find(fields[0]);
            if (found != entries.end()) {
                const Entry& old = found->second;
                if (old.name != e.name) {
                    std::cerr << where << ": error: '" << fields[0] << "' is named " << old.name << " in "
                              << old.origin << "\n";
                    failed = true;
                } else if (old.texts[0] != e.texts[0] || old.texts[1] != e.texts[1] ||
                           old.texts[2] != e.texts[2]) {
                    std::cerr << where << ": warning: '" << fields[0] << "' differs from " << old.origin
                              << ", the first one is kept\n";
                }
                continue;
            }
            entries.emplace(fields[0], e);
            order.push_back(fields[0]);
        }
    }
    std::vector<Name> strings;
    std::vector<std::vector<Name>> dialogs;
    if (!collectNames(order, entries, strings, dialogs))
        failed = true;
    if (failed)
        return 1;

    std::ostringstream cpp;
    cpp << "// Generated by lumetra_textc from resources/strings/*.tsv. Do not edit.\n"
           "#include \"ui/builtin_texts.h\"\n\n"
           "namespace lumetra::detail {\n\n"
           "const BuiltinText kBuiltinTexts[] = {\n";
    for (const auto& key : order) {
        auto dot = key.find('.');
        std::string dialog = dot == std::string::npos ? "-1" : key.substr(0, dot);
        std::string control = dot == std::string::npos ? key : key.substr(dot + 1);
        cpp << "    {" << dialog << ", " << control << ", \"" << cppLiteral(entries[key].texts[0])
            << "\"},\n";
    }
    cpp << "};\n\nconst int kBuiltinTextCount = " << order.size() << ";\n\n}  // namespace lumetra::detail\n";
    if (!writeFile(argv[1], cpp.str())) {
        std::cerr << argv[1] << ": cannot write\n";
        return 1;
    }

    // Unchanged names leave the header's time alone: a text edited in a table
    // does not rebuild every file that names texts.
    const std::string header = namesHeader(strings, dialogs);
    std::string previous;
    if ((!readFile(argv[2], previous) || previous != header) && !writeFile(argv[2], header)) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }

    const char* tags[2] = {"en", "zh-Hant"};
    for (int lang = 0; lang < 2; ++lang) {
        std::ostringstream mod;
        mod << "LUMETRA-LANGUAGE 1\nlanguage=" << tags[lang] << "\n";
        for (const auto& key : order) {
            const std::string& text = entries[key].texts[lang + 1];
            if (!text.empty() || entries[key].texts[0].empty())
                mod << key << '\t' << text << '\n';
        }
        if (!writeFile(argv[3 + lang], mod.str())) {
            std::cerr << argv[3 + lang] << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
