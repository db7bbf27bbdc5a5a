#include "mitarbeiter/kontext/abschnitte.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

constexpr std::int64_t kGroesste = std::numeric_limits<std::int64_t>::max();

bool notiz_gueltig(const Notiz& n, const std::vector<std::int64_t>& ids) {
    static constexpr std::array<std::string_view, 4> kArten{"fakt", "offen", "widerspruch",
                                                            "entscheidung"};
    return std::ranges::find(kArten, n.art) != kArten.end() && !core::utf8::ist_leer(n.text) &&
           core::utf8::zeichen_zahl(n.text) <= 1000 && !n.belege.empty() &&
           std::ranges::all_of(
               n.belege, [&](std::int64_t b) { return std::ranges::find(ids, b) != ids.end(); });
}

}  // namespace

Ergebnis<void> als_json_umschreiben(std::vector<Verlaufsnachricht>& nachrichten,
                                    const std::function<Ergebnis<void>(json& nachrichten)>& regel) {
    json liste = json::array();
    for (const auto& n : nachrichten) liste.push_back(nachricht_als_json(n));
    if (auto r = regel(liste); !r) return r;
    if (!liste.is_array()) return {};
    const auto uebernehmen = [](const json& n, const char* name, std::string& ziel) {
        const auto it = n.is_object() ? n.find(name) : n.end();
        if (it != n.end() && it->is_string()) ziel = it->get_ref<const std::string&>();
    };
    for (std::size_t i = 0; i < nachrichten.size() && i < liste.size(); ++i) {
        uebernehmen(liste[i], "rolle", nachrichten[i].rolle);
        uebernehmen(liste[i], "text", nachrichten[i].text);
    }
    return {};
}

Ergebnis<std::vector<Verlaufsnachricht>> verlaufszeilen_laden(
    store::Verbindung& v, std::int64_t gespraech, std::optional<std::int64_t> bis,
    std::span<const Verlaufsregel> regeln) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto grenze = bereinigt_bis(v, gespraech);
    if (!grenze) return std::unexpected(grenze.error());
    auto verdichtet = verdichtet_bis(v, gespraech);
    if (!verdichtet) return std::unexpected(verdichtet.error());
    auto zeilen = verlaufsnachrichten_laden(v, gespraech, std::max(*grenze, *verdichtet),
                                            bis.value_or(kGroesste), bis);
    if (!zeilen) return std::unexpected(zeilen.error());
    for (const auto& regel : regeln)
        if (auto r = regel(*zeilen); !r) return std::unexpected(r.error());
    return zeilen;
}

Ergebnis<json> gespraechsverlauf_laden(store::Verbindung& v, std::int64_t gespraech,
                                       std::optional<std::int64_t> bis,
                                       std::span<const Verlaufsregel> regeln) {
    auto zeilen = verlaufszeilen_laden(v, gespraech, bis, regeln);
    if (!zeilen) return std::unexpected(zeilen.error());
    json::array_t liste;
    liste.reserve(zeilen->size());
    for (const auto& n : *zeilen) liste.push_back(nachricht_als_json(n));
    return json(std::move(liste));
}

json nachricht_als_json(const Verlaufsnachricht& n) {
    return {{"id", n.id}, {"rolle", n.rolle}, {"text", n.text}, {"zeit", n.zeit}};
}

void nachricht_schreiben(std::string& aus, const Verlaufsnachricht& n) {
    // The keys in the order a JSON object keeps them, written as they are: none needs an escape.
    core::json::detail::Writer w(aus);
    w.raw('{');
    if (!n.angehaengt.empty()) {
        // A list SQLite wrote: compact JSON already.
        w.raw("\"angehaengt\":");
        w.raw(n.angehaengt);
        w.raw(',');
    }
    w.raw("\"id\":");
    w.integer(n.id);
    w.raw(",\"rolle\":");
    w.string(n.rolle);
    w.raw(",\"text\":");
    w.string(n.text);
    w.raw(",\"zeit\":");
    w.integer(n.zeit);
    w.raw('}');
}

