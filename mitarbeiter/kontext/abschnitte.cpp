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
using store::StoreError;
using store::Zeile;

constexpr std::int64_t kGroesste = std::numeric_limits<std::int64_t>::max();

template <class... T>
Ergebnis<std::int64_t> zahl(store::Verbindung& v, std::string_view sql, const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(werte...);
    auto r = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!r) return std::unexpected(r.error().text());
    if (!*r) return std::unexpected(std::string(kKeineZeile));
    return **r;
}

std::expected<json, StoreError> nachricht_lesen(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto rolle = z.text(1);
    if (!rolle) return std::unexpected(rolle.error());
    auto text = z.text(2);
    if (!text) return std::unexpected(text.error());
    auto zeit = z.i64(3);
    if (!zeit) return std::unexpected(zeit.error());
    return json{
        {"id", *id}, {"rolle", std::move(*rolle)}, {"text", std::move(*text)}, {"zeit", *zeit}};
}

bool notiz_gueltig(const Notiz& n, const std::vector<std::int64_t>& ids) {
    static constexpr std::array<std::string_view, 4> kArten{"fakt", "offen", "widerspruch",
                                                            "entscheidung"};
    return std::ranges::find(kArten, n.art) != kArten.end() && !core::utf8::ist_leer(n.text) &&
           core::utf8::zeichen_zahl(n.text) <= 1000 && !n.belege.empty() &&
           std::ranges::all_of(
               n.belege, [&](std::int64_t b) { return std::ranges::find(ids, b) != ids.end(); });
}

}  // namespace

Ergebnis<std::int64_t> verdichtet_bis(store::Verbindung& v, std::int64_t gespraech) {
    return zahl(v, "SELECT coalesce(max(bis),0) FROM gedaechtnis_abschnitte WHERE gespraech=?",
                gespraech);
}

Ergebnis<std::int64_t> offene_chat_grenze(store::Verbindung& v, std::int64_t gespraech) {
    return zahl(v,
                "SELECT coalesce(min(coalesce(json_extract(inhalt,'$.nachricht'),0)),"
                "9223372036854775807) FROM arbeit WHERE gespraech=? AND art='chat' AND status IN "
                "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget','pausiert')",
                gespraech);
}

