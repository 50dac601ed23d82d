#pragma once
// Where the test page's controls stand: the page's fixed distances in one
// table, and the places of every control computed from them, the page's size
// and the controls' own sizes. Pure geometry; the page moves its widgets.
#include <QRect>
#include <QSize>
#include <array>

namespace lumetra {

// The test page's fixed distances, pixels.
struct TestPagePlaces {
    int margin = 12;              // list, separator, graph and statistics from the sides
    int hintLeft = 118;           // the not-linked icon from the left
    int hintRaise = 28;           // the icon above the vertical middle
    int hintTextGap = 18;         // the hint's lines right of the icon
    int hintLineGap = 8;          // its second line under the first
    int statusTop = 12;           // the tolerance status line from the top
    int listGap = 8;              // the list under the status line
    int bandGap = 12;             // group box and statistics under the list
    int bandsHeight = 100;        // the bands' height the list and the graph share the rest around
    int groupLeft = 16;           // the view switch's group box
    int groupTop = 16;            // its radio buttons under its top
    int groupBottom = 6;          // and above its bottom
    int radioLeft = 24;           // the gloss radio button
    int radioGap = 8;             // the reflectance radio after it
    int legendGap = 36;           // the graph's legend picture after that
    int capabilityGap = 12;       // the capability button after the legend picture
    int statisticsPitch = 13;     // one statistics line every 13 pixels
    int statisticsBelowGap = 4;   // lines under the group box on a narrow page
    int separatorDrop = 25;       // separator line under the legend picture
    int separatorBelowGroup = 3;  // and at least this far under the group box
    int buttonsGap = 8;           // the buttons under the separator
    int backLeft = 32;            // "<"
    int forwardGap = 5;           // ">" right of it
    int rowButtonsRight = 8;      // the row buttons right-aligned from the page's right edge
    int rowButtonsGap = 8;        // with these gaps between them
    int graphGap = 12;            // the trend graph under the buttons, down to the bottom
    int leastGraphHeight = 60;    // a lower graph leaves its room to the list
};
inline constexpr TestPagePlaces kTestPagePlaces{};

// The controls' own sizes, after they fitted themselves to their texts.
struct TestPageSizes {
    QSize page;
    QSize hintIcon, hintTitle, hintText;
    QSize status;
    QSize glossRadio, reflectanceRadio, legend;
    QSize capability;  // the capability button
    std::array<QSize, 3> statistics;
    QSize back, forward;
    std::array<QSize, 4> rowButtons;  // details, delete, set as standard, add to library
    int leastListHeight = 0;          // the headings, two rows and a scroll bar
    bool statisticsBelow = false;     // the statistics lines do not fit beside the view switch
};

struct TestPageGeometry {
    QRect hintIcon, hintTitle, hintText;
    QRect status;
    QRect list;
    QRect viewGroup, glossRadio, reflectanceRadio, legend;
    QRect capability;
    std::array<QRect, 3> statistics;
    QRect separator;
    QRect back, forward;
    std::array<QRect, 4> rowButtons;
    QRect graph;
};

TestPageGeometry layoutTestPage(const TestPageSizes& sizes);
// The status line alone (its text changed): a little right of the middle.
QRect statusLinePlace(int pageWidth, QSize status);
// The room the view switch and the legend take from the left edge.
int viewSwitchRight(int glossRadioWidth, int reflectanceRadioWidth, int legendWidth);
// The same with the capability button after the legend.
int capabilityButtonRight(int viewSwitchRight, int buttonWidth);

}  // namespace lumetra
