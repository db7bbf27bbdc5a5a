#include "mitarbeiter/anfrage/modellanfrage.hpp"

#include <algorithm>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnisdienste.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/themen.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::size_t kHoechstGruppen = 30;
constexpr std::string_view kPruefbedarfHinweis =
    "Frühere Verdichtungen dieses Themas wurden wegen geänderter oder ungeklärter Grundlagen "
    "nicht geladen. Bei Bezug zur aktuellen Aufgabe gedaechtnis.akte und Originalbelege prüfen; "
    "nötige Klärung im Chat ansprechen.";

// The length of a list's text of `grund` bytes once `glieder` elements of `inhalt` bytes in
// all are put between its brackets, with their commas.
std::size_t listenlaenge(std::size_t grund, std::size_t inhalt, std::size_t glieder) {
    return grund + inhalt + (glieder > 1 ? glieder - 1 : 0);
}

void liste_schreiben(std::string& aus, std::span<const std::string_view> glieder) {
    aus += '[';
    for (std::size_t i = 0; i < glieder.size(); ++i) {
        if (i > 0) aus += ',';
        aus += glieder[i];
    }
    aus += ']';
}

// The compact text of the context object with `verlauf` and `gedaechtnis` holding the given
// texts (each one element, or several already joined by commas): the same bytes as writing the
// filled object, without writing its elements again.
std::string kontext_schreiben(const json& eingabe, std::span<const std::string_view> verlauf,
                              std::span<const std::string_view> gedaechtnis) {
    std::size_t laenge = 64;
    for (const auto t : verlauf) laenge += t.size() + 1;
    for (const auto t : gedaechtnis) laenge += t.size() + 1;
    std::string aus;
    aus.reserve(laenge);
    core::json::detail::Writer w(aus);
    w.raw('{');
    bool erstes = true;
    for (const auto& [schluessel, wert] : eingabe.get_ref<const json::object_t&>()) {
        if (!erstes) w.raw(',');
        erstes = false;
        w.key(schluessel);
        if (schluessel == "verlauf")
            liste_schreiben(aus, verlauf);
        else if (schluessel == "gedaechtnis")
            liste_schreiben(aus, gedaechtnis);
        else
            core::json::detail::write_any(w, wert);
    }
    w.raw('}');
    return aus;
}

// The source messages a memory group rests on.
void belege_sammeln(const json& wert, std::vector<std::int64_t>& belege) {
    if (wert.is_array()) {
        for (const auto& e : wert) belege_sammeln(e, belege);
        return;
    }
    if (!wert.is_object()) return;
    for (auto it = wert.begin(); it != wert.end(); ++it) {
        if (it.key() == "beleg" && it->is_number_integer())
            belege.push_back(it->get<std::int64_t>());
        else
            belege_sammeln(*it, belege);
    }
}

// A stored rule or memory counts as the user's when the user's words were its source.
std::optional<std::string> fremdes_wissen(const json& w) {
    const auto* quelle = core::json::textfeld(w, "quelle");
    const auto* art = core::json::textfeld(w, "art");
    if (!quelle || !art || quelle->starts_with("Nutzer")) return std::nullopt;
    return std::string(*art == "regel" ? "Gespeicherte Regel " : "Gespeicherte Erinnerung ") +
           std::to_string(json_ganzzahl(w, "id").value_or(0));
}

// A job's payload as the origin rule reads it; an unreadable one held outside text.
json anfragestand_lesen(std::string_view text) {
    auto stand = json_lesen(text);
    if (!stand || !stand->is_object()) return json();
    for (auto it = stand->begin(); it != stand->end();)
        it = it->is_null() ? stand->erase(it) : std::next(it);
    return std::move(*stand);
}

// The jobs among `arbeiten` that saw outside text, each with the first outside text it saw:
// what the model wrote there is outside text too, and the card names where it began.
Ergebnis<std::vector<std::pair<std::int64_t, std::optional<std::string>>>> fremde_arbeiten(
    MitarbeiterDb& db, std::vector<std::int64_t> arbeiten) {
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> aus;
    if (arbeiten.empty()) return aus;
    std::ranges::sort(arbeiten);
    arbeiten.erase(std::ranges::unique(arbeiten).begin(), arbeiten.end());
    auto herkunft = arbeitsherkunft_laden(db, json_kompakt(json(arbeiten)));
    if (!herkunft) return std::unexpected(herkunft.error());
    for (const auto& h : *herkunft) {
        const auto stand = anfragestand_lesen(h.anfragestand);
        if (!fremdtext_gesehen(h.art, stand)) continue;
        const auto quellen = fremdquellen_nennen(h.art, h.arbeit, stand);
        aus.emplace_back(
            h.arbeit, quellen.empty() ? std::nullopt : std::optional<std::string>(quellen.front()));
    }
    return aus;
}

