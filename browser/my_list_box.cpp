/*
 * Keeps the standards list to a single selection and turns right clicks into a request for the
 * popup menu. The press selects the row under the cursor, or clears the selection; the release
 * emits menuRequested only while something is selected. The keyboard menu key emits the same
 * signal, so the owner needs one handler only.
 */
#include "browser/my_list_box.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace lumetra {

CMyListBox::CMyListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Scans from the top and returns the first row whose visible rectangle reaches down to y. Rows
// with no valid rectangle are skipped.
int CMyListBox::entryAt(int y) const {
    for (int row = 0; row < count(); ++row) {
        const QRect r = visualItemRect(item(row));
        if (r.isValid() && r.bottom() >= y)
            return row;
    }
    return -1;
}

void CMyListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Clicking below the last row selects nothing, so the release that follows opens no menu.
        const int row = entryAt(event->position().toPoint().y());
        if (row >= 0)
            setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        else
            clearSelection();
        // The selection is made; the default handling would only redo it.
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void CMyListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (!selectedItems().isEmpty())
            emit menuRequested();
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void CMyListBox::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse's request is the right button's release above.
    if (event->reason() == QContextMenuEvent::Keyboard && !selectedItems().isEmpty())
        emit menuRequested();
    // Accepting the event, even when no menu is asked for, stops the widget's default handling of
    // it.
    event->accept();
}

}  // namespace lumetra
