/*
 * Shows a gloss test document as a table whose cell texts are rendered once and stored in a vector
 * of rows that runs parallel to the document's rows. documentChanged is the entry point for every
 * document change. It renders the standard row through renderedStandardRow and each test row
 * through renderTestRow, which finishes with renderComparison for the numbers, differences and
 * tolerance marks. data, cellText and cellMarked only read the stored texts and the per-column
 * mark bits. setView and refreshComparisons rewrite the stored texts in place and then announce a
 * change over the whole table.
 */
#include "measure/ui/gloss_list_model.h"

#include <QBrush>
#include <QColor>
#include <cmath>

#include "measure/reflectance.h"
#include "ui/name_text.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// One decimal place, used for rows rendered on document changes and for every difference cell.
constexpr const char* kNewRowFormat = "%1.1f";
// Placeholder for cells without a value: differences when there is no standard, and the side
// angles in single-angle mode.
constexpr const char* kDash = "-";

// Angle indexes 0, 1 and 2 select the 20°, 60° and 85° fields; any other index falls through to
// the 85° field.
float angleValue(const gloss::Reading& r, int angle) {
    return angle == 0 ? r.gloss20 : angle == 1 ? r.gloss60 : r.gloss85;
}

// Value and difference columns alternate per angle, so each angle adds two columns: angle 2 gives
// Value20 + 4, which is Value85, and diffColumn(1) gives Diff20 + 2, which is Diff60.
int valueColumn(int angle) {
    return GlossListModel::Value20 + 2 * angle;
}
int diffColumn(int angle) {
    return GlossListModel::Diff20 + 2 * angle;
}
// Angles 0 and 2 (20° and 85°) are the side angles that single-angle mode replaces with a dash.
bool isSideAngle(int angle) {
    return angle != 1;
}

QString format(const char* fmt, double v) {
    return QString::asprintf(fmt, v);
}

}  // namespace

// The sign of the deviation does not matter: with standard 50.0 and tolerance 2.5, both 53.0 and
// 47.0 deviate by 3.0 and are out of tolerance.
bool isOutOfTolerance(float test, float standard, float tolerance) {
    return std::fabs(test - standard) > tolerance;
}

// Only a reference to the document is kept, so the document must outlive the model. The rows stay
// empty until the document reports its first change.
GlossListModel::GlossListModel(const gloss::TestDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {}

// The table is flat: a valid parent means a child index, and children have no rows.
int GlossListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int GlossListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Only columns listed here get a heading; Number, Filler and anything out of range fall to the
// default case and get an empty string.
QString GlossListModel::heading(int column) const {
    switch (column) {
        case Time:
            return uiText(text::kHeadingTime);
        case Value20:
            return uiText(text::kHeading20);
        case Diff20:
            return uiText(text::kHeadingDiff20);
        case Value60:
            return uiText(text::kHeading60);
        case Diff60:
            return uiText(text::kHeadingDiff60);
        case Value85:
            return uiText(text::kHeading85);
        case Diff85:
            return uiText(text::kHeadingDiff85);
        default:
            return {};
    }
}

// Only horizontal headers are answered. Their alignment matches the cells: Time to the left,
// Filler centred, all others to the right.
QVariant GlossListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return heading(section);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignVCenter | (section == Time     ? Qt::AlignLeft
                                                       : section == Filler ? Qt::AlignHCenter
                                                                           : Qt::AlignRight));
    }
    return {};
}

