#pragma once
// The configuration values a page is created with. The shell's configuration
// reads every key of the configuration file once, with its default, and hands
// these to the pages; a page never reads the file itself.
#include <QPoint>
#include <QString>

namespace lumetra {

struct StatusFont {  // PageGloss: the test page's status line
    QString faceName = QStringLiteral("黑体");
    int color = 7033363;  // 0x00BBGGRR
    int weight = 700;
    int width = 14;
    int height = 26;
    int charSet = 134;
    int tipColor = 3618615;
};

struct TestPageSettings {
    StatusFont statusFont;
    int dispRef = -1;              // PageGloss/DispRef: 0 gloss view, otherwise reflectance
    QPoint testToolPos{210, 210};  // TestTool/PosX, PosY
};

}  // namespace lumetra
