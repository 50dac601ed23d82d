/*
 * Reads an INI file into a list of lines. Each line keeps its bytes as read, its decoded text, its
 * section, and any key and value parsed from it. Lookups scan that list for the first key that
 * matches without regard to case. setValue() edits a line in place or inserts a new one, and marks
 * it edited. bytes() and save() write unedited lines from their stored bytes and encode only
 * edited ones, so a file must come from load() for its encoding, byte-order mark and line end to
 * carry over.
 */
#include "ui/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/gbk_codec.h"

namespace lumetra {

namespace {
// value() cuts to this length when reading; setValue() stores a longer value whole.
constexpr int kMaxValueChars = 255;
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;  // a configuration file is tiny
}  // namespace

// Saturates instead of overflowing: reading stops once the magnitude passes INT_MAX + 1, and the
// result is then clamped. For example " -12ab" gives -12, "-2147483648" gives INT_MIN,
// "99999999999" gives INT_MAX, and "+" or "" gives 0.
int leadingInt(const QString& text) {
    QStringView t = QStringView(text).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    qint64 v = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        v = v * 10 + (t[i].unicode() - u'0');
        if (v > qint64(INT_MAX) + 1)
            break;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

namespace {

// The whole file is decoded strictly, so a single invalid byte sequence anywhere makes every line
// of the file decode as GBK.
bool isUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);  // the decoder works when its result is taken
    return !utf8.hasError();
}

QString decodeLine(const QByteArray& bytes, bool gbk) {
    if (!gbk)
        return QString::fromUtf8(bytes);
    return QString::fromStdString(
        gloss::gbkToUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

}  // namespace

IniFile IniFile::load(const QString& path) {
    IniFile ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ini.source_ = QFileInfo::exists(path) ? Source::Unreadable : Source::Missing;
        return ini;
    }
    // Read one byte past the cap: special files report no size.
    QByteArray bytes = file.size() > kMaxFileBytes ? QByteArray() : file.read(kMaxFileBytes + 1);
    if (file.size() > kMaxFileBytes || bytes.size() > kMaxFileBytes || file.error() != QFileDevice::NoError) {
        ini.source_ = Source::Unreadable;
        return ini;
    }
    ini.source_ = Source::Read;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ini.bom_ = bytes.left(3);
        bytes.remove(0, 3);
    }
    ini.gbk_ = !isUtf8(bytes);
    QString section;
    qsizetype from = 0;
    while (from < bytes.size()) {
        // Lines split on LF. A CR just before the LF moves from stored into end, so a CRLF file
        // writes back unchanged; the final piece has no end when the file does not end in a
        // newline.
        qsizetype newline = bytes.indexOf('\n', from);
        Line line;
        if (newline < 0) {
            line.stored = bytes.mid(from);
            from = bytes.size();
        } else {
            line.stored = bytes.mid(from, newline - from);
            line.end = "\n";
            from = newline + 1;
            if (line.stored.endsWith('\r')) {
                line.stored.chop(1);
                line.end = "\r\n";
            }
        }
        // Only the first line decides the end used for added lines: CRLF there gives CRLF, and
        // anything else keeps LF.
        if (ini.lines_.empty() && line.end == "\r\n")
            ini.newline_ = line.end;
        line.raw = decodeLine(line.stored, ini.gbk_);
        line.section = section;
        QString t = line.raw.trimmed();
        // A header line belongs to the section it opens. For example "[ Main ]" gives "Main", and
        // a header without "]" takes everything after "[".
        if (t.startsWith(u'[')) {
            qsizetype close = t.indexOf(u']');
            section = t.mid(1, close < 0 ? -1 : close - 1).trimmed();
            line.section = section;
        } else if (!t.startsWith(u';') && !t.startsWith(u'#')) {
            // Because eq must be above 0, a line that starts with "=" has no key. Text after the
            // first "=" is the value, with one pair of surrounding double quotes removed.
            qsizetype eq = t.indexOf(u'=');
            if (eq > 0) {
                line.key = t.left(eq).trimmed();
                line.value = t.mid(eq + 1).trimmed();
                if (line.value.size() >= 2 && line.value.startsWith(u'"') && line.value.endsWith(u'"'))
                    line.value = line.value.mid(1, line.value.size() - 2);
            }
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

IniFile::Line IniFile::madeLine(const QString& raw, const QString& section, const QString& key,
                                const QString& value) const {
    Line line;
    line.raw = raw;
    line.section = section;
    line.key = key;
    line.value = value;
    line.end = newline_;
    line.edited = true;
    return line;
}

// Gives the index of the first matching key line, or -1; a later duplicate of a key is never read
// or changed.
int IniFile::findKey(const QString& section, const QString& key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (!l.key.isEmpty() && l.section.compare(section, Qt::CaseInsensitive) == 0 &&
            l.key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return findKey(section, key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    int i = findKey(section, key);
    QString v = i < 0 ? fallback : lines_[std::size_t(i)].value;
    return v.left(kMaxValueChars);
}

// The value goes through value(), so only its first 255 characters are parsed; a present key with
// non-numeric text gives 0, not fallback.
int IniFile::intValue(const QString& section, const QString& key, int fallback) const {
    int i = findKey(section, key);
    return i < 0 ? fallback : leadingInt(value(section, key));
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    // Values are single lines.
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    int i = findKey(section, key);
    if (i >= 0) {
        Line& l = lines_[std::size_t(i)];
        // The value as read (a long one cut to what value() gives) is no
        // change: the line keeps its bytes, spacing and quotes.
        if (l.value == v || (l.value.size() > kMaxValueChars && l.value.left(kMaxValueChars) == v))
            return;
        l.value = v;
        // An edited line is rebuilt as key=value, so its former spacing and quotes are lost.
        l.raw = l.key + u'=' + v;
        l.edited = true;
        return;
    }
    Line line = madeLine(key + u'=' + v, section, key, v);
    // After the last line of the section, or a new section at the end.
    int last = -1;
    // last is the section's last non-blank line, its header included, so the new key lands before
    // the blank lines that separate it from the next section.
    for (std::size_t n = 0; n < lines_.size(); ++n)
        if (lines_[n].section.compare(section, Qt::CaseInsensitive) == 0 &&
            !lines_[n].raw.trimmed().isEmpty())
            last = int(n);
    if (last < 0) {
        // A blank line separates a new section from a non-blank last line; the header and the key
        // then go at the end.
        if (!lines_.empty() && !lines_.back().raw.trimmed().isEmpty())
            lines_.push_back(madeLine({}, {}));
        lines_.push_back(madeLine(u'[' + section + u']', section));
        lines_.push_back(line);
        return;
    }
    lines_.insert(lines_.begin() + last + 1, line);
}

QString IniFile::text() const {
    QString out;
    for (const Line& l : lines_) out += l.raw + u'\n';
    return out;
}

QByteArray IniFile::bytes() const {
    // Edited lines in GBK, each converted once; empty when one of them holds a
    // character GBK cannot hold.
    std::vector<std::optional<std::string>> inGbk(lines_.size());
    bool gbk = gbk_;
    // The loop stops at the first edited line that will not encode; later slots of inGbk are then
    // never read, because gbk is false.
    for (std::size_t n = 0; gbk && n < lines_.size(); ++n)
        if (lines_[n].edited && !(inGbk[n] = gloss::utf8ToGbk(lines_[n].raw.toStdString())))
            gbk = false;
    // A GBK file that must take a character GBK cannot hold is written whole
    // as UTF-8, so that it reads back as one encoding (bytes that never
    // decoded are lost then: they read as U+FFFD).
    const bool reencode = gbk_ && !gbk;
    QByteArray out = bom_;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        const Line& l = lines_[n];
        if (!l.edited && !reencode)
            out += l.stored;
        else if (gbk)
            out += QByteArray::fromStdString(*inGbk[n]);
        else
            out += l.raw.toUtf8();
        // A last line without an end gets one when lines follow it now.
        out += l.end.isEmpty() && n + 1 < lines_.size() ? newline_ : l.end;
    }
    return out;
}

// A short write cancels the temporary file, and only commit() replaces path.
bool IniFile::save(const QString& path) const {
    if (source_ == Source::Unreadable)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray out = bytes();
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace lumetra
