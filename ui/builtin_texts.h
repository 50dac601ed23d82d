#pragma once
// The built-in Simplified Chinese table, generated at build time.
namespace lumetra::detail {

struct BuiltinText {
    int dialog;        // -1 for a string-table entry
    int id;            // string number, or control number inside the dialog
    const char* text;  // UTF-8
};

extern const BuiltinText kBuiltinTexts[];
extern const int kBuiltinTextCount;

}  // namespace lumetra::detail
