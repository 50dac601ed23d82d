// Build-time compiler of Lumetra's string tables.
//
// Reads resources/strings/*.tsv (key TAB zh-Hans TAB en TAB zh-Hant, '#' lines
// and empty lines ignored, "\n" "\t" "\\" escapes in texts) and writes:
//   - a C++ source with the built-in Simplified Chinese table,
//   - one language-module file per other language (ResEN.dll, ResTW.dll).
// A language module is a UTF-8 text file: the first line is the magic line
// "LUMETRA-LANGUAGE 1", the second "language=<tag>", then "key TAB text" lines
// with the same escapes as the sources. It holds data only, never code.
//
// Usage: lumetra_textc <builtin.cpp> <en module> <zh-Hant module> <tsv>...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string texts[3];  // zh-Hans, en, zh-Hant (escaped as in the source)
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: lumetra_textc <builtin.cpp> <en module> <zh-Hant module> <tsv>...\n";
        return 2;
    }
    std::map<std::string, Entry> entries;
    std::vector<std::string> order;
    bool failed = false;
    for (int a = 4; a < argc; ++a) {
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
            if (fields.size() > 4) {
                std::cerr << where << ": error: more than four fields\n";
                failed = true;
                continue;
            }
            Entry e;
            e.origin = where;
            for (std::size_t i = 1; i < fields.size(); ++i) {
                if (!validEscapes(fields[i])) {
                    std::cerr << where << ": error: bad escape in '" << fields[i] << "'\n";
                    failed = true;
                }
                e.texts[i - 1] = fields[i];
            }
            if (fields.size() < 4)
                std::cerr << where << ": warning: '" << fields[0] << "' lacks a translation\n";
            auto found = entries.find(fields[0]);
            if (found != entries.end()) {
                const Entry& old = found->second;
                if (old.texts[0] != e.texts[0] || old.texts[1] != e.texts[1] || old.texts[2] != e.texts[2])
                    std::cerr << where << ": warning: '" << fields[0] << "' differs from " << old.origin
                              << ", the first one is kept\n";
                continue;
            }
            entries.emplace(fields[0], e);
            order.push_back(fields[0]);
        }
    }
    if (failed)
        return 1;

    std::ostringstream cpp;
    cpp << "// Generated by lumetra_textc from resources/strings/*.tsv. Do not edit.\n"
           "#include \"builtin_texts.h\"\n\n"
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

    const char* tags[2] = {"en", "zh-Hant"};
    for (int lang = 0; lang < 2; ++lang) {
        std::ostringstream mod;
        mod << "LUMETRA-LANGUAGE 1\nlanguage=" << tags[lang] << "\n";
        for (const auto& key : order) {
            const std::string& text = entries[key].texts[lang + 1];
            if (!text.empty() || entries[key].texts[0].empty())
                mod << key << '\t' << text << '\n';
        }
        if (!writeFile(argv[2 + lang], mod.str())) {
            std::cerr << argv[2 + lang] << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
