#include "standards/dav/kennung.hpp"

namespace kelvo::dav {

core::BackendResult<Kennung> dav_kennung_lesen(std::string_view text) {
    const auto fehler = [] {
        return std::unexpected(core::BackendError::other("Ungültige Objektkennung."));
    };
    const auto bytes = core::base64url_dekodieren(text);
    if (!bytes) return fehler();
    auto kennung = core::json::from_json<Kennung>(*bytes);
    if (!kennung) return fehler();
    // A rid is written back into the entry as a line: only a RECURRENCE-ID may come back.
    if (kennung->rid && kennung->rid->name != "RECURRENCE-ID") return fehler();
    return std::move(*kennung);
}

}  // namespace kelvo::dav
