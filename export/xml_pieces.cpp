/*
 * Wraps an expat parser made with namespace processing, so each element name arrives as
 * "uri|local", and the static callbacks recover the object from the user data and forward local
 * names, attributes and text to the handlers. A handler that returns false, or any document type
 * declaration, stops the parser, and the first reason is kept in stopped_. feed() and finish()
 * then turn the parser's status and that reason into one error message. Pieces are fed in order,
 * and finish() is called once after the last.
 */
#include "export/xml_pieces.h"

#include <climits>

namespace gloss::xls {

XmlPieces::XmlPieces(Handlers handlers)
    : handlers_(std::move(handlers)), parser_(XML_ParserCreateNS(nullptr, '|')) {
    if (parser_ == nullptr)
        return;
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetCharacterDataHandler(parser_, onText);
    XML_SetStartDoctypeDeclHandler(parser_, onDoctype);
}

XmlPieces::~XmlPieces() {
    if (parser_ != nullptr)
        XML_ParserFree(parser_);
}

std::string_view XmlPieces::localName(std::string_view name) {
    // Example: "ns|c" gives "c"; a name with no bar (no namespace) is returned unchanged.
    const std::size_t bar = name.rfind('|');
    return bar == std::string_view::npos ? name : name.substr(bar + 1);
}

const char* XmlPieces::attribute(const char** attributes, std::string_view name) {
    // Expat gives attributes as a null-terminated array of name, value pairs, so the walk steps by
    // two.
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (localName(a[0]) == name)
            return a[1];
    }
    return nullptr;
}

void XmlPieces::stop(std::string reason) {
    // Only the first reason is kept, so a later stop during the same parse cannot overwrite a
    // doctype reason with "refused".
    if (stopped_.empty())
        stopped_ = std::move(reason);
    XML_StopParser(parser_, XML_FALSE);
}

void XmlPieces::onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* me = static_cast<XmlPieces*>(self);
    if (me->handlers_.start && !me->handlers_.start(localName(name), attributes))
        me->stop("refused");
}

void XmlPieces::onEnd(void* self, const XML_Char* name) {
    auto* me = static_cast<XmlPieces*>(self);
    if (me->handlers_.end && !me->handlers_.end(localName(name)))
        me->stop("refused");
}

void XmlPieces::onText(void* self, const XML_Char* text, int length) {
    auto* me = static_cast<XmlPieces*>(self);
    if (me->handlers_.text && !me->handlers_.text(std::string_view(text, std::size_t(length))))
        me->stop("refused");
}

void XmlPieces::onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<XmlPieces*>(self)->stop("a document type declaration");
}

bool XmlPieces::check(XML_Status status, std::string& error) {
    if (parser_ == nullptr) {
        error = "There is not enough memory to read the workbook's XML.";
        return false;
    }
    if (!stopped_.empty()) {
        // "refused" means a handler stopped the parse, so error is left as it is rather than given
        // a generic message.
        if (stopped_ != "refused")
            error = "The workbook's XML holds " + stopped_ + ", which a workbook never has.";
        return false;
    }
    if (status != XML_STATUS_OK) {
        error =
            std::string("The workbook's XML is damaged: ") + XML_ErrorString(XML_GetErrorCode(parser_)) + ".";
        return false;
    }
    return true;
}

bool XmlPieces::feed(std::string_view piece, std::string& error) {
    if (parser_ == nullptr)
        return check(XML_STATUS_ERROR, error);
    // XML_Parse takes an int length, so a piece longer than INT_MAX is fed in INT_MAX slices, each
    // through the same checks.
    while (piece.size() > std::size_t(INT_MAX)) {
        if (!feed(piece.substr(0, std::size_t(INT_MAX)), error))
            return false;
        piece.remove_prefix(std::size_t(INT_MAX));
    }
    return check(XML_Parse(parser_, piece.data(), int(piece.size()), XML_FALSE), error);
}

bool XmlPieces::finish(std::string& error) {
    if (parser_ == nullptr)
        return check(XML_STATUS_ERROR, error);
    // An empty final parse with isFinal set makes expat report a document left unfinished, such as
    // an element never closed.
    return check(XML_Parse(parser_, nullptr, 0, XML_TRUE), error);
}

}  // namespace gloss::xls