// The outside texts a request carries, in the order a card names them: the texts a chain of
// answers, plans or activities began from lead, so that the card names the mail, not the chain.
struct Herkunftssammlung {
    MitarbeiterDb& db;
    std::span<const json* const> gedaechtnis;  // the stored memories and sections shown
    std::vector<std::string> aus{};
    std::vector<std::string> anfaenge{};
    void dazu(std::string q) {
        if (std::ranges::find(aus, q) == aus.end()) aus.push_back(std::move(q));
    }
    void voran(std::string q) {
        if (std::ranges::find(anfaenge, q) == anfaenge.end()) anfaenge.push_back(std::move(q));
    }
    std::vector<std::string> alle() {
        for (auto& q : aus)
            if (std::ranges::find(anfaenge, q) == anfaenge.end()) anfaenge.push_back(std::move(q));
        return std::move(anfaenge);
    }
    // A plan or an activity written by a job that saw outside text carries that text on.
    Ergebnis<void> spaetere(std::vector<std::int64_t> arbeiten, std::string_view was) {
        auto fremd = fremde_arbeiten(db, std::move(arbeiten));
        if (!fremd) return std::unexpected(fremd.error());
        for (auto& [arbeit, erste] : *fremd) {
            if (erste) voran(std::move(*erste));
            dazu(std::string(was) + " nach fremdem Text · Auftrag " + std::to_string(arbeit));
        }
        return {};
    }
};

// How a stored part names its outside texts, from the value the request carries.
using Herkunftsleser = Ergebnis<void> (*)(Herkunftssammlung&, const json& wert);

// The topic card: the mail it was opened from and its summary.
Ergebnis<void> themenakte_herkunft(Herkunftssammlung& h, const json& wert) {
    if (!wert.is_object()) return {};
    if (const auto* q = core::json::feld(wert, "source"); q && q->is_object())
        if (const auto* von = core::json::textfeld(*q, "senderEmail")) {
            const auto* betreff = core::json::textfeld(*q, "titel");
            h.voran(mailquelle_benennen(betreff ? *betreff : std::string(), *von));
        }
    if (const auto* z = core::json::textfeld(wert, "summary"); z && !core::utf8::ist_leer(*z))
        h.dazu("Zusammenfassung des Themas");
    return {};
}

// The topic's title, by who wrote it.
Ergebnis<void> thementitel_herkunft(Herkunftssammlung& h, const json& wert) {
    const auto id = json_ganzzahl(wert, "id");
    if (!id) return {};
    auto herkunft = kontext::themenherkunft_lesen(h.db.verbindung, *id);
    if (!herkunft) return std::unexpected(herkunft.error());
    if (*herkunft && (*herkunft)->empty()) return {};
    const auto* titel = core::json::textfeld(wert, "titel");
    if (*herkunft) h.voran(std::move(**herkunft));
    h.dazu("Thementitel „" +
           std::string(core::utf8::zeichen_anfang(titel ? *titel : std::string(), 200)) + "“");
    return {};
}

Ergebnis<void> dokumente_herkunft(Herkunftssammlung& h, const json& wert) {
    if (wert.is_array())
        for (const auto& e : wert)
            if (const auto* name = core::json::textfeld(e, "name"))
                h.dazu("Angehängtes Dokument „" +
                       std::string(core::utf8::zeichen_anfang(*name, 200)) + "“");
    return {};
}

// The conversation's plans, and the stage of one, by the jobs that wrote them.
Ergebnis<void> plan_herkunft(Herkunftssammlung& h, const json& wert) {
    if (wert.is_null() || (wert.is_array() && wert.empty())) return {};
    auto arbeiten =
        planarbeiten_laden(h.db, kartenname(Weg::Ablaufplan), kartenname(Weg::Ablaufschritt));
    if (!arbeiten) return std::unexpected(arbeiten.error());
    return h.spaetere(std::move(*arbeiten), "Arbeitsplan");
}