Ergebnis<json> gespraechsverlauf_laden(store::Verbindung& v, std::int64_t gespraech,
                                       std::optional<std::int64_t> bis,
                                       std::span<const Verlaufsregel> regeln) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto grenze =
        zahl(v, "SELECT coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=?),0)",
             gespraech);
    if (!grenze) return std::unexpected(grenze.error());
    auto verdichtet = verdichtet_bis(v, gespraech);
    if (!verdichtet) return std::unexpected(verdichtet.error());
    auto a = v.vorbereiten(
        "SELECT id,rolle,text,zeit FROM nachrichten WHERE gespraech=? AND id>? AND (id<=? OR "
        "arbeit>0 AND arbeit<coalesce((SELECT id FROM arbeit WHERE gespraech=? AND "
        "json_extract(inhalt,'$.nachricht')=? AND art='chat' LIMIT 1),0)) AND rolle IN "
        "('nutzer','assistent','briefing','wiedervorlagen','thema') ORDER BY id");
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech, std::max(*grenze, *verdichtet), bis.value_or(kGroesste), gespraech, bis);
    auto zeilen = a->alle(nachricht_lesen);
    if (!zeilen) return std::unexpected(zeilen.error().text());
    json liste = als_array(std::move(*zeilen));
    for (const auto& regel : regeln)
        if (auto r = regel(liste); !r) return std::unexpected(r.error());
    return liste;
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
        return std::unexpected(std::string(kNichtAbgedeckt));
    for (const auto& n : verdichtung.notizen)
        if (!notiz_gueltig(n, ids)) return std::unexpected(std::string(kOhneOriginalbeleg));

    // Immediate: everything below is read again before the section is written, and a commit
    // of the chat in between must wait, not fail this transaction.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto stand = verdichtet_bis(v, gespraech);
    if (!stand) return std::unexpected(stand.error());
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    if (*stand != gelesen.stand || *revision != gelesen.revision)
        return std::unexpected(std::string(kVerdichtungVeraltet));
    const auto von = ids.front();
    const auto bis = ids.back();
    auto verlauf = gespraechsverlauf_laden(v, gespraech, bis, regeln);
    if (!verlauf) return std::unexpected(verlauf.error());
    if (*verlauf != nachrichten) return std::unexpected(std::string(kVerlaufGeaendert));
    auto offen = offene_chat_grenze(v, gespraech);
    if (!offen) return std::unexpected(offen.error());
    if (bis >= *offen) return std::unexpected(std::string(kVerlaufGeaendert));

    const auto quelle_hash = core::sha256_hex(core::json::dump(nachrichten));
    const auto inhalt = core::json::to_json(verdichtung);
    if (auto r = v.ausfuehren(
            "INSERT INTO gedaechtnis_abschnitte(gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
            "VALUES(?,?,?,?,?,?,?)",
            gespraech, von, bis, inhalt, quelle_hash, gelesen.modell, gelesen.zeit);
        !r)
        return std::unexpected(r.error().text());
    const auto abschnitt = v.letzte_rowid();
    auto aussagen = erinnerungen_des_themas(v, gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());
    json belegt = json::array();
    for (auto& a : *aussagen)
        if (auto beleg = ganzzahl_feld(a, "beleg");
            beleg && std::ranges::find(ids, *beleg) != ids.end())
            belegt.push_back(std::move(a));
    if (auto r = bezuege_erfassen(v, gespraech, "abschnitt", abschnitt, belegt); !r) return r;
    const auto notiz = verdichtung.zusammenfassung + "\n\nVerdichteter Abschnitt: Nachrichten " +
                       std::to_string(von) + "\u2013" + std::to_string(bis) +
                       ". Originale bleiben im Themenarchiv; spätere Runden bleiben im "
                       "Arbeitskontext.";
    if (auto r = v.ausfuehren(
            "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES ('zusammenfassung',?,?,?)",
            notiz, gelesen.zeit, gespraech);
        !r)
        return std::unexpected(r.error().text());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<std::int64_t> abschnitt_gespraech(store::Verbindung& v, std::int64_t id) {
    return zahl(v, "SELECT gespraech FROM gedaechtnis_abschnitte WHERE id=?", id);
}

Ergebnis<void> abschnitt_sperren(store::Verbindung& v, std::int64_t id, bool gesperrt) {
    auto entfernt = gedaechtnis_entfernt_pruefen(v, "abschnitt", id);
    if (!entfernt) return std::unexpected(entfernt.error());
    if (*entfernt) return std::unexpected(std::string(kAbschnittBereinigt));
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto r = v.ausfuehren("UPDATE gedaechtnis_abschnitte SET gesperrt=? WHERE id=?", gesperrt, id);
    if (!r) return std::unexpected(r.error().text());
    if (*r == 0) return std::unexpected(std::string(kAbschnittFehlt));
    auto gespraech = abschnitt_gespraech(v, id);
    if (!gespraech) return std::unexpected(gespraech.error());
    if (auto m = gedaechtnis_geaendert_melden(v, *gespraech); !m) return m;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<std::int64_t> objekt_speichern(store::Verbindung& v, std::int64_t gespraech,
                                        std::int64_t arbeit, std::int64_t position,
                                        const json& wert) {
    const auto inhalt = core::json::dump(wert);
    const auto hash = core::sha256_hex(inhalt);
    if (auto r = v.ausfuehren(
            "INSERT OR IGNORE INTO gedaechtnis_objekte(gespraech,arbeit,position,inhalt,hash) "
            "VALUES(?,?,?,?,?)",
            gespraech, arbeit, position, inhalt, hash);
        !r)
        return std::unexpected(r.error().text());
    return zahl(v, "SELECT id FROM gedaechtnis_objekte WHERE arbeit=? AND position=? AND hash=?",
                arbeit, position, hash);
}

}  // namespace kelvo::kontext
