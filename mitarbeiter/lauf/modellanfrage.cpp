/*
 * Assembles the request for one model call and keeps it inside a token budget, then offers two
 * helpers for what surrounds that call. modellanfrage_bauen first lays down the mandatory context,
 * next adds chat rounds from the newest backwards, and last fills the remainder with memories, so
 * each stage sees what the earlier ones have used. Sizes are estimated from the length of the JSON
 * text, which is why empty lists are put in place before anything is measured. impulse_vermerken
 * reads back from the finished context which memories got in. freigabevorschlaege_entfernen works
 * on plain answer text and shares no state with the rest.
 */
#include "mitarbeiter/lauf/modellanfrage.hpp"

#include "core/utf8.hpp"
#include "mitarbeiter/lauf/anweisungen.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::size_t kHoechstGruppen = 30;
// Stands in the context beside the number of sections left out, so the model learns that they
// exist without seeing their text.
constexpr std::string_view kPruefbedarfHinweis =
    "Frühere Verdichtungen dieses Themas wurden wegen geänderter oder ungeklärter Grundlagen "
    "nicht geladen. Bei Bezug zur aktuellen Aufgabe gedaechtnis.akte und Originalbelege prüfen; "
    "nötige Klärung im Chat ansprechen.";

}  // namespace

// Counts bytes, not characters: an "ü" in UTF-8 weighs two.
std::uint64_t token_schaetzen(std::string_view text) { return kontext::token_schaetzen_laenge(text.size()); }

// Used twice by modellanfrage_bauen: with an empty context for the fixed part, and on the finished
// request as the final check. The schema counts as its JSON text.
std::uint64_t modellanfrage_schaetzen(const Modellanfrage& a) {
    return token_schaetzen(a.anweisung) + token_schaetzen(a.kontext) +
           token_schaetzen(json_text(a.antwortschema)) + 128;
}

// argumente is a string, so tool arguments arrive as text and need parsing of their own. With
// followups the list is required but may be empty; inside an entry, suggestions may be missing.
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

