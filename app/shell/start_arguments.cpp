/*
 * Checks a window start's arguments: each one that starts with '-' must be one of Qt's options
 * listed here, possibly with its value, and everything else counts as a file. windowStartOf walks
 * the list and asks qtOptionLength how many entries an option spans, so it can skip them. An
 * unknown option, a missing value or more than one file ends the walk with ok false and a one-line
 * problem.
 */
#include "app/shell/start_arguments.h"

namespace lumetra {

namespace {

// Qt's options for every program (QGuiApplication, QApplication and the X11
// platform), written with one dash; Qt takes them with two as well.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-session", true},
    {"-display", true},
    {"-geometry", true},
    {"-title", true},
    {"-icon", true},
    {"-name", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-qmljsdebugger", true},
    {"-reverse", false},
    {"-widgetcount", false},
    {"-sync", false},
    {"-nograb", false},
    {"-dograb", false},
    {"-testability", false},
};

// How many arguments the option at a takes, itself included; 0 when it is not Qt's.
int qtOptionLength(const QString& a) {
    // Two dashes become one, so "--style" is looked up as "-style"; a lone "--" never reaches
    // here.
    QString name = a.startsWith(QLatin1String("--")) ? a.mid(1) : a;
    const qsizetype equals = name.indexOf(u'=');
    // The test is equals > 0 because index 0 is always the dash; "-style=Fusion" is matched as
    // "-style" with its value attached.
    const bool valueAttached = equals > 0;
    if (valueAttached)
        name.truncate(equals);
    for (const QtOption& o : kQtOptions) {
        if (name != QLatin1String(o.name))
            continue;
        // An attached value makes the option a single argument; a flag such as "-reverse=1" has no
        // value to take, so it counts as unknown (0).
        if (valueAttached)
            return o.takesValue ? 1 : 0;
        return o.takesValue ? 2 : 1;
    }
    return 0;
}

}  // namespace

WindowStart windowStartOf(const QStringList& arguments) {
    WindowStart start;
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // A lone "-" is a file, as is anything after "--" was seen.
        if (optionsEnded || !a.startsWith(u'-') || a == QLatin1String("-")) {
            files << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const int length = qtOptionLength(a);
        if (length == 0) {
            start.ok = false;
            start.problem = QStringLiteral("unknown option %1.").arg(a);
            return start;
        }
        // Example: {"-style"} has size 1 and length 2; 0 + 2 > 1, so the value is missing.
        if (i + length > arguments.size()) {
            start.ok = false;
            start.problem = QStringLiteral("%1 needs a value.").arg(a);
            return start;
        }
        // Skips the option's value: with "-style Fusion" at i = 0, i becomes 1 and the loop's ++i
        // moves on to 2.
        i += length - 1;
    }
    if (files.size() > 1) {
        start.ok = false;
        start.problem = QStringLiteral("the window opens one file, not %1.").arg(files.size());
        return start;
    }
    if (!files.isEmpty())
        start.file = files.first();
    return start;
}

}  // namespace lumetra
