#include "mitarbeiter/chat/stand.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/anbindungen/ablage.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/verbindungsvorrat.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

#include "core/json_felder.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/kel_server/stand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "store/schreibstand.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

using Uhr = std::chrono::steady_clock;

std::size_t laenge(const json& liste) { return liste.is_array() ? liste.size() : 0; }

// Each job's journal, kept between polls with the bytes it is built from: the registry, the
// rows of its logged actions and, for a job whose actions change nothing, its request's text
// (rows by their change markers where they have them).
Zeilenvorrat journalvorrat;

// The bytes of each of `arbeiten` that its journal is built from, under one read transaction
// with the journals; none when one cannot be told (then every journal is built).
Ergebnis<std::optional<std::unordered_map<std::int64_t, std::string>>> journalquellen(
    const Werkzeugregister& r, MitarbeiterDb& db, const std::vector<std::int64_t>& arbeiten) {
    auto zeilen = protokollquellen_lesen(db, arbeiten);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::optional<std::unordered_map<std::int64_t, std::string>> quellen;
    if (!*zeilen) return quellen;
    quellen.emplace();
    const auto reg = std::to_string(reinterpret_cast<std::uintptr_t>(&r));
    std::vector<std::int64_t> mit_text;
    for (auto& [id, z] : **zeilen) {
        auto& q = (*quellen)[id];
        schluessel_feld(q, reg);
        q += z.bytes;
        if (std::ranges::none_of(z.werkzeuge, [&](const std::string& w) {
                return !eingebautes_werkzeug_ist_lesend(r, w);
            }))
            mit_text.push_back(id);
    }
    // The request's text is in the job's row: its change marker stands for it where it has one.
    auto staende = auftragsstaende_lesen(db, mit_text);
    if (!staende) return std::unexpected(staende.error());
    for (auto id : mit_text) {
        auto& q = (*quellen)[id];
        if (const auto s = staende->find(id); s != staende->end()) {
            q += 'j';
            schluessel_feld(q, std::to_string(s->second));
            continue;
        }
        auto text = auftragstext_laden(db, id);
        if (!text) return std::unexpected(text.error());
        q += 't';
        schluessel_feld(q, *text);
    }
    return quellen;
}

// Under each answer of a job the panel shows the job's journal in the program's words, whatever
// the answer says.
Ergebnis<void> auftragsjournale_anhaengen(const Werkzeugregister& r, MitarbeiterDb& db,
                                          json& nachrichten, bool vorrat) {
    std::vector<std::int64_t> arbeiten;
    std::unordered_map<std::int64_t, json> je_arbeit;
    for (const auto& n : nachrichten) {
        const auto* rolle = core::json::feld(n, "rolle");
        const auto arbeit = json_ganzzahl(core::json::feld(n, "jobId"));
        if (rolle && *rolle == "assistent" && arbeit && *arbeit > 0 &&
            je_arbeit.emplace(*arbeit, json()).second)
            arbeiten.push_back(*arbeit);
    }
    if (arbeiten.empty()) return {};
    auto t = store::Transaktion::beginnen(db.verbindung);
    if (!t) return kontext::aus_speicher(t.error());
    std::optional<std::unordered_map<std::int64_t, std::string>> quellen;
    if (vorrat) {
        auto q = journalquellen(r, db, arbeiten);
        if (!q) return std::unexpected(q.error());
        quellen = std::move(*q);
    }
    Zeilenvorrat::Eintraege neu;
    for (auto id : arbeiten) {
        auto e = quellen ? journalvorrat.holen(db.datenordner, db.gespraech, id, (*quellen)[id])
                         : std::nullopt;
        if (!e) {
            auto zeilen = auftragsjournal_zeilen(db, id, r);
            if (!zeilen) return std::unexpected(zeilen.error());
            e = json(std::move(*zeilen));
            if (quellen) neu.insert_or_assign(id, Zeilenvorrat::Gebaut{(*quellen)[id], *e});
        }
        je_arbeit[id] = std::move(*e);
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    if (quellen) journalvorrat.ablegen(db.datenordner, db.gespraech, std::move(neu), arbeiten);
    for (auto& n : nachrichten) {
        const auto* rolle = core::json::feld(n, "rolle");
        const auto arbeit = json_ganzzahl(core::json::feld(n, "jobId"));
        if (!rolle || *rolle != "assistent" || !arbeit || *arbeit <= 0) continue;
        if (const auto& zeilen = je_arbeit.at(*arbeit); !zeilen.empty()) n["journal"] = zeilen;
    }
    return {};
}

}  // namespace

std::optional<std::int64_t> freigabe_aktion_id(const json& nachricht) {
    const auto* rolle = core::json::feld(nachricht, "rolle");
    const auto* text = core::json::textfeld(nachricht, "text");
    if (!rolle || *rolle != "freigabe" || !text) return std::nullopt;
    auto wert = core::json::parse(*text);
    if (!wert) return std::nullopt;
    return json_ganzzahl(core::json::feld(*wert, "id"));
}

