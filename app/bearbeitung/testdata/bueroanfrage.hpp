#pragma once

// Test helper: the classifier the shell hands the office hand-over, for the two tools whose
// requests take an upload.

#include <string_view>

#include "app/bearbeitung/buero.hpp"

namespace kelvo::app::test {

inline Bueroupload bueroanfrage(std::string_view werkzeug) {
    if (werkzeug == "office.save_document") return Bueroupload::Speichern;
    if (werkzeug == "office.export_document") return Bueroupload::Export;
    return Bueroupload::Keiner;
}

}  // namespace kelvo::app::test
