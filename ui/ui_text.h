#pragma once
// Every visible text of Lumetra is a string-table entry loaded by number, from
// the language module in use (Simplified Chinese is built in). Texts of dialog
// controls are entries too, keyed by dialog and control number.
//
// Source of the tables: resources/strings/<area>.tsv, one entry a line:
//   <key> TAB <Simplified Chinese> TAB <English> TAB <Traditional Chinese>
// where <key> is a string number ("141") or "<dialog>.<control>" ("132.1018").
// Each area (app, link, measure, ...) keeps its own .tsv file. Control 0 of a
// dialog is its title; lines starting with '#' are comments; texts may hold the
// escapes \n, \t and \\. The build compiles the files into the built-in table
// and the language modules (ui/textc.cpp); a key that two files give
// differently is warned about and the first file (app.tsv, then by name) wins.
// A text missing from the loaded module falls back to the built-in one.
#include <QString>

namespace lumetra {

QString uiText(int stringId);
QString dialogText(int dialogId, int controlId);
// A text with its placeholder ("<r>", "<%title%>") filled in.
QString replaced(QString text, const QString& placeholder, const QString& value);

}  // namespace lumetra
