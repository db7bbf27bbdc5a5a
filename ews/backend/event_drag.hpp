#pragma once

// The calls the planning view and the event tools of plugin pages make
// beside the provider trait: names from the directory, an event with its
// planning-move marker, a calendar's rights, and the readers of their answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/backend.hpp"
#include "ews/backend.hpp"
#include "ews/xml.hpp"

namespace kelvo::ews {

// The marker's property set, the program's own: the same wherever it is written or asked for.
inline constexpr std::string_view kPlanungsmarkeSatz = "6f1e2c7a-3b4d-4c8e-9a52-7d0b1e4f3a96";
inline constexpr std::string_view kPlanungsmarke = "RaveloPlanningMove";

// The one SOAP exchange of the planning calls; it behaves exactly like `ews_aufruf`.
[[nodiscard]] core::BackendResult<XmlElement> planung_ews_aufruf(const EwsAdapter& a,
                                                                 std::string_view label,
                                                                 std::string_view body);

[[nodiscard]] core::BackendResult<std::optional<std::string>> ews_namen_aufloesen(
    const EwsAdapter& a, std::string_view adresse);
[[nodiscard]] core::BackendResult<std::optional<XmlElement>> planung_termin_mit_marke_holen(
    const EwsAdapter& a, std::string_view item_id);
[[nodiscard]] core::BackendResult<XmlElement> planung_kalender_pruefen(const EwsAdapter& a,
                                                                       std::string_view postfach);
[[nodiscard]] core::BackendResult<const XmlElement*> planung_antwort_termin_lesen(
    const XmlElement& antwort, std::string_view nachrichtname);

struct Terminzeitraum {
    std::int64_t start_ms = 0;
    std::int64_t ende_ms = 0;
    friend bool operator==(const Terminzeitraum&, const Terminzeitraum&) = default;
};
[[nodiscard]] core::BackendResult<Terminzeitraum> ews_termin_zeitraum_lesen(const XmlElement& item);

struct ItemKennung {
    std::string_view id;
    std::string_view change_key;
};
[[nodiscard]] core::BackendResult<ItemKennung> ews_item_id_lesen(const XmlElement& item);

[[nodiscard]] std::optional<std::string_view> planung_marke_lesen(const XmlElement& item);

// The item as an event of the calendar the adapter reaches (the event model of the calendar).
[[nodiscard]] inline std::optional<core::CalendarEvent> ews_termin_aus_element(
    const EwsAdapter& a, const XmlElement& item) {
    return ews_termin_lesen(item, a);
}

// "<t:name>value</t:name>" with the value escaped; the name is a fixed EWS name.
[[nodiscard]] std::string ews_t_element(std::string_view name, std::string_view wert);

}  // namespace kelvo::ews
