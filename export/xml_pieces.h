#pragma once
// An XML document read in pieces as it is inflated (expat), handing on
// elements by their local name (namespace prefixes, whatever a program
// chose, are left off) and their character data. A document with a
// document type declaration is refused: workbook parts never have one, and
// entity declarations are how XML is made to blow up.
#include <expat.h>

#include <functional>
#include <string>
#include <string_view>

namespace gloss::xls {

class XmlPieces {
public:
    struct Handlers {
        // Element start with its attributes as expat gives them (local names
        // after the '|' separator; see localName()).
        std::function<bool(std::string_view name, const char** attributes)> start;
        std::function<bool(std::string_view name)> end;
        std::function<bool(std::string_view text)> text;
    };

    explicit XmlPieces(Handlers handlers);
    ~XmlPieces();
    XmlPieces(const XmlPieces&) = delete;
    XmlPieces& operator=(const XmlPieces&) = delete;

    // False with the reason in error once the document is not well formed, has
    // a document type, or a handler returned false.
    bool feed(std::string_view piece, std::string& error);
    bool finish(std::string& error);

    // The value of the attribute with that local name, or nullptr.
    static const char* attribute(const char** attributes, std::string_view localName);
    static std::string_view localName(std::string_view name);

private:
    bool check(XML_Status status, std::string& error);
    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes);
    static void onEnd(void* self, const XML_Char* name);
    static void onText(void* self, const XML_Char* text, int length);
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
    void stop(std::string reason);

    Handlers handlers_;
    XML_Parser parser_;
    std::string stopped_;
};

}  // namespace gloss::xls
