#pragma once
// Hand-made ".xlsx" archives for the reader's tests and fuzz seeds: a zip of
// the given parts (minizip, deflated), and the parts of a minimal workbook
// around the XML of its sheets.
#include <zip.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "measure/atomic_file.h"

namespace gloss::xls::testing {

using ZipParts = std::vector<std::pair<std::string, std::string>>;

// The zip archive of the parts, made in a file at scratchPath (removed again).
inline std::vector<std::uint8_t> zipOf(const ZipParts& parts, const std::string& scratchPath) {
    zipFile zip = zipOpen64(scratchPath.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return {};
    for (const auto& [name, content] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
        zipWriteInFileInZip(zip, content.data(), unsigned(content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    auto read = readWholeFile(scratchPath, std::size_t(1) << 30);
    std::remove(scratchPath.c_str());
    return read.bytes;
}

inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook of the sheets (name, sheet XML), with shared strings and styles when given.
inline ZipParts workbookParts(const std::vector<std::pair<std::string, std::string>>& sheets,
                              const std::string& sharedStrings = {}, const std::string& styles = {}) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ZipParts parts;
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                     "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                         rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    std::string list, rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
    }
    if (!sharedStrings.empty()) {
        rels += "<Relationship Id=\"rS\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rT\" Type=\"" + rel + "/styles\" Target=\"/xl/styles.xml\"/>";
        parts.push_back({"xl/styles.xml", styles});
    }
    parts.push_back({"xl/workbook.xml", std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMainNs +
                                            "\" xmlns:r=\"" + rel + "\"><sheets>" + list +
                                            "</sheets></workbook>"});
    parts.push_back(
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\">" +
             rels + "</Relationships>"});
    return parts;
}

// A worksheet's XML around the content of its sheetData.
inline std::string sheetXml(const std::string& sheetData) {
    return std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMainNs + "\"><sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

}  // namespace gloss::xls::testing
