#pragma once

// Workbooks into sheets of cell texts: saved values only, German dates,
// number and formula marks, within the row, column and cell limits.

#include <cstdint>
#include <string>
#include <vector>

#include "dokument/modell.hpp"
#include "dokument/paket.hpp"

namespace kelvo::dokument {

[[nodiscard]] Officeergebnis<Mappe> xlsx_to_text(std::vector<std::uint8_t> bytes,
                                                 const Paketgrenzen& grenzen);

// A serial of the 1900 date system as "TT.MM.JJJJ" with " hh:mm" for a fraction.
[[nodiscard]] std::string datumstext(double wert);

// Whether a number format code shows a date or a time.
[[nodiscard]] bool formatcode_ist_datum(std::string_view code);

}  // namespace kelvo::dokument