Ergebnis<void> aktivitaeten_herkunft(Herkunftssammlung& h, const json& wert) {
    std::vector<std::int64_t> arbeiten;
    if (wert.is_array())
        for (const auto& e : wert)
            if (const auto id = json_ganzzahl(e, "jobId")) arbeiten.push_back(*id);
    return h.spaetere(std::move(arbeiten), "Aktivität");
}

Ergebnis<void> regel_herkunft(Herkunftssammlung& h, const json& wert) {
    if (wert.is_array())
        for (const auto& r : wert)
            if (auto q = fremdes_wissen(r)) h.dazu(std::move(*q));
    return {};
}

// The stored rules and memories shown, by their sources, and compacted rounds. Memory statements
// are weighed with the history, by the origin each row records (`fremdquellen_bestimmen`).
Ergebnis<void> gedaechtnis_herkunft(Herkunftssammlung& h, const json&) {
    for (const json* g : h.gedaechtnis) {
        if (core::json::textfeld(*g, "art")) {
            if (auto q = fremdes_wissen(*g)) h.dazu(std::move(*q));
        } else {
            h.dazu("Verdichtung früherer Gesprächsrunden");
        }
    }
    return {};
}

// History messages are weighed row by row, by the origin each records (`fremdquellen_bestimmen`).
Ergebnis<void> zeilenweise(Herkunftssammlung&, const json&) { return {}; }

struct Teilregel {
    Kontextteil teil;
    Herkunftsleser leser = nullptr;  // for a stored part
};

using T = Teilherkunft;
// In the order a card names their outside texts.
constexpr std::array kTeile{
    Teilregel{{"topic", T::Gespeichert}, &themenakte_herkunft},
    Teilregel{{"thema", T::Gespeichert}, &thementitel_herkunft},
    Teilregel{{"attachedDocuments", T::Gespeichert}, &dokumente_herkunft},
    Teilregel{{"workflows", T::Gespeichert}, &plan_herkunft},
    Teilregel{{"stage", T::Gespeichert}, &plan_herkunft},
    Teilregel{{"recentActivities", T::Gespeichert}, &aktivitaeten_herkunft},
    Teilregel{{"gedaechtnis", T::Gespeichert}, &gedaechtnis_herkunft},
    Teilregel{{"regeln", T::Gespeichert}, &regel_herkunft},
    Teilregel{{"verlauf", T::Gespeichert}, &zeilenweise},
    Teilregel{{"nutzerauftrag", T::Nutzer}},
    Teilregel{{"auswahl", T::Auftrag}},
    Teilregel{{"arbeitsschritte", T::Auftrag}},
    Teilregel{{"executionJournal", T::Auftrag}},
    Teilregel{{"calendarEvidence", T::Auftrag}},
    Teilregel{{"ereignisse", T::Auftrag}},
    Teilregel{{"anlass", T::Auftrag}},
    Teilregel{{"loopRecovery", T::Kelvo}},
    Teilregel{{"jetztMs", T::Kelvo}},
    Teilregel{{"currentLocalTime", T::Kelvo}},
    Teilregel{{"zeitzone", T::Kelvo}},
    Teilregel{{"art", T::Kelvo}},
    Teilregel{{"arbeitsplatz", T::Kelvo}},
    Teilregel{{"automatischePostfaecher", T::Kelvo}},
    Teilregel{{"verhalten", T::Kelvo}},
    Teilregel{{"rueckfragen", T::Kelvo}},
    Teilregel{{"connectionAvailability", T::Kelvo}},
    Teilregel{{"computerSession", T::Kelvo}},
    Teilregel{{"activeSkills", T::Kelvo}},
    Teilregel{{"testedExperience", T::Kelvo}},
    Teilregel{{"archivHinweis", T::Kelvo}},
    Teilregel{{"archivierteNachrichten", T::Kelvo}},
    Teilregel{{"gedaechtnisPruefbedarf", T::Kelvo}},
    Teilregel{{"erinnerungsTreffer", T::Nie}},
};
// A stored part names its outside texts; no other part has a reader to forget.
static_assert(std::ranges::all_of(kTeile, [](const Teilregel& r) {
    return (r.teil.herkunft == T::Gespeichert) == (r.leser != nullptr);
}));

