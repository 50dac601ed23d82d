#pragma once
// File-dialog filters. The string tables keep them in the classic form
// "description|pattern|description|pattern||"; Qt's file dialogs take
// "description (pattern);;description (pattern)".
#include <QString>

namespace lumetra {

// The Qt form of a table filter. An entry whose description already shows its
// pattern is taken as it stands; the list ends at the first empty description.
QString qtFileFilter(const QString& tableFilter);
// The extension ("vkg") of an entry of the Qt form; empty when it has none.
QString extensionOfFilter(const QString& filterEntry);

}  // namespace lumetra
