// A web address named by the model or a redirect, a page's HTML or text, and a raw search hit.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "app/internet/oeffentlich.hpp"
#include "app/internet/webseite.hpp"
#include "platform/utf8.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)app::oeffentliche_url_pruefen(text);
    (void)app::ip_lesen(text);
    if (platform::utf8_gueltig(text)) {
        static const auto adresse = core::Url::lesen("https://seite.beispiel.de/").value();
        (void)app::webseite_quelle_bauen(adresse, "text/html", text);
        (void)app::webseite_quelle_bauen(adresse, "text/plain", text);
    }
    const auto treffer = nlohmann::json::parse(text, nullptr, false);
    if (!treffer.is_discarded()) {
        std::set<std::string> gesehen;
        (void)app::suchtreffer_bauen(gesehen, treffer);
    }
    return 0;
}
