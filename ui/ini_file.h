#pragma once
// A classic INI file: "[Section]" lines and "Key=Value" lines, names compared
// without regard to case, values read as text of at most 255 characters, as
// the configuration and "Language.ini" have always been read. Writing keeps
// every other section, key and comment of the file and replaces the file
// atomically. Qt's QSettings is not used: it would turn commas into lists and
// backslashes into escapes, which these files do not have.
//
// A file is read as UTF-8 when it is valid UTF-8, else as GBK (code page
// 936): a file carried over from a Windows station keeps its Chinese texts.
// Lines the program did not change are written back byte for byte, with their
// own line ends and the byte-order mark when there was one.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace lumetra {

class IniFile {
public:
    // What load() found.
    enum class Source {
        Missing,     // no file: the defaults apply and save() creates it
        Read,        // read whole
        Unreadable,  // there but not read (no permission, over the size cap, a read error)
    };

    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty one.
    static IniFile load(const QString& path);
    Source source() const { return source_; }

    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& section, const QString& key) const;
    // Decimal conversion of the value, 0 for text that is not a number
    // (leading digits count: "12ab" is 12).
    int intValue(const QString& section, const QString& key, int fallback) const;
    // Setting the value a key already has leaves its line as it was.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes beside the file, then renames it into place. False on failure;
    // the old file is then untouched. A file that could not be read is never
    // written: its other sections would be lost.
    bool save(const QString& path) const;
    QString text() const;
    // The bytes save() writes: changed lines in the file's encoding. A GBK
    // file given a character GBK has no code for becomes a UTF-8 file.
    QByteArray bytes() const;

private:
    struct Line {
        QString raw;      // the line as text
        QString section;  // section this line belongs to
        QString key;      // empty for a non key line
        QString value;
        QByteArray stored;    // the line's bytes as read, written back while unchanged
        QByteArray end;       // its line end: "\n", "\r\n", or none at the end of the file
        bool edited = false;  // raw is to be encoded instead of stored
    };
    int findKey(const QString& section, const QString& key) const;
    Line madeLine(const QString& raw, const QString& section, const QString& key = {},
                  const QString& value = {}) const;

    std::vector<Line> lines_;
    Source source_ = Source::Missing;
    bool gbk_ = false;
    QByteArray bom_;
    QByteArray newline_ = "\n";  // for lines the program adds: the file's own
};

// atoi-like: optional sign and leading digits; 0 when there are none.
int leadingInt(const QString& text);

}  // namespace lumetra
