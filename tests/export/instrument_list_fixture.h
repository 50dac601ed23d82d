#pragma once
// Lists of standards as the instrument hands them over: names as raw GBK
// bytes (hostile ones included), known values, a few records each.
#include <string>
#include <vector>

#include "measure/local_time.h"
#include "protocol/records.h"
#include "protocol/standard_list.h"

namespace gloss::xls::testing {

struct StandardToMake {
    std::string gbkName;
    int records = 2;
    float gloss60 = 50.0f;
};

// Standard i: 20° 10.25 + i, 60° its gloss60, 85° 80.5, tolerance 1.5,
// 2024-05-06 07:08:09; record k: 60° = gloss60 + 1.26 + k, 20° 11.0, 85° 79.0.
inline void fillList(StandardList& list, const std::vector<StandardToMake>& wanted) {
    for (const StandardToMake& one : wanted) {
        StandardEntry s;
        s.name = one.gbkName;
        s.gloss20 = 10.25f + float(list.count());
        s.gloss60 = one.gloss60;
        s.gloss85 = 80.5f;
        s.tolerance = 1.5f;
        s.time = std::uint32_t(toLocalSeconds(2024, 5, 6, 7, 8, 9));
        list.append(s.encode());
        for (int k = 0; k < one.records; ++k) {
            RecordEntry r;
            r.gloss20 = 11.0f;
            r.gloss60 = one.gloss60 + 1.26f + float(k);
            r.gloss85 = 79.0f;
            r.time = s.time + std::uint32_t(60 * (k + 1));
            list.appendRecord(list.count() - 1, r.encode());
        }
    }
}

// Names that must stay inside the export folder and give usable files.
inline const std::vector<std::string>& hostileNames() {
    static const std::vector<std::string> names = {
        "../x",
        "..",
        "/etc",
        "a\\b",
        "-rf",
        ".hid",
        "\x01\x1f"
        "a",
        "\xff"
        "b",
        "\x81"
        "/",
        "CON",
        "a:b*",
        "",
        "\xd6\xd0/..",  // "中/.."
    };
    return names;
}

}  // namespace gloss::xls::testing
