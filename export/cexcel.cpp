/*
 * Opens a workbook as either an .xls (its BIFF8 Workbook stream) or an .xlsx, chosen by the file
 * name's ending, and checks that it holds the named sheet and a "Sheet2" worksheet. Cell
 * coordinates are counted from the top-left of the named sheet's used area. Reads go to whichever
 * workbook loaded, but writes go only to the .xls one. save rebuilds the stream, puts it back into
 * the file's kept bytes and replaces the file. close empties all state; it runs before each load
 * and on destruction.
 */
#include "export/cexcel.h"

#include <new>
#include <stdexcept>

#include "export/compound_file.h"
#include "export/xlsx_writer.h"
#include "measure/atomic_file.h"

namespace gloss::xls {
namespace {

// Lowers only ASCII capitals in the path's tail, so ending must be given in lower case; "BOOK.XLS"
// matches ".xls".
bool endsWithLower(const std::string& path, std::string_view ending) {
    if (path.size() < ending.size())
        return false;
    std::string tail = path.substr(path.size() - ending.size());
    for (char& ch : tail) {
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    }
    return tail == ending;
}

}  // namespace

bool hasXlsxEnding(const std::string& path) {
    return endsWithLower(path, ".xlsx");
}

bool hasWorkbookEnding(const std::string& path) {
    return endsWithLower(path, ".xls") || hasXlsxEnding(path);
}

CExcel::CExcel(std::string path, std::string sheetName, Tell tell)
    : path_(std::move(path)), sheetName_(std::move(sheetName)), tell_(std::move(tell)) {}

CExcel::~CExcel() {
    close();
}

// error_ always keeps the last message, and show decides whether tell also hears of it.
void CExcel::fail(const std::string& text, bool show) {
    error_ = text;
    if (show && tell_)
        tell_(text);
}

int CExcel::open() {
    if (!hasWorkbookEnding(path_)) {
        fail("The file name does not end in \".xls\" or \".xlsx\".", false);
        return 0;
    }
    ReadFileResult file;
    try {
        // A bad_alloc while reading is reported like a file over the size limit.
        file = readWholeFile(path_, kMaxCompoundFileBytes);
    } catch (const std::bad_alloc&) {
        file.error = ReadFileError::TooLarge;
    }
    if (file.error) {
        fail(*file.error == ReadFileError::TooLarge ? "The workbook " + path_ + " is too large to open."
                                                    : "The workbook " + path_ + " cannot be opened.",
             true);
        return 0;
    }
    return hasXlsxEnding(path_) ? loadXlsx(file.bytes) : load(std::move(file.bytes));
}

int CExcel::loadXlsx(const std::vector<std::uint8_t>& fileBytes) {
    close();
    std::string error;
    xlsx_ = XlsxWorkbook::parse(fileBytes, error);
    if (!xlsx_) {
        fail(error, true);
        return 0;
    }
    const int data = xlsx_->findSheet(sheetName_);
    // A readable workbook lacking either sheet returns -1 rather than 0 and stays loaded, but
    // sheet_ is still -1, so getCell and setCell refuse it.
    const int second = xlsx_->findSheet("Sheet2");
    for (const auto& [index, name] :
         {std::pair{data, sheetName_}, std::pair{second, std::string("Sheet2")}}) {
        if (!xlsx_->isWorksheet(index)) {
            fail("The workbook has no worksheet \"" + name + "\".", true);
            return -1;
        }
    }
    return useSheet(data, xlsx_->usedArea(data));
}

// With a used area at rows 3..10 and columns 2..5, getCell(1, 0) reads row 4, column 2. An empty
// area leaves the origin at 0 and lastRow_ unset, so nothing reads until a cell is written.
int CExcel::useSheet(int data, const CellArea& area) {
    sheet_ = data;
    originRow_ = area.empty ? 0 : area.firstRow;
    originColumn_ = area.empty ? 0 : area.firstColumn;
    if (!area.empty)
        lastRow_ = area.lastRow;
    return 1;
}

int CExcel::openFrom(std::span<const std::uint8_t> fileBytes) {
    if (!hasWorkbookEnding(path_)) {
        fail("The file name does not end in \".xls\" or \".xlsx\".", false);
        return 0;
    }
    // The bytes are copied and always read as .xls, also under an .xlsx name.
    return load(std::vector<std::uint8_t>(fileBytes.begin(), fileBytes.end()));
}

int CExcel::load(std::vector<std::uint8_t> fileBytes) {
    close();
    std::string error;
    // The reader keeps to a budget; should memory still run out, the workbook
    // is refused like any other damaged one rather than ending the program.
    try {
        auto stream = readWorkbookStream(fileBytes, error);
        if (stream)
            book_ = Workbook::parse(*stream, error);
    } catch (const std::bad_alloc&) {
        book_.reset();
        error = "The workbook is damaged (it needs more memory than there is).";
    } catch (const std::length_error&) {
        book_.reset();
        error = "The workbook is damaged (it needs more memory than there is).";
    }
    if (!book_) {
        fail(error, true);
        return 0;
    }
    // The whole file is kept, because save replaces only the Workbook stream inside it.
    file_ = std::move(fileBytes);
    const int data = book_->findSheet(sheetName_);
    const int second = book_->findSheet("Sheet2");
    for (const auto& [index, name] :
         {std::pair{data, sheetName_}, std::pair{second, std::string("Sheet2")}}) {
        if (index < 0 || !book_->sheet(index).hasCells) {
            fail("The workbook has no worksheet \"" + name + "\".", true);
            return -1;
        }
    }
    return useSheet(data, book_->sheet(data).usedArea());
}

int CExcel::getCell(int r, int c, std::string& text) const {
    if ((!book_ && !xlsx_) || sheet_ < 0 || r < 0 || c < 0)
        return 0;
    // Widening to 64 bits keeps the sum from wrapping before the limits are tested.
    const std::uint64_t row = std::uint64_t(originRow_) + std::uint64_t(r);
    const std::uint64_t column = std::uint64_t(originColumn_) + std::uint64_t(c);
    // The result is 1 for any cell within bounds, and text is left untouched when the cell is
    // empty or absent.
    if (!lastRow_ || row > *lastRow_ || column >= (xlsx_ ? kXlsxMaxColumns : kMaxColumns))
        return 0;
    auto value = xlsx_ ? xlsx_->cellText(sheet_, std::uint32_t(row), std::uint32_t(column))
                       : book_->cellText(sheet_, std::uint32_t(row), std::uint32_t(column));
    if (value)
        text = std::move(*value);
    return 1;
}

int CExcel::setCell(int r, int c, const std::string& text) {
    if (xlsx_) {
        fail("An .xlsx workbook is opened for reading only; it is written from a template.", true);
        return 0;
    }
    if (!book_ || sheet_ < 0) {
        fail("The worksheet \"" + sheetName_ + "\" is not open.", true);
        return 0;
    }
    // std::max keeps a negative index from turning into a huge unsigned value before the r < 0
    // test rejects it.
    const std::uint64_t row = std::uint64_t(originRow_) + std::uint64_t(std::max(r, 0));
    const std::uint64_t column = std::uint64_t(originColumn_) + std::uint64_t(std::max(c, 0));
    if (r < 0 || c < 0 || row >= kMaxRows || column >= kMaxColumns ||
        !book_->setCellText(sheet_, std::uint32_t(row), std::uint32_t(column), text)) {
        fail("Cell (" + std::to_string(r) + ", " + std::to_string(c) +
                 ") lies outside the 65,536 rows and 256 columns a worksheet holds.",
             true);
        return 0;
    }
    // Growing lastRow_ lets getCell read rows written below the old used area.
    if (!lastRow_ || row > *lastRow_)
        lastRow_ = std::uint32_t(row);
    return 1;
}

int CExcel::save() {
    if (!book_) {
        fail("No workbook is open.", true);
        return 0;
    }
    std::string error;
    // Only a workbook read as .xls through openFrom under an .xlsx name reaches this branch, since
    // open loads .xlsx names into xlsx_ and never into book_.
    if (hasXlsxEnding(path_)) {
        if (!writeXlsxWorkbook(*book_, path_, error)) {
            fail(error, true);
            return 0;
        }
        return 1;
    }
    const Bytes stream = book_->serialize();
    // The rebuilt stream replaces the old one inside the original file's bytes, and only then is
    // the file on disk replaced.
    auto file = replaceWorkbookStream(file_, stream, error);
    if (!file) {
        fail(error, true);
        return 0;
    }
    if (!replaceFileAtomically(path_, *file)) {
        fail("The workbook " + path_ + " cannot be written.", true);
        return 0;
    }
    return 1;
}

void CExcel::close() {
    book_.reset();
    xlsx_.reset();
    file_.clear();
    sheet_ = -1;
    lastRow_.reset();
}

}  // namespace gloss::xls
