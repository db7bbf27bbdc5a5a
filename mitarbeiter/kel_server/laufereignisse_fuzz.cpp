// A run's events as a hostile Kel-Server might send them, worked into the run and mirrored to a
// subscribed page: whatever the events carry, the live state's text stays the run's answer and
// the page's pieces add up to it. The same bytes are read as a run record and as stored context.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kel_server/anlagen.hpp"
#include "mitarbeiter/kel_server/laeufe.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "platform/fenster/fenster_kanal.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string seite;
    auto kanal = std::make_shared<platform::Kanal>([&](std::string rahmen) {
        const auto m = nlohmann::json::parse(rahmen)["message"];
        if (m["type"] == "reset") seite = m["text"].get<std::string>();
        if (m["type"] == "text") seite += m["text"].get<std::string>();
        if (m["type"] == "gone") seite.clear();
        return true;
    });
    const auto nummer = mitarbeiter::kel_live_abonnieren("main", 1, kanal);
    mitarbeiter::KelServerLauf lauf;
    lauf.id = 1;
    lauf.gespraech = 1;
    mitarbeiter::kel_live_lauf_spiegeln(lauf);
    auth::KelEreignisPuffer puffer;
    const std::size_t stueck = size == 0 ? 1 : 1 + static_cast<unsigned char>(text[0]) % 64;
    for (std::size_t i = 0; i < text.size(); i += stueck) {
        auto ereignisse = auth::kel_ereignisse_lesen(puffer, text.substr(i, stueck));
        if (!ereignisse) break;
        for (const auto& e : *ereignisse) {
            (void)mitarbeiter::kel_lauf_ereignis_einarbeiten(lauf, e);
            mitarbeiter::kel_live_lauf_spiegeln(lauf);
            if (seite != lauf.answer) std::abort();
        }
    }
    mitarbeiter::kel_live_eintrag_aktualisieren(1);
    mitarbeiter::kel_live_abbestellen(nummer);
    (void)core::json::from_json<auth::Run>(text);
    (void)mitarbeiter::kel_anlagen_lesen(text);
    return 0;
}
