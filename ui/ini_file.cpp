#include "ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace lumetra {

namespace {
constexpr int kMaxValueChars = 255;
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;  // a configuration file is tiny
}  // namespace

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

IniFile IniFile::load(const QString& path) {
    IniFile ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return ini;
    QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString content = utf8(bytes);
    if (utf8.hasError())
        content = QString::fromLocal8Bit(bytes);
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    QString section;
    const QStringList lines = content.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString raw = lines[n];
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (n == lines.size() - 1 && raw.isEmpty())
            break;
        Line line{raw, section, {}, {}};
        QString t = raw.trimmed();
        if (t.startsWith(u'[')) {
            qsizetype close = t.indexOf(u']');
            section = t.mid(1, close < 0 ? -1 : close - 1).trimmed();
            line.section = section;
        } else if (!t.startsWith(u';') && !t.startsWith(u'#')) {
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
        l.value = v;
        l.raw = l.key + u'=' + v;
        return;
    }
    Line line{key + u'=' + v, section, key, v};
    // After the last line of the section, or a new section at the end.
    int last = -1;
    for (std::size_t n = 0; n < lines_.size(); ++n)
        if (lines_[n].section.compare(section, Qt::CaseInsensitive) == 0 &&
            !lines_[n].raw.trimmed().isEmpty())
            last = int(n);
    if (last < 0) {
        if (!lines_.empty() && !lines_.back().raw.trimmed().isEmpty())
            lines_.push_back(Line{{}, {}, {}, {}});
        lines_.push_back(Line{u'[' + section + u']', section, {}, {}});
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

bool IniFile::save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = text().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace lumetra
