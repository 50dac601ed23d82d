/*
 * Keeps the standards as heap-allocated nodes, each owning its C-layout item, its record bytes and
 * the pointer arrays a host walks. Every change updates those arrays at once, either fully through
 * Node::relink() and relinkItems() or, on a plain append, by adding the one new pointer. This
 * keeps array_ and each item's records array in step with the vectors. buildFromImage() fills the
 * list from a whole memory image, and the int-returning methods wrap lookups and deletions in the
 * header's result codes.
 */
#include "protocol/standard_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "protocol/bytes.h"

namespace gloss {

struct StandardList::Node {
    StandardItem item;
    PointerArray recordArray;
    std::vector<EntryBytes> records;
    std::vector<void*> recordPointers;

    // The item points into its own node, which is why nodes live behind unique_ptr and never move.
    Node() { item.records = &recordArray; }
    void relink() {
        recordPointers.resize(records.size());
        for (std::size_t k = 0; k < records.size(); ++k) recordPointers[k] = records[k].data();
        // An empty node hands out a null element array with count 0.
        recordArray.elements = recordPointers.empty() ? nullptr : recordPointers.data();
        recordArray.count = std::int32_t(records.size());
    }
};

int recordCountOf(const StandardItem& item) {
    // An item from outside may carry a null list, a null array or a negative count; each of these
    // reads as no records.
    if (!item.records || !item.records->elements || item.records->count < 0)
        return 0;
    return item.records->count;
}

const std::uint8_t* recordOf(const StandardItem& item, int j) {
    if (j < 0 || j >= recordCountOf(item))
        return nullptr;
    return static_cast<const std::uint8_t*>(item.records->elements[j]);
}

StandardEntry standardOf(const StandardItem& item) {
    return StandardEntry::decode(item.entry);
}

std::optional<RecordEntry> recordEntryOf(const StandardItem& item, int j) {
    const std::uint8_t* record = recordOf(item, j);
    if (record == nullptr)
        return std::nullopt;
    // Record copies are always 32 bytes, so the whole copy is decoded, tail included.
    return RecordEntry::decode(std::span(record, kEntryCopySize));
}

StandardList::StandardList() = default;
StandardList::~StandardList() = default;

const StandardItem* StandardList::item(int i) const {
    // The pointer stays valid until that standard is deleted or the list is cleared or rebuilt.
    return i >= 0 && i < count() ? &nodes_[std::size_t(i)]->item : nullptr;
}
StandardItem* StandardList::item(int i) {
    return i >= 0 && i < count() ? &nodes_[std::size_t(i)]->item : nullptr;
}

int StandardList::recordCount(int i) const {
    return i >= 0 && i < count() ? int(nodes_[std::size_t(i)]->records.size()) : 0;
}

const std::uint8_t* StandardList::record(int i, int j) const {
    if (i < 0 || i >= count())
        return nullptr;
    const auto& recs = nodes_[std::size_t(i)]->records;
    return j >= 0 && j < int(recs.size()) ? recs[std::size_t(j)].data() : nullptr;
}

void StandardList::relinkItems() {
    itemPointers_.resize(nodes_.size());
    for (std::size_t k = 0; k < nodes_.size(); ++k) itemPointers_[k] = &nodes_[k]->item;
    array_.elements = itemPointers_.empty() ? nullptr : itemPointers_.data();
    array_.count = std::int32_t(nodes_.size());
}

void StandardList::clear() {
    nodes_.clear();
    relinkItems();
}

StandardItem& StandardList::append(const EntryBytes& entry, std::int32_t kind) {
    auto node = std::make_unique<Node>();
    std::memcpy(node->item.entry, entry.data(), entry.size());
    node->item.kind = kind;
    node->relink();
    nodes_.push_back(std::move(node));
    // Items never move (each node is its own allocation): only the pointer
    // array grows, so appending stays linear over a whole file.
    itemPointers_.push_back(&nodes_.back()->item);
    // Reassigned on every append because push_back may have reallocated itemPointers_.
    array_.elements = itemPointers_.data();
    array_.count = std::int32_t(nodes_.size());
    return nodes_.back()->item;
}

void StandardList::appendRecord(int i, const EntryBytes& record) {
    if (i < 0 || i >= count())
        return;
    Node& node = *nodes_[std::size_t(i)];
    const EntryBytes* before = node.records.data();
    node.records.push_back(record);
    // Comparing the buffer address detects a reallocation, after which every earlier record
    // pointer would point into freed storage.
    if (node.records.data() != before) {
        node.relink();  // the records moved: every pointer changes (rare, the vector grows geometrically)
        return;
    }
    node.recordPointers.push_back(node.records.back().data());
    // recordPointers may itself have reallocated, so the array is pointed at it again.
    node.recordArray.elements = node.recordPointers.data();
    node.recordArray.count = std::int32_t(node.records.size());
}

void StandardList::appendRecords(int i, std::span<const EntryBytes> records) {
    if (i < 0 || i >= count() || records.empty())
        return;
    Node& node = *nodes_[std::size_t(i)];
    node.records.insert(node.records.end(), records.begin(), records.end());
    node.relink();
}

void StandardList::buildFromImage(std::span<std::uint8_t> image, const Geometry& g,
                                  const ListBuildOptions& options) {
    clear();
    // Every offset below is inside the image once it holds the whole layout.
    if (image.size() < g.imageSize)
        return;
    const std::uint32_t recordSlots = g.usableRecordSlots();
    std::vector<std::unique_ptr<Node>> built;
    for (std::uint32_t s = 0; s < g.standardSlots; ++s) {
        const auto at = std::size_t(g.standardOffset(s));
        if (image[at] != kValidFlag)
            continue;
        auto node = std::make_unique<Node>();
        // A V6/V7 entry is 28 bytes; the copy takes 32 as the instrument's host
        // software does, so bytes 28-31 hold whatever followed it.
        std::memcpy(node->item.entry, image.data() + at, kEntryCopySize);
        node->item.kind = options.kind;
        // Only the 20° and 85° values are checked; a NaN at 60° is kept.
        if (options.zeroNanSideAngles) {
            for (std::size_t angle : {std::size_t(0), std::size_t(2)}) {  // 20° and 85°
                std::uint8_t* value = node->item.entry + entry_at::kGloss + 4 * angle;
                if (std::isnan(readF32le(value)))
                    writeF32le(value, 0.0f);
            }
        }
        for (std::uint32_t m = 0; m < recordSlots; ++m) {
            const auto r = std::size_t(g.recordOffset(s, m));
            if (image[r] == kValidFlag) {
                EntryBytes copy{};
                // A record ending past the end of the image copies only the bytes present, and the
                // rest stays zero.
                std::memcpy(copy.data(), image.data() + r, std::min(kEntryCopySize, image.size() - r));
                node->records.push_back(copy);
            } else {
                // Writes into the caller's image, which is why the span is not const.
                image[r] = 0;
            }
        }
        node->relink();
        built.push_back(std::move(node));
    }
    nodes_ = std::move(built);
    relinkItems();
}

int StandardList::getStand(int i, const StandardItem** out) const {
    const StandardItem* it = item(i);
    if (!it)
        return -1;
    // A null out still reports whether the index exists.
    if (out)
        *out = it;
    return 0;
}

int StandardList::getRecordCount(int i, int* out) const {
    const bool ok = i >= 0 && i < count();
    if (out)
        *out = ok ? recordCount(i) : 0;
    return ok ? 0 : -1;
}

int StandardList::getRecord(int i, int j, const std::uint8_t** out) const {
    const std::uint8_t* r = record(i, j);
    if (!r)
        return -1;
    if (out)
        *out = r;
    return 0;
}

int StandardList::deleteStandard(int i) {
    if (i < 0)
        return -1;
    if (i >= count())
        return -2;
    // Destroys the node with its records; pointers for it obtained from item() or record() are no
    // longer valid.
    nodes_.erase(nodes_.begin() + i);
    relinkItems();
    return 0;
}

int StandardList::deleteRecord(int i, int j) {
    if (i < 0)
        return -1;
    if (i >= count())
        return -2;
    Node& node = *nodes_[std::size_t(i)];
    // i is checked before j, so a bad i with a bad j reports -1 or -2.
    if (j < 0)
        return -3;
    if (j >= int(node.records.size()))
        return -4;
    node.records.erase(node.records.begin() + j);
    node.relink();
    return 0;
}

}  // namespace gloss
