/*
 * Works out the smallest context window a chat turn needs and refuses connection changes the saved
 * window cannot hold. The need has a fixed part (instructions without persona, catalogue, answer
 * schema, guides, room for the turn's context) that varies only with the connection tools and is
 * cached, and a part for persona and answer reserve that is added on each call. The folder variant
 * and the check for changes go through the same calculation, so their figures agree.
 */
#include "mitarbeiter/anfrage/mindestfenster.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "app/anbindungen/ablage.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

// What every chat turn carries whatever the persona, for a set of connection tools.
std::uint64_t fester_anteil_berechnen(std::span<const Werkzeugdefinition> anbindungen) {
    // The most a chat is offered: a titled workflow plan lets the step tool in.
    const auto katalog = werkzeugangebot(
        werkzeugregister(), Angebotslage{.chat = true,
                                         .titelplaene = true,
                                         .proaktiv = true,
                                         .anbindungen = std::vector<Werkzeugdefinition>(
                                             anbindungen.begin(), anbindungen.end())});
    // Persona and context stay empty here because kel_mindestfenster adds the persona and
    // kZugkontextToken stands for the context. The estimate does not count the answer reserve,
    // which is added later too.
    Modellanfrage a{persona_prompt_bauen("", katalog), "{}", antwortschema_mit_followups(true),
                    kKleinsteAntwortreserve};
    std::uint64_t summe = modellanfrage_schaetzen(a);
    // The guide for personal communication always comes, then at most three others.
    std::vector<std::uint64_t> andere;
    for (const auto& s : skillkatalog()) {
        const auto t = token_schaetzen(json_kompakt(skill_datensatz(s, katalog)));
        if (s.id == "personal_communication")
            summe += t;
        else
            andere.push_back(t);
    }
    // Largest first, so that the sum covers the worst choice of three: of 400, 900, 100 and 700
    // tokens, 900, 700 and 400 are added.
    std::ranges::sort(andere, std::greater<>());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, andere.size()); ++i) summe += andere[i];
    return summe + kZugkontextToken;
}

// Fixed for the build without connections, so counted once; with connections the last set is
// kept, as settings and turns ask for the same set again and again.
std::uint64_t fester_anteil(std::span<const Werkzeugdefinition> anbindungen) {
    if (anbindungen.empty()) {
        static const std::uint64_t ohne = fester_anteil_berechnen({});
        return ohne;
    }
    // Names, descriptions and schemas all add to the size of the catalogue, so a change in any of
    // them must miss the cache.
    std::string schluessel;
    for (const auto& d : anbindungen)
        schluessel += d.name + '\n' + d.beschreibung + '\n' + d.schema.dump() + '\n';
    static std::mutex sperre;
    static std::string letzter;
    static std::uint64_t wert = 0;
    {
        std::scoped_lock l(sperre);
        if (schluessel == letzter) return wert;
    }
    // Counted outside the lock, so two threads may count the same set twice. Key and value are
    // then replaced together under it, so a reader never pairs one set with another's figure.
    const auto neu = fester_anteil_berechnen(anbindungen);
    std::scoped_lock l(sperre);
    letzter = std::move(schluessel);
    wert = neu;
    return neu;
}

}  // namespace

std::uint32_t kel_mindestfenster(std::string_view persoenlichkeit,
                                 std::span<const Werkzeugdefinition> anbindungen,
                                 std::uint32_t antwortreserve) {
    const std::uint64_t pflicht = fester_anteil(anbindungen) + 2 * token_schaetzen(persoenlichkeit);
    const std::uint64_t reserve = std::max(antwortreserve, kKleinsteAntwortreserve);
    // The request fills at most 85 % of the window, the answer reserve included.
    const std::uint64_t fenster = ((pflicht + reserve) * 100 + 84) / 85;
    // The upper bound also keeps the narrowing cast lossless.
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(fenster, 16'384, 1'048'576));
}

std::uint32_t kel_mindestfenster_im_ordner(std::string_view persoenlichkeit,
                                           const std::filesystem::path& datenordner,
                                           std::uint32_t antwortreserve) {
    if (datenordner.empty()) return kel_mindestfenster(persoenlichkeit, {}, antwortreserve);
    auto k = app::anbindungen_laden(datenordner);
    if (!k) return kel_mindestfenster(persoenlichkeit, {}, antwortreserve);
    return kel_mindestfenster(persoenlichkeit, anbindungsdefinitionen(*k), antwortreserve);
}

Ergebnis<void> anbindungen_passen_ins_fenster(const std::filesystem::path& datenordner,
                                              const app::Konfiguration& alt,
                                              const app::Konfiguration& neu) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto e = gespeicherte_einstellungen_laden(*db);
    if (!e) return std::unexpected(e.error());
    const auto reserve = e->kontext.antwortToken;
    const auto mindestens =
        kel_mindestfenster(e->persoenlichkeit, anbindungsdefinitionen(neu), reserve);
    // With a window of 32,000, going from a need of 40,000 to 38,000 passes and going to 41,000 is
    // refused. The old need is counted only when the window falls short of the new one.
    if (e->kontext.fensterToken >= mindestens ||
        mindestens <= kel_mindestfenster(e->persoenlichkeit, anbindungsdefinitionen(alt), reserve))
        return {};
    return kontext::ohne_art(
        "Mit dieser Anbindung braucht Kel mindestens " + mit_punkten(mindestens) +
        " Token Kontextfenster; eingestellt sind " + mit_punkten(e->kontext.fensterToken) +
        ". Bitte zuerst unter Einstellungen → Assistent → Kontext und Gedächtnis das Fenster "
        "vergrößern oder weniger Werkzeuge einschalten.");
}

}  // namespace kelvo::mitarbeiter
