/*
 * Checks how a test document becomes a capability selection. The document's standard gives the
 * name, target values and tolerance, its test rows give the readings, and the single-angle flag is
 * passed through unchanged. It also checks which model strings count as the single-angle meter.
 */
#include "measure/capability_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gloss {
namespace {

// The standard is the target, not a reading: with it counted the mean would
// move towards it and the spread shrink.
TEST(CapabilitySelection, TheStandardIsTheTargetAndTheTestRowsAreTheReadings) {
    StandardRecord standard = makeStandard({88.0f, 52.0f, 95.0f}, 0);
    standard.setName("\xB1\xEA\xD7\xBC");  // "标准" in GBK
    standard.setTolerance(3.0f);
    TestDocument document;
    document.setStandard(standard);
    document.appendTest(makeTest({87.0f, 50.0f, 94.0f}, 0));
    document.appendTest(makeTest({89.0f, 54.0f, 96.0f}, 0));

    const CapabilitySelection s = capabilitySelectionOf(document, true);
    EXPECT_EQ(s.standardName, "标准");
    EXPECT_EQ(s.target.value, (Reading{88.0f, 52.0f, 95.0f}));
    EXPECT_FLOAT_EQ(s.target.tolerance, 3.0f);
    EXPECT_TRUE(s.singleAngle);
    EXPECT_EQ(s.readings, (std::vector<Reading>{{87.0f, 50.0f, 94.0f}, {89.0f, 54.0f, 96.0f}}));

    // Without a standard the selection has an empty name and zero tolerance, but the test rows are
    // still taken as the readings.
    document.removeStandard();
    const CapabilitySelection without = capabilitySelectionOf(document, false);
    EXPECT_EQ(without.standardName, "");
    EXPECT_FLOAT_EQ(without.target.tolerance, 0.0f);
    EXPECT_EQ(without.readings.size(), 2u);
}

TEST(CapabilitySelection, KnowsTheSingleAngleMeterByItsModel) {
    // Upper or lower case and a missing hyphen still match, but other digits do not: TR-380 and
    // TR-3000 are not the single-angle model, and neither is an empty string.
    for (const auto& [model, single] : std::vector<std::pair<std::string, bool>>{{"TR-300", true},
                                                                                 {"tr300", true},
                                                                                 {"Tr-300", true},
                                                                                 {"TR-380", false},
                                                                                 {"", false},
                                                                                 {"TR-3000", false}})
        EXPECT_EQ(isSingleAngleModel(model), single) << model;
}

}  // namespace
}  // namespace gloss
