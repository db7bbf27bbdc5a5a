#include "mitarbeiter/arbeit/gedaechtnisstand.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/intelligenz.hpp"
#include "mitarbeiter/kontext/tabellen/abschnitte.hpp"
#include "mitarbeiter/kontext/tabellen/themen.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// A stored text that is no JSON shows as null.
json json_oder_null(const std::string& text) {
    auto wert = json::parse(text, nullptr, false);
    return wert.is_discarded() ? json(nullptr) : wert;
}

json abschnitt(const kontext::Abschnittszeile& a) {
    return json{{"bis", a.bis},  {"gespraech", a.gespraech},           {"gesperrt", a.gesperrt},
                {"id", a.id},    {"inhalt", json_oder_null(a.inhalt)}, {"von", a.von},
                {"zeit", a.zeit}};
}

Ergebnis<void> stand_schreiben(MitarbeiterDb& db, std::int64_t jetzt, std::string& aus) {
    auto& v = db.verbindung;
    const auto g = db.gespraech;
    auto kreis = kontext::gespraech_kreis(v, g);
    if (!kreis) return std::unexpected(kreis.error());
    auto themenzeilen = kontext::themen_des_kreises_laden(v, *kreis);
    if (!themenzeilen) return std::unexpected(themenzeilen.error());
    std::vector<json> themen;
    for (auto& t : *themenzeilen)
        themen.push_back(json{{"id", t.id}, {"titel", std::move(t.titel)}});
    auto abschnittszeilen = kontext::abschnitte_der_seite_laden(v, g);
    if (!abschnittszeilen) return std::unexpected(abschnittszeilen.error());
    std::vector<json> abschnitte;
    for (const auto& a : *abschnittszeilen) abschnitte.push_back(abschnitt(a));
    auto stand = meta_lesen(db, "kontextStand:" + std::to_string(g));
    if (!stand) return std::unexpected(stand.error());
    auto zugriff = kontext::zugriffskreise_json(v, g);
    if (!zugriff) return std::unexpected(zugriff.error());
    auto einstellungen = gespeicherte_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    // The page shows the smallest window beside the field and says when a stored one was raised.
    const auto mindestens = kel_mindestfenster_im_ordner(
        einstellungen->persoenlichkeit, db.datenordner, einstellungen->kontext.antwortToken);
    auto& kontextwerte = einstellungen->kontext;
    const json gespeichert =
        kontextwerte.fensterToken < mindestens ? json(kontextwerte.fensterToken) : json(nullptr);
    kontextwerte.fensterToken = std::max(kontextwerte.fensterToken, mindestens);
    // What Kel keeps on the user's word stands above the memories it found itself.
    auto gemerkt = regeln_und_erinnerungen_laden(db);
    if (!gemerkt) return std::unexpected(gemerkt.error());
    // Each entry names the user's chat job that stored it.
    auto auftraege = wissen_chatauftraege(v);
    if (!auftraege) return std::unexpected(auftraege.error());
    for (auto& e : *gemerkt) {
        const auto id = json_ganzzahl(e, "id");
        const auto* quelle = core::json::textfeld(e, "quelle");
        if (!id || !quelle) continue;
        const auto t =
            std::ranges::find(*auftraege, *id, &std::pair<std::int64_t, std::int64_t>::first);
        // Sources stored before tools had their titles read as new ones do.
        const auto lesbar = quelle_lesbar(*quelle);
        if (t != auftraege->end()) e["herkunft"] = wissen_herkunft(t->second, lesbar);
        e["quelle"] = lesbar;
    }
    // The threads, revision and topic that the topic file and the memory lists both carry.
    auto kopf = kontext::themenkopf_lesen(v, g);
    if (!kopf) return std::unexpected(kopf.error());
    auto aufbewahrung = themenarchiv_loeschvorschau_gemerkt(db, jetzt);
    if (!aufbewahrung) return std::unexpected(aufbewahrung.error());
    // The memory lists are read before the topic file: the file's review check takes each
    // memory's care state from them instead of evaluating it for every statement once more.
    auto listen = kontext::gedaechtnislisten_lesen(v, g);
    if (!listen) return std::unexpected(listen.error());
    const auto vermerke = kontext::pruefvermerke(*listen);
    // The two large pieces are written straight into the answer, in key order: megabytes of
    // text copied once less. The snapshot keeps every read consistent whatever their order.
    // Both in one allocation, about 200 bytes a statement and 480 an entry.
    aus.reserve(aus.size() + listen->erinnerungen.size() * 700 + 16384);
    Ergebnis<void> gross;
    kontext::Textbau b(aus);
    b.mit("abschnitte", kontext::als_array(std::move(abschnitte)))
        .roh("akte",
             [&](std::string& ziel) {
                 gross = kontext::themenakte_schreiben(v, g, *kopf, vermerke, ziel);
             })
        .mit("aufbewahrung", *aufbewahrung)
        .mit("einstellungen", json::parse(core::json::to_json(einstellungen->kontext)))
        .mit("fenster", json{{"gespeichert", gespeichert}, {"mindestens", mindestens}})
        .mit("gemerkt", *gemerkt)
        .roh("intelligenz",
             [&](std::string& ziel) { kontext::gedaechtnislisten_schreiben(*listen, *kopf, ziel); })
        .mit("kontext", *stand ? json_oder_null(**stand) : json(nullptr))
        .mit("thema", kopf->thema)
        .mit("themen", kontext::als_array(std::move(themen)))
        .mit("zugriff", *zugriff);
    b.fertig();
    return gross;
}

}  // namespace

Ergebnis<std::string> gedaechtnis_stand_text(MitarbeiterDb& db, std::int64_t jetzt) {
    // One snapshot: a change committed between two lists must not pass with a revision that
    // fits lists the page never saw.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Deferred);
    if (!t) return kontext::aus_speicher(t.error());
    std::string text;
    auto r = stand_schreiben(db, jetzt, text);
    t->rollback();
    if (!r) return std::unexpected(r.error());
    return text;
}

Ergebnis<json> gedaechtnis_stand(MitarbeiterDb& db, std::int64_t jetzt) {
    auto text = gedaechtnis_stand_text(db, jetzt);
    if (!text) return std::unexpected(text.error());
    return kontext::geschriebener_wert(*text);
}

Ergebnis<kontext::Jsontext> gedaechtnis_stand_zeigen(const std::filesystem::path& datenordner,
                                                     std::int64_t gespraech) {
    return im_gedaechtnis(datenordner, gespraech,
                          [&](MitarbeiterDb& db) -> Ergebnis<kontext::Jsontext> {
                              auto text = gedaechtnis_stand_text(db, core::jetzt_ms());
                              if (!text) return std::unexpected(text.error());
                              return kontext::Jsontext{std::move(*text)};
                          });
}

}  // namespace kelvo::mitarbeiter