constexpr auto kKontextteile = [] {
    std::array<Kontextteil, kTeile.size()> aus{};
    for (std::size_t i = 0; i < kTeile.size(); ++i) aus[i] = kTeile[i].teil;
    return aus;
}();

// The first part of the object that is not listed, or is never to be sent.
std::optional<std::string> teil_ohne_herkunft(const json& eingabe) {
    for (const auto& [schluessel, wert] : eingabe.items()) {
        const auto* r = std::ranges::find_if(
            kTeile, [&](const Teilregel& t) { return t.teil.schluessel == schluessel; });
        if (r == kTeile.end() || r->teil.herkunft == T::Nie) return schluessel;
    }
    return std::nullopt;
}

// The labels of what the request carries that did not come from the user's own words: each
// stored part by its reader, then the history's briefings, follow-ups, topic openings and Kel's
// answers after outside text, memories derived from such messages or stored from outside, and
// compacted rounds.
Ergebnis<std::vector<std::string>> fremdquellen_bestimmen(
    MitarbeiterDb& db, std::span<const kontext::Verlaufsnachricht> verlauf,
    std::span<const kontext::Versionsgruppe* const> gruppen,
    std::span<const json* const> gedaechtnis, const json& eingabe) {
    Herkunftssammlung h{db, gedaechtnis};
    for (const auto& r : kTeile) {
        if (!r.leser) continue;
        const auto* wert = core::json::feld(eingabe, r.teil.schluessel);
        if (!wert) continue;
        if (auto e = r.leser(h, *wert); !e) return std::unexpected(e.error());
    }
    const auto dazu = [&](std::string q) { h.dazu(std::move(q)); };
    const auto voran = [&](std::string q) { h.voran(std::move(q)); };
    const auto alle = [&] { return h.alle(); };
    std::vector<std::int64_t> im_verlauf, belege, versionen;
    // Only the rows whose origin can be more than plain words are asked about.
    for (const auto& n : verlauf)
        if (n.herkunft_offen) im_verlauf.push_back(n.id);
    // Every "beleg" the group's text carries: each statement's, and any inside a reference.
    for (const auto* g : gruppen)
        for (const auto* a : g->aussagen) {
            belege.push_back(a->beleg);
            versionen.push_back(a->version);
            if (a->pflege.referenz)
                belege_sammeln(app::fachreferenz_als_json(*a->pflege.referenz), belege);
        }
    // A statement's words are the user's only where that was recorded, or, for one stored before
    // origins were, where its quote carries them and the messages its analysis read with its
    // source were the user's too: those messages, each with the source it was read with.
    std::vector<std::pair<std::int64_t, std::int64_t>> fenster;
    if (!versionen.empty()) {
        auto stand = versionsherkunft_laden(db, json_kompakt(json(versionen)));
        if (!stand) return std::unexpected(stand.error());
        for (const auto& v : *stand) {
            if (v.herkunft) {
                if (v.herkunft->empty()) continue;
                voran(*v.herkunft);
                dazu("Erinnerung aus Nachricht " + std::to_string(v.beleg));
            } else if (!kontext::text_vom_zitat_getragen(v.text, v.zitat)) {
                dazu(kontext::ohne_tragendes_zitat(v.beleg));
            } else if (const auto vorher = json_lesen(v.vorher); vorher && vorher->is_array()) {
                for (const auto& m : *vorher)
                    if (m.is_number_integer()) fenster.emplace_back(m.get<std::int64_t>(), v.beleg);
            } else {
                dazu("Erinnerung aus Nachricht " + std::to_string(v.beleg));
            }
        }
    }
    std::vector<std::int64_t> ids = im_verlauf;
    ids.insert(ids.end(), belege.begin(), belege.end());
    for (const auto& [m, beleg] : fenster) ids.push_back(m);
    if (ids.empty()) return alle();
    std::ranges::sort(ids);
    ids.erase(std::ranges::unique(ids).begin(), ids.end());
    auto herkunft = nachrichtenherkunft_laden(db, json_kompakt(json(ids)));
    if (!herkunft) return std::unexpected(herkunft.error());
    for (const auto& h : *herkunft) {
        std::optional<std::string> anfang;
        // The user's words are the user's; the names of the files attached beside them are not.
        std::vector<std::string> dokumente;
        if (h.rolle == "nutzer") {
            if (auto liste = json_lesen(h.anfragestand); liste && liste->is_array())
                for (const auto& e : *liste)
                    if (const auto* name = core::json::textfeld(e, "name"))
                        dokumente.push_back("Angehängtes Dokument „" +
                                            std::string(core::utf8::zeichen_anfang(*name, 200)) +
                                            "“");
            if (!dokumente.empty()) anfang = dokumente.front();
        }
        if (h.rolle == "assistent") {
            const auto stand = anfragestand_lesen(h.anfragestand);
            if (!fremdtext_gesehen(h.art, stand)) continue;
            // The text the answer began from leads, so that a card after a chain of answers
            // still names the mail.
            if (auto quellen = fremdquellen_nennen(h.art, h.arbeit, stand); !quellen.empty())
                anfang = std::move(quellen.front());
            if (anfang && std::ranges::find(im_verlauf, h.nachricht) != im_verlauf.end())
                voran(*anfang);
        }
        if (std::ranges::find(belege, h.nachricht) != belege.end()) {
            if (anfang && h.rolle == "nutzer") voran(*anfang);
            dazu("Erinnerung aus Nachricht " + std::to_string(h.nachricht));
        }
        for (const auto& [m, beleg] : fenster)
            if (m == h.nachricht) {
                if (anfang) voran(*anfang);
                dazu("Erinnerung aus Nachricht " + std::to_string(beleg));
            }
        if (std::ranges::find(im_verlauf, h.nachricht) == im_verlauf.end()) continue;
        if (h.rolle == "nutzer") {
            for (auto& d : dokumente) dazu(std::move(d));
        } else if (h.rolle == "briefing")
            dazu("Tagesbriefing (Nachricht " + std::to_string(h.nachricht) + ")");
        else if (h.rolle == "wiedervorlagen")
            dazu("Wiedervorlage (Nachricht " + std::to_string(h.nachricht) + ")");
        else if (h.rolle == "thema")
            dazu("Themeneröffnung (Nachricht " + std::to_string(h.nachricht) + ")");
        else
            dazu("Antwort von Kel nach fremdem Text · Auftrag " + std::to_string(h.arbeit));
    }
    return alle();
}

}  // namespace