std::pair<std::int64_t, std::int64_t> aktion_zeitschluessel(const json& aktion) {
    return {json_ganzzahl(aktion, "zeit").value_or(0), json_ganzzahl(aktion, "id").value_or(0)};
}

void abgeschlossene_aktionen_ausduennen(json& aktionen, const std::unordered_set<std::int64_t>& a,
                                        const std::unordered_set<std::int64_t>& b) {
    if (!aktionen.is_array()) return;
    json behalten = json::array();
    for (auto& aktion : aktionen) {
        const auto* s = core::json::feld(aktion, "status");
        const bool fertig = s && (*s == "abgelaufen" || *s == "abgelehnt" || *s == "erledigt");
        const auto id = json_ganzzahl(aktion, "id").value_or(0);
        if (!fertig || a.contains(id) || b.contains(id)) behalten.push_back(std::move(aktion));
    }
    aktionen = std::move(behalten);
}

void aktionen_ausduennen(json& aktionen, const json& nachrichten) {
    if (!aktionen.is_array()) return;
    std::unordered_set<std::int64_t> genannt;
    if (nachrichten.is_array())
        for (const auto& n : nachrichten)
            if (auto id = freigabe_aktion_id(n)) genannt.insert(*id);
    std::vector<std::pair<std::int64_t, std::int64_t>> paare;
    paare.reserve(aktionen.size());
    for (const auto& a : aktionen) paare.push_back(aktion_zeitschluessel(a));
    const auto n = std::min<std::size_t>(paare.size(), 5);
    std::partial_sort(paare.begin(), paare.begin() + static_cast<std::ptrdiff_t>(n), paare.end(),
                      std::greater<>());
    std::unordered_set<std::int64_t> neueste;
    for (std::size_t i = 0; i < n; ++i) neueste.insert(paare[i].second);
    abgeschlossene_aktionen_ausduennen(aktionen, genannt, neueste);
}

void gespraeche_ausduennen(json& gespraeche, std::int64_t gezeigt,
                           std::optional<std::int64_t> briefing) {
    if (!gespraeche.is_array()) return;
    json behalten = json::array();
    for (auto& g : gespraeche) {
        const auto id = json_ganzzahl(g, "id");
        if (id && (*id == gezeigt || id == briefing)) behalten.push_back(std::move(g));
    }
    gespraeche = std::move(behalten);
}

bool aktion_unbereinigt(store::Verbindung& v, const json& aktion) {
    return aktionsarbeit_unbereinigt(v, json_ganzzahl(aktion, "id"));
}

Ergebnis<json> arbeitsstand_laden(MitarbeiterDb& db, std::optional<std::int64_t> arbeit) {
    auto wert = meta_lesen(db, "doing:" + std::to_string(db.gespraech));
    if (!wert) return std::unexpected(wert.error());
    if (!arbeit || !*wert) return json();
    auto liste = core::json::parse(**wert);
    if (!liste || !liste->is_array()) return json();
    json behalten = json::array();
    for (const auto& e : *liste)
        if (json_ganzzahl(core::json::feld(e, "job")) == arbeit) behalten.push_back(e);
    return behalten.empty() ? json() : behalten;
}

Ergebnis<std::string> standmarke_lesen(const Standanfrage& anfrage, const Standumgebung& umgebung) {
    auto geliehen = GelieheneDb::leihen(anfrage.betrieb.datenordner);
    if (!geliehen) return std::unexpected(geliehen.error());
    MitarbeiterDb& db = **geliehen;
    if (auto r =
            reconcile_action_receipts(db, anfrage.betrieb, core::jetzt_ms(), umgebung.belegquellen);
        !r)
        return std::unexpected(r.error());
    // Read before everything the build reads, so that a commit after it changes the next mark.
    const auto schreibstand = store::schreibstand();
    const auto sync = anfrage.betrieb.stand ? app::sync_stand(anfrage.betrieb) : 0;
    auto fremde = fremde_festschreibungen(db);
    if (!fremde) return std::unexpected(fremde.error());
    std::string marke = std::to_string(schreibstand) + "/" + std::to_string(*fremde) + "/" +
                        std::to_string(sync) + "/" +
                        std::to_string(tagesbudget_verbraucht(db, core::jetzt_ms())) + "/";
    // Beside the databases: the model, the Kel-Server's live state and the connections' file.
    marke += json(anfrage.modell ? json(*anfrage.modell) : json()).dump();
    auto kel = kel_gespraech_laeufe_stand(anfrage.gespraech.value_or(1), db);
    if (!kel) return std::unexpected(kel.error());
    marke += kel->dump();
    auto k = app::anbindungen_laden(anfrage.betrieb.datenordner);
    marke += (k ? anbindungen_uebersicht(k->verbindungen) : json::array()).dump();
    return marke;
}

