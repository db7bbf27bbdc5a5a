#pragma once

// The plain text of a read document or workbook, for readers that want words rather than the
// viewer's layout (the co-worker's file reading and search): one line per paragraph, headings,
// list items and quotes marked as in Markdown; table and sheet rows with their cells split by
// tabs. Marks of runs (bold, italic, …) are dropped.

#include <string>

#include "dokument/modell.hpp"

namespace kelvo::dokument {

[[nodiscard]] std::string dokument_als_text(const Dokument& d);

// Each sheet under a "# <name>" line, sheets apart by one empty line; empty cells at a row's
// end are left out.
[[nodiscard]] std::string mappe_als_text(const Mappe& m);

}  // namespace kelvo::dokument