std::span<const Kontextteil> kontextteile() { return kKontextteile; }

Ergebnis<std::string> analyseherkunft_bestimmen(MitarbeiterDb& db,
                                                const kontext::Analyseanfrage& anfrage) {
    std::vector<kontext::Verlaufsnachricht> verlauf;
    for (const auto id : anfrage.bisher) verlauf.push_back({.id = id, .herkunft_offen = true});
    // The message analysed: the files attached beside it are read with it.
    if (anfrage.nachricht > 0) verlauf.push_back({.id = anfrage.nachricht, .herkunft_offen = true});
    auto aussagen =
        kontext::themenaussagen_der_erinnerungen(db.verbindung, db.gespraech, anfrage.gesendet);
    if (!aussagen) return std::unexpected(aussagen.error());
    kontext::Versionsgruppe alle;
    for (const auto& a : *aussagen) alle.aussagen.push_back(&a);
    const kontext::Versionsgruppe* gruppen[] = {&alle};
    auto quellen = fremdquellen_bestimmen(db, verlauf, gruppen, {}, json::object());
    if (!quellen) return std::unexpected(quellen.error());
    return quellen->empty() ? std::string() : std::move(quellen->front());
}

std::uint64_t token_schaetzen(std::string_view text) {
    return kontext::token_schaetzen_laenge(text.size());
}

std::uint64_t modellanfrage_schaetzen(const Modellanfrage& a) {
    return token_schaetzen(a.anweisung) + token_schaetzen(a.kontext) +
           token_schaetzen(json_kompakt(a.antwortschema)) + 128;
}

json antwortschema_mit_followups(bool followups) {
    const json text = {{"type", "string"}};
    json schema = {{"type", "object"},
                   {"properties", {{"antwort", text}, {"werkzeug", text}, {"argumente", text}}},
                   {"required", {"antwort", "werkzeug", "argumente"}},
                   {"additionalProperties", false}};
    if (!followups) return schema;
    const json eintrag = {
        {"type", "object"},
        {"properties",
         {{"account", text},
          {"messageId", text},
          {"summary", {{"type", "string"}, {"maxLength", 3000}}},
          {"question", {{"type", "string"}, {"maxLength", 1000}}},
          {"suggestions",
           {{"type", "array"},
            {"maxItems", 4},
            {"items", {{"type", "string"}, {"minLength", 1}, {"maxLength", 120}}}}}}},
        {"required", {"account", "messageId", "summary", "question"}},
        {"additionalProperties", false}};
    schema["properties"]["followUps"] = {{"type", "array"}, {"maxItems", 5}, {"items", eintrag}};
    schema["required"].push_back("followUps");
    return schema;
}

