/*
 * Switches the search's model embeddings on or off. Switching on has three stages: the address and
 * key are read under the core lock, the test request runs without it, and the embedder is
 * installed under a second lock. An error in the first two stages returns before anything is
 * installed. A blank name goes to abschalten, which needs neither address nor key.
 */
#include "app/modell/einbettmodell.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "app/modell/modellwahl.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

std::expected<agent::EinbettModellAntwort, std::string> abschalten(Betrieb& b) {
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    // No embedder and width 0 is the switched-off state; the stored name is blanked only once the
    // core has accepted it.
    if (auto r = einbettung_setzen(**kern, std::nullopt, 0); !r)
        return std::unexpected(r.error().text());
    if (auto r = store::store_set_meta((*kern)->api.haupt.speicher, "llm_einbett_modell", ""); !r)
        return std::unexpected(AppError::store(std::move(r.error())).text());
    return agent::EinbettModellAntwort{};
}

// The width of the test answer's vector; the reader refuses an answer
// without one and an empty one.
std::expected<std::size_t, agent::ModellFehler> breite_erfragen(const agent::Einbetter& e) {
    // One text is enough, as only the length of the returned vector counts: 768 numbers mean width
    // 768.
    const std::string test[] = {"Test"};
    auto antwort = agent::einbetten(e, test);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return antwort->vektoren.front().size();
}

}  // namespace

std::expected<agent::EinbettModellAntwort, std::string> einbett_modell_setzen(
    Betrieb& b, const auth::Anmeldeablage& ablage, std::string_view modell) {
    const std::string name(core::utf8::trimmen(modell));
    // Decided before the endpoint is looked up, so switching off also works when none is set up.
    if (name.empty()) return abschalten(b);

    // Declared outside the block so that they outlive the lock guard and the loaded setting.
    std::string url;
    std::optional<std::string> schluessel;
    {
        // Tries once and does not wait. An empty result means that the core is held elsewhere; a
        // result whose inner value is missing means that it is poisoned. The two get different
        // texts.
        auto versuch = b.kern->versuchen();
        if (!versuch) return std::unexpected(std::string(kModellAbgleichLaeuft));
        if (!*versuch) return std::unexpected(std::string(kKernUnklar));
        auto e = modell_einstellung_laden((**versuch)->api.haupt.speicher);
        if (!e) return std::unexpected(AppError::store(std::move(e.error())).text());
        if (core::utf8::ist_leer(e->url))
            return std::unexpected(std::string(
                "Richte zuerst den Endpunkt beim Textmodell ein — das Einbettungsmodell spricht "
                "denselben."));
        url = std::string(core::utf8::trimmen(e->url));
        schluessel = modellschluessel_lesen(ablage);
    }

    // The test request runs with no lock held.
    auto breite =
        breite_erfragen(agent::einbetter_neu(url, name, schluessel, agent::einbett_zeitlimit));
    if (!breite)
        return std::unexpected(
            fmt::format("Der Endpunkt nimmt „{}“ nicht als Einbettungsmodell: {}", name,
                        agent::einbettfehler_text(breite.error())));

    // The first lock was given up for the request, so the core is locked anew, this time waiting
    // for it. The address, name and key are the ones just tested; the setting is not read a second
    // time.
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto verworfen = einbettung_setzen(
        **kern, agent::einbetter_neu(url, name, schluessel, agent::einbett_zeitlimit), *breite);
    if (!verworfen) return std::unexpected(verworfen.error().text());
    // Width first, then the number of vectors dropped: going from 768 to 1024 with 5000 vectors in
    // the index answers {1024, 5000}.
    return agent::EinbettModellAntwort{*breite, *verworfen};
}

}  // namespace kelvo::app
