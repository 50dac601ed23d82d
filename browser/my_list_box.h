#pragma once
// The standards list of the device data page (CMyListBox): a list box that,
// on a right-button press, first selects the entry under the cursor (or
// clears the selection below the last entry), and on the right button's
// release, while an entry is selected, asks its owner for the popup menu
// (menuRequested, the page's MSG_STANDARD_LIST_MENU, 1140). The keyboard's
// menu key asks the same for the selected entry.
#include <QListWidget>

namespace lumetra {

class CMyListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CMyListBox(QWidget* parent = nullptr);

    // The first entry, from the top, whose bottom edge is below y; -1 for none.
    int entryAt(int y) const;

signals:
    void menuRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace lumetra
