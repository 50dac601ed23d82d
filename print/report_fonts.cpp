#include "print/report_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace lumetra {

namespace {

QString firstInstalled(const QStringList& preferred) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : preferred) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    return preferred.last();
}

}  // namespace

QString latinFamily(bool heiti) {
    static const QString sans = firstInstalled({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                                QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
    static const QString serif =
        firstInstalled({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                        QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif")});
    return heiti ? sans : serif;
}

QString reportFamily(bool heiti) {
    // Looked up once: the list of families does not change while we run.
    static const QString hei =
        firstInstalled({QStringLiteral("SimHei"), QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"),
                        QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Zen Hei"),
                        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    static const QString song =
        firstInstalled({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                        QStringLiteral("Source Han Serif SC"), QStringLiteral("AR PL UMing CN"),
                        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                        QStringLiteral("DejaVu Serif")});
    return heiti ? hei : song;
}

QFont reportFont(ReportFontRole role) {
    int height = 16;
    bool heiti = false;
    bool bold = false;
    switch (role) {
        case ReportFontRole::Title:
            height = 26;
            heiti = true;
            bold = true;
            break;
        case ReportFontRole::Small:
            height = 12;
            break;
        case ReportFontRole::Cell:
            height = 14;
            break;
        case ReportFontRole::Text:
        case ReportFontRole::TableHead:
        case ReportFontRole::FirstColumn:
            break;
    }
    QFont font;
    // Latin letters and digits from a Latin face, Chinese from the CJK face:
    // Qt's PDF writer maps the digits of the Noto CJK faces to no text, so a
    // PDF set in them alone would lose every number when searched or copied.
    font.setFamilies({latinFamily(heiti), reportFamily(heiti), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(height);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Unhinted outlines measure the same on screen, paper and PDF.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace lumetra
