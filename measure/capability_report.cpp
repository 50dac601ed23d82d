/*
 * Turns a capability selection into CSV or JSON text. figuresOf computes the per-angle figures;
 * fieldsOf marks a figure undefined when too few readings back it or it is not finite; fixed4
 * writes the defined ones with four places, whatever the locale. The JSON also carries the
 * standard and the angle advice judged at guidanceLevel60.
 */
#include "measure/capability_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "measure/angle_guidance.h"

namespace gloss {

namespace {

// to_chars ignores the locale: Qt applications take the C locale from the
// environment, where printf's "%f" may write decimal commas.
std::string fixed4(double value) {
    char text[400];  // room for any finite double in fixed notation
    // Four places in fixed notation: 12.3 becomes 12.3000 and 2.66666 becomes 2.6667.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return std::string(text, end.ptr);
}

std::optional<double> defined(bool when, double value) {
    // Infinite and NaN values count as undefined too, so the text never holds inf or nan.
    if (!when || !std::isfinite(value))
        return std::nullopt;
    return value;
}

struct Fields {
    std::optional<double> mean, sd, minimum, maximum, lsl, usl, cp, cpk;
};

Fields fieldsOf(const AngleCapability& a) {
    Fields f;
    f.mean = defined(a.n > 0, a.mean);
    // The deviation needs two readings: with n of 1 it is 0, but it is written as undefined.
    f.sd = defined(a.n > 1, a.sd);
    f.minimum = defined(a.n > 0, a.minimum);
    f.maximum = defined(a.n > 0, a.maximum);
    // The limits are written even without readings, since they come from the standard alone.
    f.lsl = defined(true, a.lsl);
    f.usl = defined(true, a.usl);
    f.cp = a.cp ? defined(true, *a.cp) : std::nullopt;
    f.cpk = a.cpk ? defined(true, *a.cpk) : std::nullopt;
    return f;
}

std::string csvField(const std::optional<double>& value) {
    return value ? fixed4(*value) : std::string();
}

std::string jsonNumber(const std::optional<double>& value) {
    return value ? fixed4(*value) : std::string("null");
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Bytes are taken as unsigned, so UTF-8 bytes of 0x80 and above pass through unchanged; only
    // control bytes below 0x20 are escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                    out += escaped;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

std::vector<AngleCapability> figuresOf(const CapabilitySelection& selection) {
    return capabilityOf(selection.readings, selection.target, selection.singleAngle);
}

}  // namespace

double guidanceLevel60(const CapabilitySelection& selection) {
    if (selection.readings.empty()) {
        // Neither readings nor a standard: no level to judge.
        const bool noStandard = selection.standardName.empty() && selection.target.value == Reading{};
        return noStandard ? std::nan("") : double(selection.target.value.gloss60);
    }
    // Index 1 is the 60° angle, and its mean is the level.
    return angleCapability(selection.readings, 1, selection.target).mean;
}

std::string capabilityCsv(const CapabilitySelection& selection) {
    std::string out = "angle,n,mean,sd,min,max,lsl,usl,cp,cpk\n";
    for (const AngleCapability& a : figuresOf(selection)) {
        const Fields f = fieldsOf(a);
        out += std::to_string(a.angleDegrees) + "," + std::to_string(a.n);
        // Each line is the angle and n, then eight fields that are empty where undefined; a single
        // reading, for example, leaves sd, cp and cpk empty.
        for (const auto* field : {&f.mean, &f.sd, &f.minimum, &f.maximum, &f.lsl, &f.usl, &f.cp, &f.cpk})
            out += "," + csvField(*field);
        out += "\n";
    }
    return out;
}

std::string capabilityJson(const CapabilitySelection& selection) {
    const Reading& value = selection.target.value;
    std::string out = "{\"standard\": {\"name\": " + jsonString(selection.standardName) + ", \"value\": {";
    // A single-angle meter's standard lists 60° alone, matching its one entry in the angles array.
    if (selection.singleAngle)
        out += "\"60\": " + fixed4(double(value.gloss60));
    else
        out += "\"20\": " + fixed4(double(value.gloss20)) + ", \"60\": " + fixed4(double(value.gloss60)) +
               ", \"85\": " + fixed4(double(value.gloss85));
    out += "}, \"tolerance\": " + fixed4(double(selection.target.tolerance)) + "},\n \"angles\": [";
    bool first = true;
    for (const AngleCapability& a : figuresOf(selection)) {
        const Fields f = fieldsOf(a);
        // Every object after the first is preceded by a comma, each on its own indented line.
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"angle\": " + std::to_string(a.angleDegrees) + ", \"n\": " + std::to_string(a.n) +
               ", \"mean\": " + jsonNumber(f.mean) + ", \"sd\": " + jsonNumber(f.sd) +
               ", \"min\": " + jsonNumber(f.minimum) + ", \"max\": " + jsonNumber(f.maximum) +
               ", \"lsl\": " + jsonNumber(f.lsl) + ", \"usl\": " + jsonNumber(f.usl) +
               ", \"cp\": " + jsonNumber(f.cp) + ", \"cpk\": " + jsonNumber(f.cpk) + "}";
    }
    const int advised =
        advisedAngleDegrees(angleAdviceFor(guidanceLevel60(selection), selection.singleAngle));
    // A 0 from advisedAngleDegrees means no advice and is written as null.
    out += "],\n \"guidance\": " + (advised ? std::to_string(advised) : std::string("null")) + "}\n";
    return out;
}

}  // namespace gloss
