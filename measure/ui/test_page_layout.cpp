#include "measure/ui/test_page_layout.h"

#include <algorithm>

namespace lumetra {

namespace {

constexpr const TestPagePlaces& P = kTestPagePlaces;

}  // namespace

QRect statusLinePlace(int pageWidth, QSize status) {
    // A line longer than the narrow page allows is pulled back so that it
    // ends at the list's right edge.
    const int x = std::min(pageWidth / 2 - status.width() / 3, pageWidth - P.margin - status.width());
    return QRect(QPoint(std::max(P.margin, x), P.statusTop), status);
}

int viewSwitchRight(int glossRadioWidth, int reflectanceRadioWidth, int legendWidth) {
    return P.radioLeft + glossRadioWidth + P.radioGap + reflectanceRadioWidth + P.legendGap + legendWidth;
}

int capabilityButtonRight(int viewSwitchRight, int buttonWidth) {
    return viewSwitchRight + P.capabilityGap + buttonWidth;
}

TestPageGeometry layoutTestPage(const TestPageSizes& s) {
    TestPageGeometry g;
    const int w = s.page.width();
    const int h = s.page.height();

    g.hintIcon = QRect(QPoint(P.hintLeft, (h - s.hintIcon.height()) / 2 - P.hintRaise), s.hintIcon);
    g.hintTitle = QRect(QPoint(P.hintLeft + s.hintIcon.width() + P.hintTextGap, g.hintIcon.y()), s.hintTitle);
    g.hintText = QRect(QPoint(g.hintTitle.x(), g.hintTitle.bottom() + 1 + P.hintLineGap), s.hintText);

    g.status = statusLinePlace(w, s.status);
    const int listTop = g.status.bottom() + 1 + P.listGap;

    // The band under the list: the view switch in its group box and the
    // legend picture at the left, the statistics lines right-aligned. When
    // the page is too narrow for both side by side, the statistics lines go
    // under the group box and the band grows by their height.
    const int groupHeight = P.groupTop + s.glossRadio.height() + P.groupBottom;
    int lineHeight = 0;
    for (const QSize& line : s.statistics) {
        lineHeight = std::max(lineHeight, line.height());
    }
    const int statisticsHeight = 2 * P.statisticsPitch + lineHeight;
    // The separator's offset from the band's top; never through a group box
    // that a tall font made higher.
    const int separatorOffset =
        std::max(s.legend.height() + P.separatorDrop, groupHeight + P.separatorBelowGroup);
    const int extra = s.statisticsBelow ? std::max(0, groupHeight + P.statisticsBelowGap + statisticsHeight +
                                                          P.statisticsBelowGap - separatorOffset)
                                        : 0;

    // The list takes half of the height less the bands' and the graph the
    // rest. A band grown for the statistics is taken from both alike; the
    // list keeps room for two rows while the page has it, and a graph too low
    // to show anything leaves its room to the list.
    int buttonHeight = 0;
    for (const QSize& b : s.rowButtons) {
        buttonHeight = std::max(buttonHeight, b.height());
    }
    const int bands = P.bandGap + separatorOffset + extra + P.buttonsGap + buttonHeight + P.graphGap;
    const int room = std::max(0, h - listTop - bands);
    int listHeight = std::clamp((h - P.bandsHeight - extra) / 2, std::min(s.leastListHeight, room), room);
    if (room - listHeight < P.leastGraphHeight) {
        listHeight = room;
    }
    g.list = QRect(P.margin, listTop, std::max(0, w - 2 * P.margin), listHeight);

    const int below = g.list.bottom() + 1 + P.bandGap;
    const int radioY = below + P.groupTop;
    g.glossRadio = QRect(QPoint(P.radioLeft, radioY), s.glossRadio);
    g.reflectanceRadio = QRect(QPoint(g.glossRadio.right() + 1 + P.radioGap, radioY), s.reflectanceRadio);
    g.legend = QRect(QPoint(g.reflectanceRadio.right() + 1 + P.legendGap, radioY), s.legend);
    g.capability = QRect(QPoint(g.legend.right() + 1 + P.capabilityGap,
                                below + std::max(0, (groupHeight - s.capability.height()) / 2)),
                         s.capability);
    g.viewGroup =
        QRect(P.groupLeft, below, g.reflectanceRadio.right() + 1 + P.radioGap - P.groupLeft, groupHeight);
    const int statisticsTop = s.statisticsBelow ? below + groupHeight + P.statisticsBelowGap : below;
    for (std::size_t a = 0; a < g.statistics.size(); ++a) {
        const QSize line = s.statistics[a];
        g.statistics[a] =
            QRect(QPoint(w - P.margin - line.width(), statisticsTop + P.statisticsPitch * int(a)), line);
    }

    const int separatorY = below + separatorOffset + extra;
    g.separator = QRect(P.margin, separatorY, std::max(0, w - 2 * P.margin), 1);

    const int buttonsY = separatorY + P.buttonsGap;
    g.back = QRect(QPoint(P.backLeft, buttonsY), s.back);
    g.forward = QRect(QPoint(g.back.right() + 1 + P.forwardGap, buttonsY), s.forward);
    int right = w - P.rowButtonsRight;
    for (std::size_t i = 0; i < g.rowButtons.size(); ++i) {
        g.rowButtons[i] = QRect(QPoint(right - s.rowButtons[i].width(), buttonsY), s.rowButtons[i]);
        right = g.rowButtons[i].x() - P.rowButtonsGap;
    }
    const int graphTop = buttonsY + buttonHeight + P.graphGap;
    g.graph = QRect(P.margin, graphTop, std::max(0, w - 2 * P.margin), std::max(0, h - graphTop));
    return g;
}

}  // namespace lumetra
