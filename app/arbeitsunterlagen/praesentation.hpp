#pragma once

// Editable presentations the co-worker writes: the outline as the model hands it over, its
// limits, and the PresentationML package of one fixed layout per slide with a notes page each.
// Pure functions; equal input gives equal bytes.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/arbeitsunterlagen/unterlage.hpp"
#include "core/json.hpp"

namespace kelvo::app {

struct SlideSpec {
    std::string title;
    std::vector<std::string> body;
    std::string notes;  // empty when none were given; null is refused
    friend bool operator==(const SlideSpec&, const SlideSpec&) = default;
    static constexpr auto json_fields() {
        using T = SlideSpec;
        return core::json::record("SlideSpec", core::json::field("title", &T::title),
                                  core::json::field("body", &T::body),
                                  core::json::field("notes", &T::notes, core::json::defaulted))
            .deny_unknown_keys();
    }
};

struct PresentationSpec {
    std::string title;
    std::vector<SlideSpec> slides;
    friend bool operator==(const PresentationSpec&, const PresentationSpec&) = default;
    static constexpr auto json_fields() {
        using T = PresentationSpec;
        return core::json::record("PresentationSpec", core::json::field("title", &T::title),
                                  core::json::field("slides", &T::slides))
            .deny_unknown_keys();
    }
};

inline constexpr std::string_view kPraesentationGrenzen =
    "Präsentationen brauchen einen Titel und 1–50 Folien.";
inline constexpr std::string_view kPraesentationZuGross =
    "Die Präsentationsinhalte überschreiten 2 MiB.";

[[nodiscard]] Unterlagenergebnis<PresentationSpec> praesentation_lesen(const nlohmann::json& wert);

// Nothing or the message of the first rule the outline breaks.
[[nodiscard]] Unterlagenergebnis<void> praesentation_pruefen(const PresentationSpec& p);

// The whole .pptx file; it validates first.
[[nodiscard]] Unterlagenergebnis<std::string> pptx_writer(const PresentationSpec& p);

// The package entries in archive order (validated outline).
[[nodiscard]] Eintragsliste pptx_eintraege(const PresentationSpec& p);

}  // namespace kelvo::app
