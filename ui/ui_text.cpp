/*
 * Resolves UI texts by numeric key: first from a language module loaded from a file and kept in
 * one process-wide optional, then from a built-in table built on first use. Loading reads a UTF-8
 * file with a version header, an optional language tag and tab-separated key/text lines. uiText
 * and dialogText both go through lookUp. When neither source has the key, lookUp traces it and
 * returns an empty string.
 */
#include "ui/ui_text.h"

#include <QFile>
#include <QStringDecoder>
#include <optional>

#include "protocol/debug_log.h"
#include "ui/builtin_texts.h"
#include "ui/language_module.h"

namespace lumetra {

namespace {

// The table is filled once, on the first call. If the compiled array repeats a key, QHash::insert
// keeps the later entry.
const QHash<TextId, QString>& builtinTable() {
    static const QHash<TextId, QString> table = [] {
        QHash<TextId, QString> t;
        t.reserve(detail::kBuiltinTextCount);
        for (int i = 0; i < detail::kBuiltinTextCount; ++i) {
            const auto& b = detail::kBuiltinTexts[i];
            t.insert(TextId{b.dialog, b.id}, QString::fromUtf8(b.text));
        }
        return t;
    }();
    return table;
}

std::optional<LanguageModule>& currentModule() {
    static std::optional<LanguageModule> module;
    return module;
}

// A backslash before n or t yields a newline or tab; before anything else it yields that
// character, so "\\\\" gives one backslash and "\\q" gives "q". A trailing lone backslash is kept.
QString unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            QChar e = text[++i];
            out += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
        } else {
            out += c;
        }
    }
    return out;
}

// "141" parses to {-1, 141} and "132.1018" to {132, 1018}. Negative or non-numeric parts are
// rejected, so dialog -1 only ever marks a plain string number. "1.2.3" fails because "2.3" is not
// an integer.
std::optional<TextId> parseKey(QStringView key) {
    bool ok = false;
    qsizetype dot = key.indexOf(u'.');
    if (dot < 0) {
        int id = key.toInt(&ok);
        return ok && id >= 0 ? std::optional<TextId>(TextId{-1, id}) : std::nullopt;
    }
    int dialog = key.left(dot).toInt(&ok);
    if (!ok || dialog < 0)
        return std::nullopt;
    int control = key.mid(dot + 1).toInt(&ok);
    if (!ok || control < 0)
        return std::nullopt;
    return TextId{dialog, control};
}

QString lookUp(TextId id) {
    const auto& module = currentModule();
    if (module && module->contains(id))
        return module->text(id);
    auto found = builtinTable().constFind(id);
    if (found != builtinTable().constEnd())
        return *found;
    gloss::debugTrace("ui_text.cpp: no text for %s", id.key().toUtf8().constData());
    return {};
}

}  // namespace

QString TextId::key() const {
    return dialog < 0 ? QString::number(id) : QStringLiteral("%1.%2").arg(dialog).arg(id);
}

// Packs dialog into the high 32 bits and id into the low 32 bits, so {-1, 5} and {0, 5} hash
// differently.
size_t qHash(const TextId& t, size_t seed) {
    return ::qHash((quint64(quint32(t.dialog)) << 32) | quint32(t.id), seed);
}

std::optional<LanguageModule> LanguageModule::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Modules are small; anything past a few megabytes is not one.
    if (file.size() > 8 * 1024 * 1024)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString content = decoder(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    const QStringList lines = content.split(u'\n');
    // The header must be the first line, matched exactly after trimming.
    if (lines.size() < 2 || lines[0].trimmed() != QLatin1String("LUMETRA-LANGUAGE 1"))
        return std::nullopt;
    LanguageModule module;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The language tag counts only on the line right after the header; mid(9) skips
        // "language=".
        if (n == 1 && line.startsWith(QLatin1String("language="))) {
            module.tag_ = line.mid(9).toString();
            continue;
        }
        // Lines without a tab are dropped silently. The text is everything after the first tab, so
        // any later tabs stay in it.
        qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            continue;
        auto id = parseKey(line.left(tab));
        if (!id)
            continue;
        module.texts_.insert(*id, unescape(line.mid(tab + 1)));
    }
    return module;
}

QList<TextId> builtinTextIds() {
    return builtinTable().keys();
}

QString builtinText(TextId id) {
    return builtinTable().value(id);
}

bool loadLanguageModule(const QString& path) {
    auto module = LanguageModule::load(path);
    if (!module)
        return false;
    // Only a successful load replaces the module; a failed one keeps the previous module in use.
    currentModule() = std::move(module);
    return true;
}

void unloadLanguageModule() {
    currentModule().reset();
}

bool languageModuleLoaded() {
    return currentModule().has_value();
}

QString uiText(int stringId) {
    return lookUp(TextId{-1, stringId});
}

QString dialogText(int dialogId, int controlId) {
    return lookUp(TextId{dialogId, controlId});
}

// QString::replace changes every occurrence, working on the by-value copy.
QString replaced(QString text, const QString& placeholder, const QString& value) {
    return text.replace(placeholder, value);
}

}  // namespace lumetra
