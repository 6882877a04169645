// SheetReader: the cells of a workbook's first sheet, read as data. An .xlsx (a zip of
// XML) is read with libzip and libxml2, an .xls with FreeXL; which one is decided by the
// file's first bytes, not its name. Only values are read: a formula gives its cached
// value; macros, external links and embedded objects are never run or followed.
//
// Bounded: a part of the zip larger than maxPartBytes unpacked (however the archive
// declares it), a file larger than that, cells whose texts add up to more than
// maxTextBytes (one long shared string used by many cells counts once per cell), or a
// used cell beyond maxRow stops the read with an error, so a zip bomb or a sheet of a
// million rows costs no more than the bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellion::sheets {

struct Cell {
    uint32_t row = 0;     // from 1
    uint32_t column = 0;  // from 1
    std::string text;     // as displayed, for the values the upload reads (codes and texts)
};

class SheetError : public std::runtime_error {
public:
    enum Kind { Unreadable, TooLarge, TooManyRows };
    SheetError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct Limits {
    uint64_t maxPartBytes = 64ull << 20;
    uint64_t maxTextBytes = 64ull << 20;
    uint32_t maxRow = 32767;
};

// The first sheet's non-empty cells, in no particular order.
std::vector<Cell> readFirstSheet(const std::filesystem::path& file, const Limits& limits = {});

}  // namespace pellion::sheets