Ergebnis<void> abschnitt_speichern(store::Verbindung& v, std::int64_t gespraech,
                                   const json& nachrichten, const Verdichtung& verdichtung,
                                   const Verdichtungsstand& gelesen,
                                   std::span<const Verlaufsregel> regeln) {
    std::vector<std::int64_t> ids;
    if (nachrichten.is_array())
        for (const auto& n : nachrichten)
            if (auto id = ganzzahl_feld(n, "id")) ids.push_back(*id);
    if (ids.empty() || ids != verdichtung.behandelteNachrichten ||
        core::utf8::ist_leer(verdichtung.zusammenfassung) ||
        core::utf8::zeichen_zahl(verdichtung.zusammenfassung) > 4000 ||
        verdichtung.notizen.size() > 24)
        return kontext::ohne_art(std::string(kNichtAbgedeckt));
    for (const auto& n : verdichtung.notizen)
        if (!notiz_gueltig(n, ids)) return kontext::ohne_art(std::string(kOhneOriginalbeleg));

    // Immediate: everything below is read again before the section is written, and a commit
    // of the chat in between must wait, not fail this transaction.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto stand = verdichtet_bis(v, gespraech);
    if (!stand) return std::unexpected(stand.error());
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    if (*stand != gelesen.stand || *revision != gelesen.revision)
        return kontext::ohne_art(std::string(kVerdichtungVeraltet));
    const auto von = ids.front();
    const auto bis = ids.back();
    auto verlauf = gespraechsverlauf_laden(v, gespraech, bis, regeln);
    if (!verlauf) return std::unexpected(verlauf.error());
    if (*verlauf != nachrichten) return kontext::ohne_art(std::string(kVerlaufGeaendert));
    auto offen = offene_chat_grenze(v, gespraech);
    if (!offen) return std::unexpected(offen.error());
    if (bis >= *offen) return kontext::ohne_art(std::string(kVerlaufGeaendert));

    const auto quelle_hash = core::sha256_hex(core::json::dump(nachrichten));
    const auto inhalt = core::json::to_json(verdichtung);
    auto abschnitt = abschnitt_eintragen(v, gespraech, von, bis, inhalt, quelle_hash,
                                         gelesen.modell, gelesen.zeit);
    if (!abschnitt) return std::unexpected(abschnitt.error());
    auto aussagen = erinnerungen_des_themas(v, gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());
    json belegt = json::array();
    for (auto& a : *aussagen)
        if (auto beleg = ganzzahl_feld(a, "beleg");
            beleg && std::ranges::find(ids, *beleg) != ids.end())
            belegt.push_back(std::move(a));
    if (auto r = bezuege_erfassen(v, gespraech, "abschnitt", *abschnitt, belegt); !r) return r;
    const auto notiz = verdichtung.zusammenfassung + "\n\nVerdichteter Abschnitt: Nachrichten " +
                       std::to_string(von) + "\u2013" + std::to_string(bis) +
                       ". Originale bleiben im Themenarchiv; spätere Runden bleiben im "
                       "Arbeitskontext.";
    if (auto r = zusammenfassung_eintragen(v, gespraech, notiz, gelesen.zeit); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Ergebnis<void> abschnitt_sperren(store::Verbindung& v, std::int64_t id, bool gesperrt) {
    auto entfernt = gedaechtnis_entfernt_pruefen(v, "abschnitt", id);
    if (!entfernt) return std::unexpected(entfernt.error());
    if (*entfernt) return kontext::ohne_art(std::string(kAbschnittBereinigt));
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto r = abschnitt_sperre_setzen(v, id, gesperrt);
    if (!r) return std::unexpected(r.error());
    if (*r == 0) return kontext::ohne_art(std::string(kAbschnittFehlt));
    auto gespraech = abschnitt_gespraech(v, id);
    if (!gespraech) return std::unexpected(gespraech.error());
    if (auto m = gedaechtnis_geaendert_melden(v, *gespraech); !m) return m;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Ergebnis<std::int64_t> objekt_speichern(store::Verbindung& v, std::int64_t gespraech,
                                        std::int64_t arbeit, std::int64_t position,
                                        const json& wert) {
    const auto inhalt = core::json::dump(wert);
    const auto hash = core::sha256_hex(inhalt);
    return objekt_eintragen(v, gespraech, arbeit, position, inhalt, hash);
}

}  // namespace kelvo::kontext
