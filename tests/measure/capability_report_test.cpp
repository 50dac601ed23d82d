/*
 * Checks the CSV and JSON capability reports built from readings, a target standard and the
 * single-angle flag. Each report has one entry per angle: three for a three-angle meter, only 60°
 * for a single-angle one. Figures have four decimals, and undefined ones are empty in CSV and null
 * in JSON. The JSON also carries the standard and a guidance taken from the readings, or from the
 * standard's 60° value when there are none.
 */
#include "measure/capability_report.h"

#include <gtest/gtest.h>

#include <string>

namespace gloss {
namespace {

// The selection has standard 90/52/98 with tolerance 6, so each angle's limits are its value -/+
// 6, e.g. 46 … 58 at 60°.
CapabilitySelection selectionOf(std::vector<Reading> readings, bool singleAngle = false) {
    CapabilitySelection s;
    s.standardName = "W-01";
    s.target = {{90.0f, 52.0f, 98.0f}, 6.0f};
    s.singleAngle = singleAngle;
    s.readings = std::move(readings);
    return s;
}

// 60°: 50, 52, 54 give mean 52, s 2, Cp = 12 / 12 = 1, Cpk = 6 / 6 = 1.
// 20°: one value of spread 0 (Cp, Cpk undefined); 85°: 96, 98, 100 the same as 60°.
const std::vector<Reading> kThree = {{90, 50, 96}, {90, 52, 98}, {90, 54, 100}};

TEST(CapabilityReport, CsvHasOneLinePerAngleWithEmptyUndefinedFields) {
    EXPECT_EQ(capabilityCsv(selectionOf(kThree)),
              "angle,n,mean,sd,min,max,lsl,usl,cp,cpk\n"
              "20,3,90.0000,0.0000,90.0000,90.0000,84.0000,96.0000,,\n"
              "60,3,52.0000,2.0000,50.0000,54.0000,46.0000,58.0000,1.0000,1.0000\n"
              "85,3,98.0000,2.0000,96.0000,100.0000,92.0000,104.0000,1.0000,1.0000\n");
    // A single reading has no sample deviation, so sd, cp and cpk are empty while min and max both
    // equal the reading.
    EXPECT_EQ(capabilityCsv(selectionOf({{90, 50, 96}}, true)),
              "angle,n,mean,sd,min,max,lsl,usl,cp,cpk\n"
              "60,1,50.0000,,50.0000,50.0000,46.0000,58.0000,,\n");
    // With no readings only n and the limits are filled, since the limits come from the standard
    // alone.
    EXPECT_EQ(capabilityCsv(selectionOf({}, true)),
              "angle,n,mean,sd,min,max,lsl,usl,cp,cpk\n"
              "60,0,,,,,46.0000,58.0000,,\n");
}

TEST(CapabilityReport, JsonHasTheStandardTheAnglesAndTheGuidance) {
    CapabilitySelection s = selectionOf({{90, 50, 96}}, true);
    // Quotes and backslashes in the name must come out escaped inside the JSON string.
    s.standardName = "A\"B\\C";
    EXPECT_EQ(
        capabilityJson(s),
        "{\"standard\": {\"name\": \"A\\\"B\\\\C\", \"value\": {\"60\": 52.0000}, \"tolerance\": 6.0000},\n"
        " \"angles\": [\n"
        "  {\"angle\": 60, \"n\": 1, \"mean\": 50.0000, \"sd\": null, \"min\": 50.0000, \"max\": 50.0000, "
        "\"lsl\": 46.0000, \"usl\": 58.0000, \"cp\": null, \"cpk\": null}],\n"
        " \"guidance\": null}\n");

    const std::string three = capabilityJson(selectionOf(kThree));
    EXPECT_NE(three.find("\"value\": {\"20\": 90.0000, \"60\": 52.0000, \"85\": 98.0000}"),
              std::string::npos);
    EXPECT_NE(three.find("{\"angle\": 85, \"n\": 3, \"mean\": 98.0000, \"sd\": 2.0000"), std::string::npos);
}

// High gloss readings advise 20°; without readings the standard's 60° value decides.
TEST(CapabilityReport, GuidanceFollowsTheReadingsElseTheStandard) {
    EXPECT_NE(capabilityJson(selectionOf({{90, 75, 96}, {90, 71, 96}})).find("\"guidance\": 20}"),
              std::string::npos);
    CapabilitySelection matt = selectionOf({});
    matt.target.value.gloss60 = 4.0f;
    EXPECT_NE(capabilityJson(matt).find("\"guidance\": 85}"), std::string::npos);
    EXPECT_NE(capabilityJson(selectionOf({{90, 75, 96}}, true)).find("\"guidance\": null}"),
              std::string::npos);
    // Nothing to judge: no readings and no standard.
    CapabilitySelection empty;
    EXPECT_NE(capabilityJson(empty).find("\"guidance\": null}"), std::string::npos);
}

}  // namespace
}  // namespace gloss
