// What a hostile Kel-Server might send for the overview and a fetched conversation, and memory
// entries of any shape: the pages stay within their sizes, titles are never empty and never over
// 200 bytes, and every memory entry looked at is accepted or counted under one reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"
#include "mitarbeiter/kel_server/servergespraeche.hpp"
#include "mitarbeiter/kel_server/wissen.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto titel = mitarbeiter::kel_gespraechstitel(text);
    if (titel.empty() || titel.size() > 200) std::abort();
    (void)mitarbeiter::kel_zeitpunkt_ms(std::string(text));
    (void)mitarbeiter::zugangsdaten_muster_trifft(text);
    if (auto fragen = core::json::from_json<auth::Page<auth::MailQuestion>>(text)) {
        const auto seite = mitarbeiter::serverliste_seite_json(fragen->items);
        if (seite["items"].size() > 3) std::abort();
        (void)seite.dump();
    }
    if (auto laeufe = core::json::from_json<auth::Page<auth::RunSummary>>(text)) {
        const auto seite =
            mitarbeiter::serververlauf_seite_json(laeufe->items, {}, {}, {}, {}, 0, 1);
        if (seite["items"].size() > 8) std::abort();
        for (const auto& g : seite["items"])
            if (g["title"].get<std::string>().empty()) std::abort();
    }
    if (auto detail = core::json::from_json<auth::ConversationDetail>(text))
        for (const auto& r : detail->runs) (void)mitarbeiter::kel_zeitpunkt_ms(r.created_at);
    if (auto eintraege = core::json::parse(text)) {
        if (auto a = mitarbeiter::kel_wissenspakete_bilden(*eintraege, "kelvo:u:kreis:1", 1)) {
            std::uint64_t summe = a->accepted;
            for (const auto& [grund, n] : a->uebersprungen) summe += n;
            if (summe != a->input) std::abort();
        }
    }
    return 0;
}
