#pragma once
// One row of the standards library as the program holds it after a query.
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <string>

#include "protocol/records.h"

namespace lumetra {

// Rows never carry more than this many bytes of remark (a NUL completes the
// instrument-era remark area of 100 bytes).
inline constexpr int kRemarkBytes = 99;
inline constexpr std::size_t kLibraryNameBytes = 6;

struct LibraryStandard {
    std::int32_t id = 0;         // Gloss_ID
    gloss::StandardEntry entry;  // name: at most 6 bytes; time: seconds since 1970 UTC
    QString remark;              // at most kRemarkBytes bytes as the instrument's text
    // What the row holds but did not show, so that an update leaves it alone
    // unless the user changed the shown value.
    bool sideAnglesHidden = false;  // 20°/85° loaded as 0.0 (instrument other than "TR-380")
    bool nameCut = false;           // the stored name is longer than the shown 6 bytes
    bool remarkCut = false;         // the stored remark is longer than the shown 99 bytes
    std::string shownName;          // entry.name as loaded
    QString shownRemark;            // remark as loaded
    // The stored name, remark, 20°, 60°, 85° and tolerance as this row was
    // read: an update or delete goes ahead only while the row still holds
    // them, so that another station's change is never overwritten unseen.
    // Empty for a row the caller made itself (no such check).
    QVariantList stored;
};

}  // namespace lumetra
