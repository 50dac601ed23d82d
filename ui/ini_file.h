#pragma once
// A classic INI file: "[Section]" lines and "Key=Value" lines, names compared
// without regard to case, values read as text of at most 255 characters, as
// the configuration and "Language.ini" have always been read. Writing keeps
// every other section, key and comment of the file and replaces the file
// atomically. Qt's QSettings is not used: it would turn commas into lists and
// backslashes into escapes, which these files do not have.
#include <QString>
#include <QStringList>
#include <vector>

namespace lumetra {

class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty one.
    static IniFile load(const QString& path);

    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& section, const QString& key) const;
    // Decimal conversion of the value, 0 for text that is not a number
    // (leading digits count: "12ab" is 12).
    int intValue(const QString& section, const QString& key, int fallback) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes beside the file, then renames it into place. False on failure;
    // the old file is then untouched.
    bool save(const QString& path) const;
    QString text() const;

private:
    struct Line {
        QString raw;      // kept as is for comments and blank lines
        QString section;  // section this line belongs to
        QString key;      // empty for a non key line
        QString value;
    };
    int findKey(const QString& section, const QString& key) const;
    std::vector<Line> lines_;
};

// atoi-like: optional sign and leading digits; 0 when there are none.
int leadingInt(const QString& text);

}  // namespace lumetra