Ergebnis<Modellanfrage> modellanfrage_bauen(
    MitarbeiterDb& db, const Einstellungen& einstellungen, std::string anweisung, json eingabe,
    std::uint32_t antwort_reserve, json antwortschema, std::optional<std::int64_t> nachricht,
    std::int64_t jetzt, std::span<const kontext::Verlaufsregel> verlaufsregeln) {
    const auto& k = einstellungen.kontext;
    if (auto r = kontextgrenzen_pruefen(k); !r) return std::unexpected(r.error());
    if (!eingabe.is_object()) eingabe = json::object();
    // The hits serve the memory selection only and never reach the model.
    json treffer = json::array();
    if (auto t = eingabe.find("erinnerungsTreffer"); t != eingabe.end()) {
        if (t->is_array()) treffer = std::move(*t);
        eingabe.erase(t);
    }
    Modellanfrage a{std::move(anweisung), {}, std::move(antwortschema), antwort_reserve};

    // The reads below in one transaction: each would otherwise take and drop the database's
    // read lock on its own. The topic for the status is read again after it, as it stands then.
    auto lesen = store::Transaktion::beginnen(db.verbindung);
    if (!lesen) return std::unexpected(lesen.error());
    auto wissen = regeln_und_erinnerungen_laden(db);
    if (!wissen) return std::unexpected(wissen.error());
    json regeln = json::array();
    if (wissen->is_array())
        for (const auto& e : *wissen)
            if (e.is_object() && e.value("art", std::string()) == "regel") regeln.push_back(e);
    eingabe["regeln"] = std::move(regeln);
    auto thema = kontext::gespraech_thema_json(db.verbindung, db.gespraech);
    if (!thema) return std::unexpected(thema.error());
    eingabe["thema"] = std::move(*thema);
    // The two lists stay empty in the object: their elements are written once each and the
    // context text is put together from those texts (`kontext_schreiben`).
    eingabe["verlauf"] = json::array();
    eingabe["gedaechtnis"] = json::array();
    eingabe["archivHinweis"] = kArchivHinweis;

    const std::uint64_t fenster = k.fensterToken;
    const std::uint64_t anteil = fenster * 85 / 100;
    const std::uint64_t budget = anteil > antwort_reserve ? anteil - antwort_reserve : 0;
    // The request without its context, estimated once; the context is one piece whose length
    // grows by exactly the text of each element added to one of its empty lists.
    const std::uint64_t rest = modellanfrage_schaetzen(a);
    const auto schaetzen = [&](std::size_t kontextlaenge) {
        return rest + (kontextlaenge + 2) / 3;
    };
    std::size_t grundlaenge = json_kompakt(eingabe).size();
    const auto pflicht = schaetzen(grundlaenge);
    if (pflicht > budget) return kontext::ohne_art(std::string(kPflichtkontextZuGross));

    std::vector<kontext::Verlaufsnachricht> verlauf;
    if (eingabe.value("art", json()) == "chat") {
        // After the last compacted section: the section stands in for its rounds.
        auto geladen =
            kontext::verlaufszeilen_laden(db.verbindung, db.gespraech, nachricht, verlaufsregeln);
        if (!geladen) return std::unexpected(geladen.error());
        verlauf = std::move(*geladen);
    }
    // Every message written once, in order and with the commas between them: the history the
    // context shows, from any message on, is one piece of this text.
    std::string verlaufstext;
    std::vector<std::size_t> anfang(verlauf.size() + 1);
    {
        std::size_t laenge = 0;
        for (const auto& n : verlauf) laenge += n.text.size() + n.rolle.size() + 64;
        verlaufstext.reserve(laenge);
    }
    for (std::size_t i = 0; i < verlauf.size(); ++i) {
        if (i > 0) verlaufstext += ',';
        anfang[i] = verlaufstext.size();
        kontext::nachricht_schreiben(verlaufstext, verlauf[i]);
    }
    anfang[verlauf.size()] = verlaufstext.size() + 1;
    // The text of messages `von` to before `bis` without the commas between them.
    const auto laenge_von_bis = [&](std::size_t von, std::size_t bis) {
        return anfang[bis] - anfang[von] - (bis - von);
    };
    const auto anfaenge = kontext::rundenanfaenge(verlauf);

    const std::uint64_t erinnerung =
        std::min<std::uint64_t>((budget - pflicht) / 3, k.erinnerungToken);
    const std::uint64_t grenze = budget > erinnerung ? budget - erinnerung : 0;
    const std::size_t alle = verlauf.size();
    // Whole rounds from the newest; `ab` is the first message taken.
    std::size_t ab = alle;
    std::size_t verlaufslaenge = 0;
    for (auto r = anfaenge.rbegin(); r != anfaenge.rend(); ++r) {
        const std::size_t laenge = laenge_von_bis(*r, ab);
        if (schaetzen(listenlaenge(grundlaenge, verlaufslaenge + laenge, alle - *r)) > grenze)
            break;
        verlaufslaenge += laenge;
        ab = *r;
    }
    const std::size_t nachrichten = alle - ab;
    std::vector<std::string_view> auswahl;
    if (nachrichten > 0) auswahl.push_back(std::string_view(verlaufstext).substr(anfang[ab]));

    const json* auftrag = core::json::feld(eingabe, "nutzerauftrag");
    const std::string_view frage = auftrag && auftrag->is_string()
                                       ? std::string_view(auftrag->get_ref<const std::string&>())
                                       : std::string_view();
    // Only the statements of the memories that can lead are read; only the groups that can be
    // shown become JSON.
    auto aussagen =
        kontext::rangkandidaten_laden(db.verbindung, db.gespraech, frage, treffer, kHoechstGruppen);
    if (!aussagen) return std::unexpected(aussagen.error());
    auto abschnitte = kontext::abschnitte_suchen(db.verbindung, db.gespraech, frage);
    if (!abschnitte) return std::unexpected(abschnitte.error());
    auto geordnet = kontext::erinnerungen_ordnen(*aussagen, frage);
    kontext::erledigte_ausblenden(geordnet);
    // The memory groups lead the candidates, the sections and stored memories follow.
    const auto gruppen = kontext::versionsgruppen_waehlen(
        geordnet, kontext::erinnerungen_nach_vorrang(treffer, geordnet), kHoechstGruppen);
    std::vector<json> kandidaten;
    std::int64_t pruefbedarf = 0;
    for (auto& s : *abschnitte) {
        const auto* bedarf = core::json::feld(s, "pruefbedarf");
        if (bedarf && bedarf->is_object() && bedarf->value("noetig", json()) == true) {
            ++pruefbedarf;
            continue;
        }
        kandidaten.push_back(std::move(s));
    }
    if (pruefbedarf > 0)
        eingabe["gedaechtnisPruefbedarf"] = {{"hinweis", kPruefbedarfHinweis},
                                             {"verdichtungen", pruefbedarf}};
    if (wissen->is_array())
        for (const auto& e : *wissen)
            if (e.is_object() && e.value("art", std::string()) != "regel") kandidaten.push_back(e);
    grundlaenge = listenlaenge(json_kompakt(eingabe).size(), verlaufslaenge, nachrichten);
    const std::size_t alle_kandidaten = gruppen.size() + kandidaten.size();
    std::vector<std::string> kandidatentexte(alle_kandidaten);
    std::vector<std::size_t> gewaehlt;
    std::vector<std::string_view> gedaechtnis;
    std::size_t gedaechtnislaenge = 0;
    for (std::size_t i = 0; i < alle_kandidaten; ++i) {
        if (i < gruppen.size())
            kontext::versionsgruppe_schreiben(kandidatentexte[i], gruppen[i]);
        else
            kandidatentexte[i] = json_kompakt(kandidaten[i - gruppen.size()]);
        const auto laenge = kandidatentexte[i].size();
        const auto glieder = gewaehlt.size() + 1;
        // "[" and "]" around the elements and their commas.
        if (kontext::token_schaetzen_laenge(listenlaenge(2, gedaechtnislaenge + laenge, glieder)) >
            k.erinnerungToken)
            continue;
        if (schaetzen(listenlaenge(grundlaenge, gedaechtnislaenge + laenge, glieder)) > budget)
            continue;
        gedaechtnislaenge += laenge;
        gewaehlt.push_back(i);
    }
    json geladen = json::array();
    std::vector<const kontext::Versionsgruppe*> gezeigte_gruppen;
    std::vector<const json*> gezeigt;
    for (const auto i : gewaehlt) {
        gedaechtnis.push_back(kandidatentexte[i]);
        if (i < gruppen.size()) {
            geladen.push_back(kontext::geladene_erinnerung(gruppen[i], treffer));
            gezeigte_gruppen.push_back(&gruppen[i]);
        } else {
            gezeigt.push_back(&kandidaten[i - gruppen.size()]);
        }
    }
    {
        auto fremd = fremdquellen_bestimmen(
            db, std::span<const kontext::Verlaufsnachricht>(verlauf).subspan(ab), gezeigte_gruppen,
            gezeigt, eingabe);
        if (!fremd) return std::unexpected(fremd.error());
        a.fremdquellen = std::move(*fremd);
    }
    eingabe["archivierteNachrichten"] = alle - nachrichten;
    if (auto teil = teil_ohne_herkunft(eingabe))
        return kontext::ohne_art(std::string(kKontextteilOhneHerkunft) + *teil);
    a.kontext = kontext_schreiben(eingabe, auswahl, gedaechtnis);
    const auto genutzt = modellanfrage_schaetzen(a);
    if (genutzt > budget) return kontext::ohne_art(std::string(kKontextbudgetAus));

    if (auto c = lesen->commit(); !c) return std::unexpected(c.error());
    auto thema_jetzt = kontext::gespraech_thema_json(db.verbindung, db.gespraech);
    if (!thema_jetzt) return std::unexpected(thema_jetzt.error());
    const json stand = {{"antwortReserve", antwort_reserve},
                        {"ausgelassen", alle - nachrichten},
                        {"genutzt", genutzt},
                        {"geladeneErinnerungen", std::move(geladen)},
                        {"geschaetzt", true},
                        {"grenze", fenster},
                        {"sicherheitReserve", fenster * 15 / 100},
                        {"thema", std::move(*thema_jetzt)},
                        {"zeit", jetzt}};
    if (auto r = anzeige_schreiben(db, "kontextStand:" + std::to_string(db.gespraech),
                                   json_kompakt(stand));
        !r)
        return std::unexpected(r.error());
    return a;
}

