#pragma once
// The test page's list: the current standard at row 0 (when there is one) and
// the test samples after it, with the cell texts as the page has rendered them
// and the out-of-tolerance marks. The rows themselves are the page's
// document's: the model follows every change of the document (it observes
// it) and keeps only what the list shows. Cell texts are kept rather than
// derived on demand because they depend on when a row was rendered (a view
// switch writes two decimals, rows added later one). The printed report reads
// the same texts and marks.
#include <QAbstractTableModel>
#include <QIcon>
#include <array>
#include <cstdint>
#include <vector>

#include "measure/samples.h"
#include "measure/test_document.h"

namespace lumetra {

enum class ViewMode { Gloss = 0, Reflectance = 1 };

// |test - standard| in GU strictly greater than the tolerance.
bool isOutOfTolerance(float test, float standard, float tolerance);

class GlossListModel : public QAbstractTableModel, public gloss::TestDocumentObserver {
    Q_OBJECT
public:
    enum Column { Number = 0, Time, Value20, Diff20, Value60, Diff60, Value85, Diff85, Filler, ColumnCount };
    static constexpr int kMarkRed = 222;
    static constexpr int kMarkGreen = 150;
    static constexpr int kMarkBlue = 150;

    struct Row {
        std::array<QString, ColumnCount> text;
        std::uint16_t marks = 0;  // one bit per column
        bool checked = false;
    };

    // The model shows document and must be added to its observers.
    explicit GlossListModel(const gloss::TestDocument& document, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // What the list shows.
    int count() const { return int(rows_.size()); }
    bool hasStandard() const;
    const gloss::StandardRecord* standard() const;
    int testRowCount() const { return count() - (hasStandard() ? 1 : 0); }
    const Row& row(int index) const { return rows_.at(std::size_t(index)); }
    const gloss::TestSample& sample(int index) const { return document_.sample(index); }
    QString cellText(int index, int column) const;
    bool cellMarked(int index, int column) const;
    QString heading(int column) const;

    ViewMode view() const { return view_; }
    bool singleAngle() const { return singleAngle_; }
    // Model "TR-300": the 20° and 85° cells show "-" in rows rendered from now on.
    void setSingleAngle(bool single) { singleAngle_ = single; }
    void setFlagIcon(const QIcon& icon) { flagIcon_ = icon; }

    void documentChanged(const gloss::TestDocument& document, const gloss::DocumentChange& change) override;

    // Numbers, differences and marks of every row against the current standard.
    void refreshComparisons();
    // The view switch: value and difference cells in the new view, two
    // decimals in the reflectance view.
    void setView(ViewMode view);
    // The view a freshly created page starts in, before any row exists.
    void setInitialView(ViewMode view) { view_ = view; }

    // The value of an angle in the current view.
    static float inView(ViewMode view, int angle, float gloss);

private:
    Row renderedStandardRow() const;
    void renderTestRow(Row& row, int index, const char* format) const;
    void renderComparison(Row& row, int index, const char* format) const;
    void renderStandardValues(Row& row, const char* format) const;
    void emitRowChanged(int index);
    QString valueText(float gloss, int angle, const char* format) const;

    const gloss::TestDocument& document_;
    std::vector<Row> rows_;  // one per row of the document
    ViewMode view_ = ViewMode::Gloss;
    bool singleAngle_ = false;
    QIcon flagIcon_;
};

}  // namespace lumetra