Ergebnis<json> chat_stand_bauen(const Standanfrage& anfrage, const Standumgebung& umgebung) {
    const auto beginn = umgebung.uhr();
    std::vector<std::pair<std::string_view, std::uint64_t>> zeiten;
    auto messen = [&](std::string_view phase, auto&& schritt) {
        const auto a = umgebung.uhr();
        auto r = schritt();
        zeiten.emplace_back(
            phase,
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(umgebung.uhr() - a).count()));
        return r;
    };
    // The chat panel polls this often: the thread's kept connection spares the schema check.
    auto geliehen =
        messen("öffnen", [&] { return GelieheneDb::leihen(anfrage.betrieb.datenordner); });
    if (!geliehen) return std::unexpected(geliehen.error());
    MitarbeiterDb* const db = &**geliehen;
    if (auto r = gespraech_vorhanden_pruefen(*db, anfrage.gespraech.value_or(1)); !r)
        return std::unexpected(r.error());
    auto kel_stand = messen("kel-server", [&] {
        return kel_gespraech_laeufe_stand(anfrage.gespraech.value_or(1), *db);
    });
    if (!kel_stand) return std::unexpected(kel_stand.error());
    const json kel_server = json::parse(kel_stand->dump());
    json modell = nullptr;
    if (const auto* c = core::json::feld(kel_server, "connected"); c && *c == true)
        modell = "Kel-Server";
    else if (anfrage.modell)
        modell = *anfrage.modell;
    auto offen = offene_arbeiten_zaehlen(*db);
    if (!offen) return std::unexpected(offen.error());
    const std::int64_t lokal_offen = *offen;
    const std::int64_t aufrufe = tagesbudget_verbraucht(*db, core::jetzt_ms());
    // No external connections are configured in this program yet.
    // A broken configuration shows no connections rather than failing the poll.
    const json anbindungen = messen("anbindungen", [&] {
        auto k = app::anbindungen_laden(anfrage.betrieb.datenordner);
        return k ? anbindungen_uebersicht(k->verbindungen) : json::array();
    });
    auto kontext_text = meta_lesen(*db, "kontextStand:" + std::to_string(db->gespraech));
    if (!kontext_text) return std::unexpected(kontext_text.error());
    const json kontext = json_oder_null(*kontext_text);
    if (!anfrage.belege_abgeglichen)
        if (auto r = messen("belege",
                            [&] {
                                return reconcile_action_receipts(
                                    *db, anfrage.betrieb, core::jetzt_ms(), umgebung.belegquellen);
                            });
            !r)
            return std::unexpected(r.error());
    auto aktionen =
        messen("aktionen", [&] { return letzte_aktionen_laden(*db, 100, !anfrage.ganz); });
    if (!aktionen) return std::unexpected(aktionen.error());
    auto auftraege = messen(
        "aufträge", [&] { return auftragsliste_laden(*db, werkzeugregister(), !anfrage.ganz); });
    if (!auftraege) return std::unexpected(auftraege.error());
    messen("aufträge-mails", [&] {
        auftrag_mailbezug_aufloesen(anfrage.betrieb, *auftraege);
        return 0;
    });
    auto themen = messen("themen", [&] {
        // Cards whose mail is gone are left out only while the reader can be had.
        auto leser = leser_sperren(anfrage.betrieb);
        return themenkarten_laden(*db, leser ? &**leser : nullptr);
    });
    if (!themen) return std::unexpected(themen.error());
    messen("themen-quellen", [&] {
        kartenquellen_aufloesen(anfrage.betrieb, *themen);
        return 0;
    });
    auto stand = aktueller_auftrag_stand(*db);
    if (!stand) return std::unexpected(stand.error());
    std::int64_t wartend = lokal_offen;
    json status = stand->contains("status") ? (*stand)["status"] : json();
    if (auto aktiv = json_ganzzahl(core::json::feld(kel_server, "active"))) {
        wartend += *aktiv;
        if (lokal_offen == 0 && *aktiv >= 1) {
            const auto* s = core::json::feld(kel_server, "status");
            status = s ? *s : json();
        }
    }
    auto nachrichten =
        messen("verlauf", [&] { return gespraech_nachrichten_laden(*db, 150, !anfrage.ganz); });
    if (!nachrichten) return std::unexpected(nachrichten.error());
    if (nachrichten->is_array())
        if (auto r = messen("verlauf-bereinigen",
                            [&] {
                                return kalenderbelege_anhaengen(werkzeugregister(), *db,
                                                                *nachrichten, !anfrage.ganz);
                            });
            !r)
            return std::unexpected(r.error());
    if (nachrichten->is_array())
        if (auto r = messen("verlauf-journal",
                            [&] {
                                return auftragsjournale_anhaengen(werkzeugregister(), *db,
                                                                  *nachrichten, !anfrage.ganz);
                            });
            !r)
            return std::unexpected(r.error());
    if (auto r = messen(
            "verlauf-briefing",
            [&] { return briefing_nachricht_ausblenden(*db, anfrage.betrieb, *nachrichten); });
        !r)
        return std::unexpected(r.error());
    auto einstellungen = mitarbeiter_einstellungen_laden(*db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    auto einstellungen_json = core::json::parse(core::json::to_json(*einstellungen));
    if (!einstellungen_json) return kontext::ohne_art(einstellungen_json.error().text());
    if (anfrage.lean) aktionen_ausduennen(*aktionen, *nachrichten);
    messen("aktionen-vorschau", [&] {
        aktion_vorschau_bauen(anfrage.betrieb, *aktionen);
        return 0;
    });
    auto gespraeche = messen("gespräche", [&] { return gespraeche_auflisten(*db); });
    if (!gespraeche) return std::unexpected(gespraeche.error());
    const auto gespraeche_zahl = laenge(*gespraeche);
    // The briefing record holds a plain integer, so it always names one.
    if (anfrage.lean)
        gespraeche_ausduennen(*gespraeche, db->gespraech, einstellungen->briefing.gespraech);
    auto wissen = messen("wissen", [&] { return regeln_und_erinnerungen_laden(*db); });
    if (!wissen) return std::unexpected(wissen.error());
    auto bericht = messen("rest", [&]() -> Ergebnis<json> {
        json b;
        b["kelServer"] = kel_server;
        b["topicCards"] = std::move(*themen);
        auto akte = themenakte_kontext(*db);
        if (!akte) return std::unexpected(akte.error());
        b["topicContext"] = std::move(*akte);
        b["jobs"] = std::move(*auftraege);
        auto dokumente = arbeitsdokumente_auflisten(db->verbindung, db->gespraech);
        if (!dokumente) return std::unexpected(dokumente.error());
        b["dokumente"] = std::move(*dokumente);
        auto ablaeufe = ablaeufe_des_gespraechs_laden(db->verbindung, db->gespraech);
        if (!ablaeufe) return std::unexpected(ablaeufe.error());
        b["ablaeufe"] = std::move(*ablaeufe);
        auto hinweise = arbeitsplan_hinweise_laden(*db);
        if (!hinweise) return std::unexpected(hinweise.error());
        b["arbeitsplanHinweise"] = std::move(*hinweise);
        auto wiedervorlagen = wiedervorlagen_seite(*db, false, 0);
        if (!wiedervorlagen) return std::unexpected(wiedervorlagen.error());
        b["wiedervorlagen"] = std::move(*wiedervorlagen);
        b["kontext"] = kontext;
        auto live = live_zustand_lesen(*db);
        if (!live) return std::unexpected(live.error());
        b["entstehend"] = live->value_or(json());
        b["gespraech"] = db->gespraech;
        b["gespraeche"] = std::move(*gespraeche);
        b["anbindungen"] = anbindungen;
        b["einstellungen"] = std::move(*einstellungen_json);
        b["modell"] = modell;
        const auto job = json_ganzzahl(core::json::feld(*stand, "jobId"));
        b["activeJobId"] = job ? json(*job) : json();
        b["status"] = status;
        if (lokal_offen <= 0) {
            b["doing"] = nullptr;
        } else {
            auto doing = arbeitsstand_laden(*db, job);
            if (!doing) return std::unexpected(doing.error());
            b["doing"] = std::move(*doing);
        }
        b["wartend"] = wartend;
        b["aufrufe"] = aufrufe;
        b["nachrichten"] = std::move(*nachrichten);
        b["wissen"] = std::move(*wissen);
        b["aktionen"] = std::move(*aktionen);
        return b;
    });
    if (!bericht) return bericht;
    const auto dauer = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(umgebung.uhr() - beginn);
    };
    if (dauer() >= kLangsamerStand && umgebung.leistung) {
        std::string phasen;
        for (const auto& [name, ms] : zeiten)
            if (ms >= 5)
                phasen +=
                    (phasen.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(ms);
        if (phasen.empty()) phasen = "alles unter 5";
        const auto detail = std::to_string(laenge((*bericht)["nachrichten"])) + " Nachrichten, " +
                            std::to_string(laenge((*bericht)["jobs"])) + " Aufträge, " +
                            std::to_string(laenge((*bericht)["aktionen"])) + " Aktionen, " +
                            std::to_string(gespraeche_zahl) + " Gespräche; ms: " + phasen;
        umgebung.leistung("chat-stand", static_cast<std::uint64_t>(dauer().count()), detail);
    }
    return bericht;
}

}  // namespace kelvo::mitarbeiter