std::vector<std::int64_t> impulse_vermerken(const Modellanfrage& anfrage) {
    return erinnerungen_aus_ergebnis(anfrage.kontext);
}

std::string freigabevorschlaege_entfernen(std::string_view text, bool aktion_wartet) {
    constexpr std::string_view kAnfang = "```vorschlaege";
    constexpr auto npos = std::string_view::npos;
    std::string aus;
    std::size_t pos = 0;  // copied up to here
    std::size_t such = 0;
    for (auto start = text.find(kAnfang); start != npos; start = text.find(kAnfang, such)) {
        such = start + kAnfang.size();
        if (start > 0 && text[start - 1] != '\n') continue;
        const auto zeile = text.find('\n', such);
        if (zeile == npos || !core::utf8::ist_leer(text.substr(such, zeile - such))) continue;
        const auto ende = text.find("```", zeile + 1);
        if (ende == npos) continue;
        auto liste = json_lesen(text.substr(zeile + 1, ende - zeile - 1));
        if (!liste || !liste->is_array()) continue;
        json behalten = json::array();
        for (const auto& e : *liste) {
            if (e.is_string()) {
                const auto erkannt = freigabe_antwort_erkennen(e.get_ref<const std::string&>());
                if (erkannt && (erkannt->nummer || (aktion_wartet && !erkannt->erlauben))) continue;
            }
            behalten.push_back(e);
        }
        if (behalten.size() == liste->size()) continue;
        aus += text.substr(pos, start - pos);
        pos = ende + 3;
        if (behalten.empty()) {
            // The block goes with the line break that led to it.
            if (aus.ends_with('\n'))
                aus.pop_back();
            else if (text.substr(pos).starts_with('\n'))
                ++pos;
        } else {
            aus += kAnfang;
            aus += '\n';
            aus += json_kompakt(behalten);
            aus += "\n```";
        }
        such = pos;
    }
    aus += text.substr(pos);
    return aus;
}

}  // namespace kelvo::mitarbeiter