// Fails when the settings are out of bounds, a read or write fails, or the mandatory context alone
// exceeds the budget. The keys set below replace entries of the same name in eingabe, and an
// eingabe that is no object counts as an empty one.
Ergebnis<Modellanfrage> modellanfrage_bauen(MitarbeiterDb& db, const Einstellungen& einstellungen,
                                            std::string anweisung, json eingabe,
                                            std::uint32_t antwort_reserve, json antwortschema,
                                            std::optional<std::int64_t> nachricht,
                                            std::int64_t jetzt,
                                            std::span<const kontext::Verlaufsregel> verlaufsregeln) {
    const auto& k = einstellungen.kontext;
    if (auto r = kontextgrenzen_pruefen(k); !r) return std::unexpected(r.error());
    if (!eingabe.is_object()) eingabe = json::object();
    // The hits serve the memory selection only and never reach the model.
    json treffer = json::array();
    // Taken out before the first measurement, so the hits cost no budget.
    if (auto t = eingabe.find("erinnerungsTreffer"); t != eingabe.end()) {
        if (t->is_array()) treffer = std::move(*t);
        eingabe.erase(t);
    }
    Modellanfrage a{std::move(anweisung), {}, std::move(antwortschema), antwort_reserve};

    auto wissen = regeln_und_erinnerungen_laden(db);
    if (!wissen) return std::unexpected(wissen.error());
    json regeln = json::array();
    // Rules are mandatory and go in whole. The other entries of wissen come back further down as
    // the last memory candidates.
    if (wissen->is_array())
        for (const auto& e : *wissen)
            if (e.is_object() && e.value("art", std::string()) == "regel") regeln.push_back(e);
    eingabe["regeln"] = std::move(regeln);
    auto thema = kontext::gespraech_thema_json(db.verbindung, db.gespraech);
    if (!thema) return std::unexpected(thema.error());
    eingabe["thema"] = std::move(*thema);
    // The empty lists are measured with the base, so their keys and brackets are already paid for
    // when elements are added.
    eingabe["verlauf"] = json::array();
    eingabe["gedaechtnis"] = json::array();
    eingabe["archivHinweis"] = kArchivHinweis;

    const std::uint64_t fenster = k.fensterToken;
    // With a window of 100,000 and a reserve of 4,000: 85,000 may be filled, which leaves a budget
    // of 81,000. The comparison below keeps the unsigned subtraction from wrapping when the
    // reserve is larger.
    const std::uint64_t anteil = fenster * 85 / 100;
    const std::uint64_t budget = anteil > antwort_reserve ? anteil - antwort_reserve : 0;
    // The request without its context, estimated once; the context is one piece whose length
    // grows by exactly the text of each element added to one of its empty lists.
    const std::uint64_t rest = modellanfrage_schaetzen(a);
    // Rounds up: 10 bytes count as 4 tokens. This has to match token_schaetzen_laenge, or the
    // running sums drift from the final check.
    const auto schaetzen = [&](std::size_t kontextlaenge) {
        return rest + (kontextlaenge + 2) / 3;
    };
    // n elements need n - 1 commas: a base of 100 with three elements of 60 bytes in total gives
    // 162.
    const auto mit_liste = [](std::size_t grund, std::size_t inhalt, std::size_t glieder) {
        return grund + inhalt + (glieder > 1 ? glieder - 1 : 0);
    };
    std::size_t grundlaenge = json_text(eingabe).size();
    const auto pflicht = schaetzen(grundlaenge);
    if (pflicht > budget) return std::unexpected(std::string(kPflichtkontextZuGross));

    std::vector<std::vector<json>> runden;
    // Other kinds of job load no history and keep an empty verlauf. A missing art reads as null
    // and counts as such.
    if (eingabe.value("art", json()) == "chat") {
        // After the last compacted section: the section stands in for its rounds.
        auto verlauf =
            kontext::gespraechsverlauf_laden(db.verbindung, db.gespraech, nachricht, verlaufsregeln);
        if (!verlauf) return std::unexpected(verlauf.error());
        std::vector<json> nachrichten;
        nachrichten.reserve(verlauf->size());
        for (auto& n : *verlauf) nachrichten.push_back(std::move(n));
        runden = verlauf_in_runden(nachrichten);
    }
    // Holds back a third of what is free for memories, capped by the setting. With a budget of
    // 81,000 and 21,000 mandatory that is 20,000. The check above guarantees that budget - pflicht
    // is not negative.
    const std::uint64_t erinnerung =
        std::min<std::uint64_t>((budget - pflicht) / 3, k.erinnerungToken);
    const std::uint64_t grenze = budget > erinnerung ? budget - erinnerung : 0;
    std::size_t alle = 0;
    for (const auto& r : runden) alle += r.size();
    std::size_t genommen = 0;  // rounds from the newest
    std::size_t nachrichten = 0, verlaufslaenge = 0;
    // Stops at the first round that does not fit instead of skipping it, so the history stays an
    // unbroken run up to the newest message. A round goes in whole or not at all.
    for (auto r = runden.rbegin(); r != runden.rend(); ++r) {
        std::size_t laenge = 0;
        for (const auto& n : *r) laenge += json_text(n).size();
        const auto glieder = nachrichten + r->size();
        if (schaetzen(mit_liste(grundlaenge, verlaufslaenge + laenge, glieder)) > grenze) break;
        verlaufslaenge += laenge;
        nachrichten = glieder;
        ++genommen;
    }
    json auswahl = json::array();
    // Forward again, so the model reads the rounds in their stored order. The messages are moved
    // out, hence alle was counted beforehand.
    for (auto r = runden.end() - static_cast<std::ptrdiff_t>(genommen); r != runden.end(); ++r)
        for (auto& n : *r) auswahl.push_back(std::move(n));
    eingabe["verlauf"] = std::move(auswahl);

    const json* auftrag = json_feld(eingabe, "nutzerauftrag");
    // A view into the string held by eingabe: nutzerauftrag must stay untouched until the last use
    // of frage. Without a text the view is empty.
    const std::string_view frage =
        auftrag && auftrag->is_string() ? std::string_view(auftrag->get_ref<const std::string&>())
                                        : std::string_view();
    // The topic's statements are read once: the sections' need for review rests on them too.
    auto des_themas = kontext::erinnerungen_des_themas(db.verbindung, db.gespraech);
    if (!des_themas) return std::unexpected(des_themas.error());
    // Must run before des_themas is moved away in the next statement.
    auto abschnitte = kontext::abschnitte_suchen(db.verbindung, db.gespraech, frage, *des_themas);
    if (!abschnitte) return std::unexpected(abschnitte.error());
    const json aussagen = kontext::erledigte_ausblenden(
        kontext::erinnerungen_ordnen(std::move(*des_themas), frage));
    // The order of kandidaten is the priority: version groups first, then sections, then the
    // remaining knowledge.
    std::vector<json> kandidaten = kontext::erinnerung_versionsgruppen(
        aussagen, kontext::erinnerungen_nach_vorrang(treffer, aussagen), kHoechstGruppen);
    std::int64_t pruefbedarf = 0;
    for (auto& s : *abschnitte) {
        const auto* bedarf = json_feld(s, "pruefbedarf");
        // Just a literal true leaves a section out; a missing or different value lets it in.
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
    // Measured anew, because the chosen history and perhaps the review hint have been added since.
    grundlaenge = json_text(eingabe).size();
    json gedaechtnis = json::array();
    std::size_t gedaechtnislaenge = 0;
    // A candidate that is too large is skipped, and smaller ones after it still get their chance.
    // Two limits apply: the list's own share and the whole budget. Room the history left unused
    // can thus go to memories, up to erinnerungToken.
    for (auto& c : kandidaten) {
        const auto laenge = json_text(c).size();
        const auto glieder = gedaechtnis.size() + 1;
        // "[" and "]" around the elements and their commas.
        if (kontext::token_schaetzen_laenge(mit_liste(2, gedaechtnislaenge + laenge, glieder)) >
            k.erinnerungToken)
            continue;
        if (schaetzen(mit_liste(grundlaenge, gedaechtnislaenge + laenge, glieder)) > budget)
            continue;
        gedaechtnislaenge += laenge;
        gedaechtnis.push_back(std::move(c));
    }
    // Collected before the list is moved into eingabe.
    json geladen = json::array();
    for (const auto& g : gedaechtnis)
        if (kontext::ganzzahl_feld(g, "erinnerung"))
            geladen.push_back(kontext::geladene_erinnerung(g, treffer));
    eingabe["gedaechtnis"] = std::move(gedaechtnis);
    eingabe["archivierteNachrichten"] = alle - nachrichten;
    a.kontext = json_text(eingabe);
    // Estimates the finished text as one piece, including the keys added since the last
    // measurement.
    const auto genutzt = modellanfrage_schaetzen(a);
    if (genutzt > budget) return std::unexpected(std::string(kKontextbudgetAus));

    auto thema_jetzt = kontext::gespraech_thema_json(db.verbindung, db.gespraech);
    if (!thema_jetzt) return std::unexpected(thema_jetzt.error());
    // The latest state per conversation, overwritten by the next request. genutzt leaves out the
    // answer reserve, while grenze is the full window.
    const json stand = {{"antwortReserve", antwort_reserve},
                        {"ausgelassen", alle - nachrichten},
                        {"genutzt", genutzt},
                        {"geladeneErinnerungen", std::move(geladen)},
                        {"geschaetzt", true},
                        {"grenze", fenster},
                        {"sicherheitReserve", fenster * 15 / 100},
                        {"thema", std::move(*thema_jetzt)},
                        {"zeit", jetzt}};
    if (auto r = meta_schreiben(db, "kontextStand:" + std::to_string(db.gespraech),
                                json_text(stand));
        !r)
        return std::unexpected(r.error());
    return a;
}

// Reads the finished context rather than the candidates, so memories that did not fit are absent.
// An unreadable context yields an empty list.
std::vector<std::int64_t> impulse_vermerken(const Modellanfrage& anfrage) {
    std::vector<std::int64_t> ids;
    const auto kontext = json_lesen(anfrage.kontext);
    const auto* liste = kontext ? json_feld(*kontext, "gedaechtnis") : nullptr;
    if (liste && liste->is_array())
        for (const auto& g : *liste)
            if (const auto id = kontext::ganzzahl_feld(g, "erinnerung")) ids.push_back(*id);
    return ids;
}

// Drops an entry recognised as an approval reply if it carries a number, or if an action waits and
// erlauben is not set. All other entries stay, and so does a block that is malformed or unclosed.
std::string freigabevorschlaege_entfernen(std::string_view text, bool aktion_wartet) {
    constexpr std::string_view kAnfang = "```vorschlaege";
    constexpr auto npos = std::string_view::npos;
    std::string aus;
    std::size_t pos = 0;  // copied up to here
    std::size_t such = 0;
    for (auto start = text.find(kAnfang); start != npos; start = text.find(kAnfang, such)) {
        // Moves on even when the block is rejected, so the loop advances; pos stays behind and the
        // rejected text is copied later.
        such = start + kAnfang.size();
        if (start > 0 && text[start - 1] != '\n') continue;
        const auto zeile = text.find('\n', such);
        // Just blanks may follow the marker on its line; a longer word that starts the same way is
        // no match.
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
        // Nothing was dropped: the block keeps its original bytes instead of being written anew.
        if (behalten.size() == liste->size()) continue;
        aus += text.substr(pos, start - pos);
        pos = ende + 3;
        // "A", block, "B" on lines of their own become "A\nB". At the very start of the text the
        // break after the block goes instead.
        if (behalten.empty()) {
            // The block goes with the line break that led to it.
            if (aus.ends_with('\n'))
                aus.pop_back();
            else if (text.substr(pos).starts_with('\n'))
                ++pos;
        } else {
            aus += kAnfang;
            aus += '\n';
            aus += json_text(behalten);
            // No line break at the end, because the one behind the old fence is still to be
            // copied.
            aus += "\n```";
        }
        such = pos;
    }
    aus += text.substr(pos);
    return aus;
}

}  // namespace kelvo::mitarbeiter
