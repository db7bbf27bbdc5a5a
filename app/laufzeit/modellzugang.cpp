/*
 * Manages the model access of the running program: it swaps and hands out the shared connection,
 * books token use and installs the embedding model. Token rows pass through nachtrag_schreiben,
 * which joins them with rows kept earlier and keeps them again when the database is busy.
 * modelleinstellungen_anwenden runs from the stored setting and the key to the connection and then
 * to the embedding model, whose failure becomes a hint and does not cost the connection.
 */
#include "app/laufzeit/modellzugang.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "search/suchindex.hpp"

namespace kelvo::app {

void ki_verbindung_setzen(Kernzustand& kern, std::shared_ptr<const KiVerbindung> verbindung) {
    // Callers that fetched the former connection share its ownership, so it lives on until they
    // let go of it.
    kern.modell = std::move(verbindung);
}

std::expected<std::shared_ptr<const KiVerbindung>, std::string> ki_verbindung_holen(
    Betrieb& state) {
    // No slot is a success with a null connection, so callers must test the pointer as well as the
    // error.
    if (!state.modell) return nullptr;
    auto platz = state.modell->sperren();
    if (!platz) return std::unexpected(std::string(kModellplatzVergiftet));
    // The pointer is copied while the lock is held; the caller then uses the connection without
    // blocking a swap.
    return **platz;
}

namespace {

// Bounds the kept rows while a writer holds tarvex.db for very long; the
// oldest go first.
constexpr std::size_t kNachtragGrenze = 10'000;

// Takes the kept rows out under their lock, writes without holding it and puts them back only if
// the database was busy. Other failures are reported on stderr and the rows are dropped.
// `b.verbrauch_nachtrag` must be set, and `b.leser` too once there are rows to write.
void nachtrag_schreiben(Betrieb& b, std::vector<store::LlmVerbrauch> zeilen, bool warten) {
    auto& nachtrag = *b.verbrauch_nachtrag;
    {
        std::lock_guard l(nachtrag.m);
        // Kept rows are older and go in front: kept 1, 2 and new 3 become 1, 2, 3.
        zeilen.insert(zeilen.begin(), std::make_move_iterator(nachtrag.zeilen.begin()),
                      std::make_move_iterator(nachtrag.zeilen.end()));
        // The moved-from elements must go, or the next call would book them a second time.
        nachtrag.zeilen.clear();
    }
    if (zeilen.empty()) return;
    const auto melden = [](const std::string& text) {
        std::fprintf(stderr, "Tokenverbrauch konnte nicht gespeichert werden: %s\n", text.c_str());
    };
    // Without waiting the reader is only tried: its holder may itself wait for a sync pass's
    // transaction (a background assessment storing its result), and the rows can wait here.
    bool behalten = false;
    if (warten) {
        auto s = sperren_gemessen(*b.leser, kWartenLeser);
        if (!s) return melden(s.error());
        auto r = store::store_record_llm_verbrauch_alle(**s, zeilen);
        // With `warten` no path sets `behalten`, so rows that fail here are not kept for another
        // attempt.
        if (!r) return melden(AppError::store(r.error()).text());
    } else if (auto versuch = b.leser->versuchen(); !versuch) {
        behalten = true;
    } else if (!*versuch) {
        return melden(std::string(kKernUnklar));
    } else {
        auto r = store::store_record_llm_verbrauch_ohne_warten(***versuch, zeilen);
        if (!r && !r.error().belegt()) return melden(AppError::store(r.error()).text());
        behalten = !r;
    }
    if (!behalten) return;
    std::lock_guard l(nachtrag.m);
    // Another thread may have kept rows during the write attempt. They go behind these, which were
    // taken out earlier.
    zeilen.insert(zeilen.end(), std::make_move_iterator(nachtrag.zeilen.begin()),
                  std::make_move_iterator(nachtrag.zeilen.end()));
    // With 10'003 rows the first three, the oldest, are erased.
    if (zeilen.size() > kNachtragGrenze)
        zeilen.erase(zeilen.begin(), zeilen.end() - static_cast<std::ptrdiff_t>(kNachtragGrenze));
    nachtrag.zeilen = std::move(zeilen);
}

}  // namespace

void verbrauch_buchen(Betrieb& b, std::string_view konto, std::string_view anlass,
                      std::string_view modell, std::uint32_t eingabe_token,
                      std::uint32_t ausgabe_token) {
    if ((eingabe_token == 0 && ausgabe_token == 0) || !b.leser) return;
    verbrauch_ohne_warten_buchen(
        b, store::LlmVerbrauch{.konto = std::string(konto),
                               .anlass = std::string(anlass),
                               .modell = std::string(modell),
                               .eingabe_token = eingabe_token,
                               .ausgabe_token = ausgabe_token,
                               .wann_ms = std::max<std::int64_t>(core::jetzt_ms(), 0),
                               .conversation_id = std::nullopt});
}

void verbrauch_ohne_warten_buchen(Betrieb& b, store::LlmVerbrauch zeile) {
    std::vector<store::LlmVerbrauch> zeilen;
    zeilen.push_back(std::move(zeile));
    nachtrag_schreiben(b, std::move(zeilen), false);
}

void verbrauch_nachtragen(Betrieb& b) { nachtrag_schreiben(b, {}, false); }

// Unlike verbrauch_nachtragen this waits for the reader, so the caller must not be holding it.
void verbrauch_zuletzt_nachtragen(Betrieb& b) { nachtrag_schreiben(b, {}, true); }

// Returns how many vectors a change of width made void, or 0 when there was none. The new embedder
// is installed only after the index and both meta keys were set, so an error before that leaves
// the former one in place.
AppResult<std::uint64_t> einbettung_setzen(Kernzustand& kern,
                                           std::optional<agent::Einbetter> client,
                                           std::uint64_t breite) {
    auto& api = kern.api;
    if (!client) {
        // Only the embedder goes; the index, its width and the stored meta keys stay as they are.
        api.einbettung.reset();
        return 0;
    }
    // Counted only when the width changes: the count waits for the vector files, which
    // the start reads after its first answer.
    const std::uint64_t vorher = breite != 0 && breite != search::suchindex_vektorbreite(api.index)
                                     ? search::suchindex_vektoranzahl(api.index)
                                     : 0;
    auto ersetzt = search::suchindex_vektorbreite_setzen(api.index, breite);
    if (!ersetzt) return std::unexpected(AppError::search(std::move(ersetzt.error())));
    auto& speicher = api.haupt.speicher;
    if (auto r = store::store_set_meta(speicher, "llm_einbett_breite", std::to_string(breite)); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    if (auto r = store::store_set_meta(speicher, "llm_einbett_modell", client->modell); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    // `client` is moved from here, so its model name has to be stored before.
    api.einbettung = std::make_shared<agent::EinbettPlatz>(
        std::move(*client), search::suchindex_vektorbreite(api.index));
    // Without a replacement the kept rows still fit, so the queues below are left alone.
    if (!*ersetzt) return 0;
    // The rows kept for vectors of the old width are embedded again from the queue's head.
    api.haupt.einbettrest = {};
    for (auto& [id, zugang] : api.geteilte_postfaecher) zugang.einbettrest = {};
    api.vektoren_ungesichert_seit.reset();
    api.einbettung_nachholen = true;
    return vorher;
}

std::shared_ptr<const KiVerbindung> modelleinstellungen_anwenden(
    Kernzustand& kern, std::shared_ptr<platform::Schluesselbund> anmeldespeicher,
    const std::filesystem::path& datenordner, Hinweisfach& hinweis) {
    const auto einstellung = gespeicherte_modelleinstellung_lesen(datenordner);
    // Without a stored address neither the connection nor the embedder in `kern` is touched.
    if (!einstellung) return nullptr;

    // A failed read and a missing or empty entry all mean: no key.
    const auto schluessel = modellschluessel_lesen(modell_ablage(std::move(anmeldespeicher)));

    auto verbindung = ki_verbindung_bauen(*einstellung, schluessel);
    ki_verbindung_setzen(kern, verbindung);

    auto einbett_modell = store::store_get_meta(kern.api.haupt.speicher, "llm_einbett_modell");
    if (einbett_modell && *einbett_modell && !core::utf8::ist_leer(**einbett_modell)) {
        // The embedder uses the same address and key as the connection.
        auto client = agent::einbetter_neu(einstellung->url, std::move(**einbett_modell),
                                           schluessel, agent::einbett_zeitlimit);
        // Passing the index's present width means no change of width, so einbettung_setzen skips
        // the count.
        const auto breite = search::suchindex_vektorbreite(kern.api.index);
        if (auto r = einbettung_setzen(kern, std::move(client), breite); !r)
            hinweis_setzen(hinweis,
                           fmt::format("Das Einbettungsmodell liess sich nicht einsetzen: {}",
                                       r.error().text()));
    }
    return verbindung;
}

}  // namespace kelvo::app