QVariant GlossListModel::data(const QModelIndex& index, int role) const {
    // Out-of-range indexes are rejected here so that rows_ and the text array are never indexed
    // past their ends.
    if (!index.isValid() || index.row() >= count() || index.column() >= ColumnCount) {
        return {};
    }
    const Row& r = rows_[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // The stored text is returned as is, so the view mode and decimal places are whatever
            // the last render of this row wrote.
            return r.text[std::size_t(column)];
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter | (column == Time     ? Qt::AlignLeft
                                                           : column == Filler ? Qt::AlignHCenter
                                                                              : Qt::AlignRight));
        case Qt::BackgroundRole:
            // The mark bits are set by renderComparison; in practice only difference columns carry
            // them.
            if (cellMarked(index.row(), column)) {
                return QBrush(QColor(kMarkRed, kMarkGreen, kMarkBlue));
            }
            return {};
        case Qt::ForegroundRole:
            if (cellMarked(index.row(), column)) {
                // Black text keeps the marked cells readable against the mark background.
                return QBrush(Qt::black);
            }
            return {};
        case Qt::DecorationRole:
            // The flag icon belongs to the standard, which sits at row 0 only while the document
            // has one.
            if (column == Number && index.row() == 0 && hasStandard()) {
                return flagIcon_;
            }
            return {};
        case Qt::CheckStateRole:
            // The checkbox lives in the Number column, and its state is kept only in the model's
            // Row, not in the document.
            if (column == Number) {
                return r.checked ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags GlossListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the Number column adds the checkable flag; every other column keeps the base flags.
    if (index.isValid() && index.column() == Number) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

bool GlossListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only check-state writes to the Number column are accepted. Anything else returns false, and
    // the view treats that as no change.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != Number ||
        index.row() >= count()) {
        return false;
    }
    // Any value other than Qt::Checked, including partially checked, clears the check.
    rows_[std::size_t(index.row())].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

bool GlossListModel::hasStandard() const {
    return document_.hasStandard();
}

const gloss::StandardRecord* GlossListModel::standard() const {
    return document_.standard();
}

QString GlossListModel::cellText(int index, int column) const {
    // Out-of-range requests return an empty string instead of failing, so the printed report can
    // ask for any cell.
    if (index < 0 || index >= count() || column < 0 || column >= ColumnCount) {
        return {};
    }
    return rows_[std::size_t(index)].text[std::size_t(column)];
}

bool GlossListModel::cellMarked(int index, int column) const {
    if (index < 0 || index >= count() || column < 0 || column >= ColumnCount) {
        return false;
    }
    // Bit n stands for column n. For example, marks 0x28 sets bits 3 and 5, which are Diff20 and
    // Diff60.
    return (rows_[std::size_t(index)].marks >> column) & 1u;
}

// angle indexes gloss::kAngles, so it must be 0, 1 or 2. The reflectance view converts the value
// for that angle, and the gloss view returns it unchanged.
float GlossListModel::inView(ViewMode view, int angle, float gloss) {
    if (view == ViewMode::Reflectance) {
        return gloss::toReflectance(gloss::kAngles[std::size_t(angle)], gloss);
    }
    return gloss;
}

QString GlossListModel::valueText(float glossValue, int angle, const char* fmt) const {
    return format(fmt, double(inView(view_, angle, glossValue)));
}

// Precondition: the document has a standard, because standard() is dereferenced without a check.
// Only the three value cells are written.
void GlossListModel::renderStandardValues(Row& row, const char* fmt) const {
    const gloss::Reading r = document_.standard()->reading();
    for (int angle = 0; angle < 3; ++angle) {
        QString& cell = row.text[std::size_t(valueColumn(angle))];
        cell = singleAngle_ && isSideAngle(angle) ? QString::fromLatin1(kDash)
                                                  : valueText(angleValue(r, angle), angle, fmt);
    }
}

void GlossListModel::renderComparison(Row& row, int index, const char* fmt) const {
    // The Number text is rewritten and the marks are rebuilt from zero on every call, so stale
    // marks from an earlier standard disappear. The row index is used directly as the document's
    // sample index.
    const gloss::StandardRecord* s = standard();
    row.text[Number] = QString::number(gloss::rowNumber(index, s != nullptr));
    row.marks = 0;
    const gloss::Reading test = gloss::readingOf(document_.sample(index));
    for (int angle = 0; angle < 3; ++angle) {
        QString& cell = row.text[std::size_t(diffColumn(angle))];
        // Without a standard, all three differences show a dash and no mark is set.
        if (s == nullptr) {
            cell = QString::fromLatin1(kDash);
            continue;
        }
        const float t = angleValue(test, angle);
        const float st = angleValue(s->reading(), angle);
        // The difference is signed, test minus standard: a test reading of 48.3 against a standard
        // of 50.0 gives -1.7 in the gloss view.
        const float diff = t - st;
        cell = singleAngle_ && isSideAngle(angle) ? QString::fromLatin1(kDash) : valueText(diff, angle, fmt);
        // The tolerance test runs for all three angles, so a side-angle cell that shows a dash in
        // single-angle mode can still carry a mark.
        if (isOutOfTolerance(t, st, s->tolerance())) {
            row.marks |= std::uint16_t(1u << diffColumn(angle));
        }
    }
}

void GlossListModel::renderTestRow(Row& row, int index, const char* fmt) const {
    // Writes the Time text and the value cells in fmt. The Number and difference cells come from
    // renderComparison, which always uses one decimal.
    const gloss::TestSample& sample = document_.sample(index);
    row.text[Time] = QString::fromStdString(gloss::formatLocalSeconds(gloss::timeOf(sample)));
    const gloss::Reading r = gloss::readingOf(sample);
    for (int angle = 0; angle < 3; ++angle) {
        row.text[std::size_t(valueColumn(angle))] = singleAngle_ && isSideAngle(angle)
                                                        ? QString::fromLatin1(kDash)
                                                        : valueText(angleValue(r, angle), angle, fmt);
    }
    renderComparison(row, index, kNewRowFormat);
}

void GlossListModel::emitRowChanged(int index) {
    // Covers the whole row, from the Number column to Filler.
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

GlossListModel::Row GlossListModel::renderedStandardRow() const {
    // Precondition: the document has a standard. The row gets the standard's name in Number, its
    // time, values with one decimal and dashes as differences. It has no marks and is unchecked.
    const gloss::StandardRecord& s = *document_.standard();
    Row row;
    row.text[Number] = nameText(s.name());
    row.text[Time] = QString::fromStdString(gloss::formatLocalSeconds(s.time()));
    renderStandardValues(row, "%.1f");
    for (int angle = 0; angle < 3; ++angle) {
        row.text[std::size_t(diffColumn(angle))] = QString::fromLatin1(kDash);
    }
    return row;
}

void GlossListModel::documentChanged(const gloss::TestDocument& document,
                                     const gloss::DocumentChange& change) {
    using Kind = gloss::DocumentChangeKind;
    const int index = change.row;
    // Each case that changes the row count wraps the change in the matching begin/end pair, so
    // attached views never see rows_ and the reported count disagree.
    switch (change.kind) {
        case Kind::Reset: {
            beginResetModel();
            // A reset throws away every stored row, including the checkbox states.
            rows_.assign(std::size_t(document.count()), Row{});
            for (int i = 0; i < document.count(); ++i) {
                // Row 0 is the standard whenever the document has one; every other row is rendered
                // as a test row.
                if (i == 0 && document.hasStandard()) {
                    rows_.front() = renderedStandardRow();
                } else {
                    renderTestRow(rows_[std::size_t(i)], i, kNewRowFormat);
                }
            }
            endResetModel();
            return;
        }
        case Kind::StandardInserted:
            // The numbers and differences of all test rows depend on the standard, so every test
            // row is re-rendered after the new row 0 is in place.
            beginInsertRows({}, 0, 0);
            rows_.insert(rows_.begin(), renderedStandardRow());
            endInsertRows();
            refreshComparisons();
            return;
        case Kind::StandardReplaced: {
            // The new standard's row is rendered from scratch, but it keeps the user's checkbox
            // state.
            const bool checked = rows_.front().checked;
            rows_.front() = renderedStandardRow();
            rows_.front().checked = checked;
            emitRowChanged(0);
            refreshComparisons();
            return;
        }
        case Kind::TestAppended: {
            Row row;
            // The row is fully rendered before beginInsertRows, so views never see it half-built.
            // The change's row index is used as the insert position while the row is appended at
            // the end, so it must be the last document row.
            renderTestRow(row, index, kNewRowFormat);
            beginInsertRows({}, index, index);
            rows_.push_back(std::move(row));
            endInsertRows();
            return;
        }
        case Kind::TestReplaced:
            // at() throws if the replaced index is outside the stored rows.
            renderTestRow(rows_.at(std::size_t(index)), index, kNewRowFormat);
            emitRowChanged(index);
            return;
        case Kind::StandardRemoved:
        case Kind::RowRemoved:
            // Removing the standard drops its row like any other row. The remaining rows keep
            // their texts until refreshComparisons or a reset re-renders them.
            beginRemoveRows({}, index, index);
            rows_.erase(rows_.begin() + index);
            endRemoveRows();
            return;
    }
}

void GlossListModel::refreshComparisons() {
    const bool withStandard = hasStandard();
    // Starts after the standard row, because the standard is not compared with itself.
    for (int i = withStandard ? 1 : 0; i < count(); ++i) {
        renderComparison(rows_[std::size_t(i)], i, kNewRowFormat);
    }
    if (count() > 0) {
        emit dataChanged(index(0, 0), index(count() - 1, ColumnCount - 1));
    }
}

void GlossListModel::setView(ViewMode view) {
    view_ = view;
    // The gloss view uses one decimal and the reflectance view two. For example, a stored gloss of
    // 50 shows as 50.0 in the gloss view.
    const char* fmt = view == ViewMode::Gloss ? "%.1f" : "%.2f";
    const bool withStandard = hasStandard();
    for (int i = 0; i < count(); ++i) {
        Row& row = rows_[std::size_t(i)];
        if (withStandard && i == 0) {
            renderStandardValues(row, fmt);
            continue;
        }
        const gloss::Reading r = gloss::readingOf(document_.sample(i));
        for (int angle = 0; angle < 3; ++angle) {
            row.text[std::size_t(valueColumn(angle))] = singleAngle_ && isSideAngle(angle)
                                                            ? QString::fromLatin1(kDash)
                                                            : valueText(angleValue(r, angle), angle, fmt);
        }
        // Differences are re-rendered in the new format only when a standard exists; otherwise the
        // dashes stay as they are.
        if (withStandard) {
            renderComparison(row, i, fmt);
        }
    }
    if (count() > 0) {
        emit dataChanged(index(0, 0), index(count() - 1, ColumnCount - 1));
    }
}

}  // namespace lumetra
