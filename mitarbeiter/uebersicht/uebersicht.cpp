/*
 * Builds the overview as one JSON object from two halves. The local half reads actions, jobs,
 * background failures and follow-ups through one database handle; the server half comes from five
 * parallel reads or from a cached copy. uebersicht_laden finishes the local half first, then adds
 * the server keys to it and finally takes out failed runs that were dismissed. An error in a local
 * step ends the whole call, while a failed server read ends up as a problem text or an empty list.
 * The time is passed in as a parameter, so that the windows can be tested.
 */
#include "mitarbeiter/uebersicht/uebersicht.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <unordered_map>

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/kel_server/hinweise.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"
#include "mitarbeiter/uebersicht/ausblendungen.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Used for local actions and jobs, for failed server runs and for the server conversations; a
// change here moves all of these windows.
constexpr std::int64_t kSiebenTageMs = 604'800'000;
constexpr std::int64_t kAchtundvierzigStundenMs = 172'800'000;
constexpr std::chrono::seconds kServerteilGueltig{15};

// Unknown and empty kinds fall through to "chat", so the page gets one of the four known triggers
// in every case.
std::string_view ausloeser(std::string_view art) {
    if (art == "ereignis" || art == "impuls") return "event";
    if (art == "briefing") return "briefing";
    if (art == "wiedervorlage") return "follow_up";
    return "chat";
}

// Parsing without exceptions yields a discarded value for broken text. That is no proper JSON
// value, so it is turned into null here before it can get into the answer.
json json_oder_null(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto w = json::parse(*text, nullptr, false);
    return w.is_discarded() ? json(nullptr) : w;
}

json text_oder_null(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

// Switches the handle back to its conversation however the step ends.
struct GespraechZurueck {
    MitarbeiterDb& db;
    std::int64_t gespraech;
    bool fertig = false;
    ~GespraechZurueck() {
        if (fertig) db.gespraech = gespraech;
    }
};

// Works in two passes: the first turns the rows into JSON so that the previews can be built for
// the whole list at once, the second wraps each entry with its origin and its approval state.
Ergebnis<json> aktionen_laden(MitarbeiterDb& db, app::Betrieb& b, std::int64_t jetzt) {
    auto zeilen = uebersichtsaktionen_laden(db, jetzt - kSiebenTageMs);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));

    json aktionen = json::array();
    for (const auto& z : *zeilen)
        aktionen.push_back(
            json{{"id", z.id},
                 {"werkzeug", z.werkzeug},
                 {"argumente", json_oder_null(z.argumente)},
                 {"status", z.status},
                 {"ergebnis", json_oder_null(z.ergebnis)},
                 {"zeit", z.zeit},
                 {"fingerabdruck", z.fingerabdruck ? json(*z.fingerabdruck) : json(nullptr)}});
    // The loop below pairs aktionen[i] with row i, so this call has to keep the length and the
    // order of the array.
    aktion_vorschau_bauen(b, aktionen);

    json aus = json::array();
    for (std::size_t i = 0; i < zeilen->size(); ++i) {
        const auto& z = (*zeilen)[i];
        // These states count as asked even without an approval time. An "erledigt" action counts
        // as asked only if it has one.
        static constexpr std::string_view kGefragt[] = {"freigabe", "abgelehnt", "bestaetigt",
                                                        "abgelaufen", "waiting_user"};
        static constexpr std::string_view kBeendet[] = {"erledigt", "abgelehnt", "cancelled",
                                                        "failed"};
        const bool gefragt = z.freigabezeit.has_value() ||
                             std::ranges::find(kGefragt, z.status) != std::end(kGefragt);
        // Stays null for a state outside kBeendet, for example "freigabe" or "laeuft".
        json beendet = nullptr;
        // The later of the two times counts: an action from three hours ago whose approval time is
        // one hour ago finished one hour ago. Without an approval time the action's own time is
        // used.
        if (std::ranges::find(kBeendet, z.status) != std::end(kBeendet))
            beendet = std::max(z.zeit, z.freigabezeit.value_or(z.zeit));
        aus.push_back(json{{"action", std::move(aktionen[i])},
                           {"origin", herkunft_bauen(z.gespraech, z.titel, z.art)},
                           {"asked", gefragt},
                           {"finishedAt", std::move(beendet)}});
    }
    return aus;
}

// The rows say which jobs belong on the page; the job objects themselves come from the job list of
// their conversation. Each row is matched to its object by id, and the order of the rows is kept.
Ergebnis<json> auftraege_laden(MitarbeiterDb& db, app::Betrieb& b, std::int64_t jetzt) {
    auto zeilen = uebersichtsauftraege_laden(db, jetzt - kSiebenTageMs);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));

    GespraechZurueck zurueck{db, db.gespraech};
    // Job lists by conversation id, so that several jobs of one conversation cost one load and one
    // resolving of mail references.
    std::unordered_map<std::int64_t, json> listen;
    json aus = json::array();
    for (const auto& z : *zeilen) {
        auto it = listen.find(z.gespraech);
        if (it == listen.end()) {
            if (auto r = gespraech_vorhanden_pruefen(db, z.gespraech); !r)
                return std::unexpected(r.error());
            // This call gets no conversation id, just the handle, so the step for z.gespraech
            // above has to come first.
            auto liste = auftragsliste_laden(db);
            if (!liste) return std::unexpected(liste.error());
            auftrag_mailbezug_aufloesen(b, *liste);
            it = listen.emplace(z.gespraech, std::move(*liste)).first;
        }
        if (!it->second.is_array()) continue;
        for (const auto& auftrag : it->second) {
            // The type is checked before the id is read, since get would throw on a wrong one. A
            // row without a matching object in its list is left out without an error.
            const auto id = auftrag.is_object() ? auftrag.find("id") : auftrag.end();
            if (id == auftrag.end() || !id->is_number_integer() || id->get<std::int64_t>() != z.id)
                continue;
            // The job is copied, not moved, because the list stays in `listen` for further rows of
            // the same conversation.
            aus.push_back(
                json{{"job", auftrag}, {"origin", herkunft_bauen(z.gespraech, z.titel, z.art)}});
            break;
        }
    }
    zurueck.fertig = true;
    return aus;
}

// One line of the page: a shortened message with the number of its failures and the earliest and
// latest time among them.
struct Fehlergruppe {
    std::string grund;
    std::int64_t zahl = 0, erste = 0, letzte = 0;
};

// Groups failures by their shortened message while the rows are walked once. The groups come out
// in the order in which their reasons were first met, so the order of the walk decides the order
// on the page.
Ergebnis<json> hintergrundfehler_laden(MitarbeiterDb& db, std::int64_t jetzt) {
    auto ausgeblendet = uebersicht_ausblendungen_laden(db.verbindung, "background");
    if (!ausgeblendet) return std::unexpected(ausgeblendet.error());
    std::vector<Fehlergruppe> gruppen;
    std::unordered_map<std::string, std::size_t> nach_grund;
    auto gelesen = hintergrundfehler_durchgehen(
        db, jetzt - kAchtundvierzigStundenMs, [&](std::string_view meldung, std::int64_t zeit) {
            // The shortened text is both the group's name and the key under which it is dismissed.
            // Messages that differ in white space alone, or only after the first 240 characters,
            // therefore fall together. With the "…" a reason has up to 241 characters, which has
            // to stay within the 300 allowed for a dismissal key.
            std::string grund = meldung_kuerzen(meldung, 240);
            // A dismissal covers failures up to and including its time. A later one with the same
            // reason opens the group again, and the count then starts at 1 without the dismissed
            // ones.
            if (const auto d = ausgeblendet->find(grund);
                d != ausgeblendet->end() && zeit <= d->second)
                return;
            // The map holds positions rather than pointers, since `gruppen` may move its elements
            // when it grows.
            if (const auto g = nach_grund.find(grund); g != nach_grund.end()) {
                auto& gruppe = gruppen[g->second];
                ++gruppe.zahl;
                gruppe.erste = std::min(gruppe.erste, zeit);
                gruppe.letzte = std::max(gruppe.letzte, zeit);
                return;
            }
            // Has to stand before the push_back: size() is still the position of the new group,
            // and `grund` is copied here before the next line moves it away.
            nach_grund.emplace(grund, gruppen.size());
            gruppen.push_back({std::move(grund), 1, zeit, zeit});
        });
    if (!gelesen) return std::unexpected(std::move(gelesen.error()));
    json aus = json::array();
    for (auto& g : gruppen)
        aus.push_back(json{{"reason", std::move(g.grund)},
                           {"count", g.zahl},
                           {"firstAt", g.erste},
                           {"lastAt", g.letzte}});
    return aus;
}

// Loads every open follow-up in full, one by one, and adds the conversation id to it under
// "gespraech". One that cannot be loaded ends the whole overview with its error.
Ergebnis<json> wiedervorlagen_laden(MitarbeiterDb& db) {
    auto zeilen = offene_wiedervorlagen_laden(db);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    GespraechZurueck zurueck{db, db.gespraech};
    json aus = json::array();
    for (const auto& [id, gespraech] : *zeilen) {
        if (auto r = gespraech_vorhanden_pruefen(db, gespraech); !r)
            return std::unexpected(r.error());
        auto w = wiedervorlage_laden(db, id);
        if (!w) return std::unexpected(w.error());
        (*w)["gespraech"] = gespraech;
        aus.push_back(std::move(*w));
    }
    zurueck.fertig = true;
    return aus;
}

// Joins an approval with the run that waits for it: the run's id leads to the local origin if the
// job is known here, or else to the server conversation.
json freigabe_eintrag(const auth::Approval& f, const Laufzuordnung& laeufe,
                      const std::unordered_map<std::string, std::string>& lauf_gespraeche,
                      bool darf_entscheiden, std::int64_t jetzt) {
    // Stays empty when the run is not among the fetched ones or has no conversation;
    // "serverConversation" is then null.
    std::optional<std::string> gespraech;
    if (const auto it = lauf_gespraeche.find(f.job_id); it != lauf_gespraeche.end())
        gespraech = it->second;
    // The server's own word on who may decide wins; `darf_entscheiden` fills in only when it is
    // absent. A time that is missing or cannot be read becomes the time of the fetch.
    return json{{"approval", json{{"id", f.id},
                                  {"title", kel_server_werkzeug_einordnen(f.tool)},
                                  {"tool", f.tool},
                                  {"args", f.args},
                                  {"canDecide", f.can_decide.value_or(darf_entscheiden)},
                                  {"requiredApprover", text_oder_null(f.required_approver)}}},
                {"origin", server_herkunft_bauen(laeufe, f.job_id, gespraech)},
                {"since", kel_zeitpunkt_ms(f.created_at).value_or(jetzt)}};
}

// Returns nothing for a run that does not belong on the page. Finished and cancelled runs go at
// once and failed ones after seven days; in other states, such as "running", age does not matter.
std::optional<json> lauf_eintrag(const auth::RunSummary& l, std::int64_t jetzt,
                                 const Laufzuordnung& laeufe) {
    // A run without a readable time counts as created now, so a failed one stays visible instead
    // of falling out of the window.
    const std::int64_t erstellt = kel_zeitpunkt_ms(l.created_at).value_or(jetzt);
    // The comparison is strict: a run that failed exactly seven days ago is still shown, one
    // second more and it is gone.
    if (l.status == "failed" && erstellt < jetzt - kSiebenTageMs) return std::nullopt;
    if (l.status == "succeeded" || l.status == "cancelled") return std::nullopt;
    return json{{"id", l.id},
                {"status", l.status},
                {"title", meldung_kuerzen(l.prompt, 160)},
                {"error", text_oder_null(l.last_error)},
                {"createdAt", erstellt},
                {"origin", server_herkunft_bauen(laeufe, l.id, l.conversation_id)}};
}

std::optional<json> automation_eintrag(const auth::Automation& a) {
    // The entry is about the next due time, so an automation whose time cannot be read, such as
    // "morgen", is left out.
    const auto faellig = kel_zeitpunkt_ms(a.next_due_at);
    if (!faellig) return std::nullopt;
    return json{{"id", a.id},
                {"name", a.name},
                {"nextDueAt", *faellig},
                {"origin", a.origin},
                {"error", text_oder_null(a.last_error)}};
}

// Takes the page by value so that its items can be moved out; anything else in the page is
// dropped, while the error passes through unchanged.
template <class T>
std::expected<std::vector<T>, auth::KelServerFehler> nur_eintraege(
    std::expected<auth::Page<T>, auth::KelServerFehler> seite) {
    if (!seite) return std::unexpected(std::move(seite.error()));
    return std::move(seite->items);
}

}  // namespace

// Walks the text character by character and remembers white space as a pending gap. The gap
// becomes a blank only when another character follows, which is why white space at the end neither
// appears nor leads to a "…".
std::string meldung_kuerzen(std::string_view text, std::size_t n) {
    std::string aus;
    std::size_t zeichen = 0;
    bool luecke = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t anfang = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        if (platform::ist_leerraum(c)) {
            // False while nothing has been written yet, so white space at the start leaves no
            // blank.
            luecke = !aus.empty();
            continue;
        }
        if (luecke) {
            // The blank counts as a character too. "ab cd" with n = 2 has no room for it and gives
            // "ab…"; with n = 3 the blank fits, the "c" does not, and the result is "ab …".
            if (zeichen == n) return aus + "…";
            aus.push_back(' ');
            ++zeichen;
        }
        luecke = false;
        // Tested when a further character is at hand, not after the last one, so a text of exactly
        // n characters stays whole.
        if (zeichen == n) return aus + "…";
        // Copies the bytes just read from the source, so multi-byte characters are neither split
        // nor encoded anew.
        aus.append(text.substr(anfang, pos - anfang));
        ++zeichen;
    }
    return aus;
}

json herkunft_bauen(std::int64_t gespraech, std::string_view titel, std::string_view art) {
    return json{{"conversationId", gespraech},
                {"conversationTitle", titel},
                {"trigger", ausloeser(art)},
                {"note", nullptr}};
}

json server_herkunft_bauen(const Laufzuordnung& laeufe, std::string_view auftrag,
                           const std::optional<std::string>& gespraech) {
    // A job known here points to its local conversation, and the record then has no
    // "serverConversation" key at all. Callers have to treat that key as optional.
    if (const auto it = laeufe.find(std::string(auftrag)); it != laeufe.end())
        return herkunft_bauen(it->second.first, it->second.second, "chat");
    // Conversation id 0 with a fixed title marks an entry that has no local conversation.
    return json{{"conversationId", 0},
                {"conversationTitle", "Kel-Server"},
                {"trigger", "chat"},
                {"note", nullptr},
                {"serverConversation", text_oder_null(gespraech)}};
}

Ergebnis<json> uebersicht_lokal_laden(MitarbeiterDb& db, app::Betrieb& b, std::int64_t jetzt) {
    // Stands before the reads, so that whatever the reconciliation changes in the database is
    // already in the lists below.
    if (auto r = reconcile_action_receipts(db, b, jetzt); !r) return std::unexpected(r.error());
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    json briefing = nullptr;
    // A plan that is switched off leaves `briefing` null. An active one gives a label such as
    // "werktags um 07:45 Uhr".
    if (const auto& plan = einstellungen->briefing; plan.aktiv)
        briefing = json{{"label", std::string(plan.werktags ? "werktags" : "täglich") + " um " +
                                      plan.uhrzeit + " Uhr"},
                        {"nextAt", nullptr}};
    // The runs are not known at this point, so just the dismissed ids are handed on;
    // uebersicht_laden uses them and removes the key.
    auto laeufe = uebersicht_ausblendungen_laden(db.verbindung, "run");
    if (!laeufe) return std::unexpected(laeufe.error());
    json ausgeblendet = json::array();
    for (const auto& [schluessel, bis] : *laeufe) ausgeblendet.push_back(schluessel);
    auto aktionen = aktionen_laden(db, b, jetzt);
    if (!aktionen) return aktionen;
    auto auftraege = auftraege_laden(db, b, jetzt);
    if (!auftraege) return auftraege;
    auto fehler = hintergrundfehler_laden(db, jetzt);
    if (!fehler) return fehler;
    auto wiedervorlagen = wiedervorlagen_laden(db);
    if (!wiedervorlagen) return wiedervorlagen;
    return json{{"dismissedRuns", std::move(ausgeblendet)},
                {"actions", std::move(*aktionen)},
                {"jobs", std::move(*auftraege)},
                {"backgroundFailures", std::move(*fehler)},
                {"followUps", std::move(*wiedervorlagen)},
                {"briefing", std::move(briefing)}};
}

// Four reads get a thread of their own and the fifth runs on the calling one. The lambdas refer to
// `zugang`, which is sound because the function does not return before every future has been
// collected.
Serverabruf uebersicht_server_abrufen(const auth::KelServerZugang& zugang) {
    auto freigaben = std::async(std::launch::async, [&] {
        return nur_eintraege(auth::kel_server_freigaben_abrufen(zugang));
    });
    auto laeufe = std::async(
        std::launch::async, [&] { return nur_eintraege(auth::kel_server_laeufe_abrufen(zugang)); });
    auto automationen = std::async(std::launch::async, [&] {
        return nur_eintraege(auth::kel_server_automationen_abrufen(zugang));
    });
    auto mailfragen = std::async(std::launch::async, [&] {
        return nur_eintraege(auth::kel_server_mailfragen_abrufen(zugang));
    });
    auto gespraeche = nur_eintraege(auth::kel_server_gespraeche_abrufen(zugang));
    return Serverabruf{freigaben.get(), laeufe.get(), automationen.get(), mailfragen.get(),
                       std::move(gespraeche)};
}

// Has the same keys as the filled server part, so the page finds each list whether or not the
// server could be asked.
json uebersicht_serverteil_leer(std::optional<std::string_view> problem) {
    return json{{"serverApprovals", json::array()},
                {"serverRuns", json::array()},
                {"automations", json::array()},
                {"mailQuestions", json::array()},
                {"mailQuestionsMore", 0},
                {"serverConversations", json::array()},
                {"serverConversationsMore", 0},
                {"serverProblem", problem ? json(*problem) : json(nullptr)}};
}

json uebersicht_serverteil_bauen(const Serverabruf& abruf, const KelServerZuordnungen& z,
                                 std::int64_t jetzt) {
    // Approvals are looked at first, so their error is the one reported when both reads failed.
    const auth::KelServerFehler* fehler = !abruf.freigaben ? &abruf.freigaben.error()
                                          : !abruf.laeufe  ? &abruf.laeufe.error()
                                                           : nullptr;
    if (fehler) {
        if (fehler->art == auth::KelServerFehler::Art::KeineAntwort)
            return uebersicht_serverteil_leer(kServerAntwortetNicht);
        // The joined text is a temporary that lives until this call has returned. The callee
        // copies it into the JSON and must not keep the view.
        return uebersicht_serverteil_leer(std::string(kServerUebersichtFehlt) +
                                          auth::kel_server_fehler_text(*fehler));
    }
    const auto& laeufe = *abruf.laeufe;
    // Leads from a run to its server conversation for the approvals below. Runs with an
    // invalidated history are included, since they are sorted out later; with a repeated id the
    // last one counts.
    std::unordered_map<std::string, std::string> lauf_gespraeche;
    for (const auto& l : laeufe)
        if (l.conversation_id) lauf_gespraeche.insert_or_assign(l.id, *l.conversation_id);

    json freigaben = json::array();
    for (const auto& f : *abruf.freigaben) {
        if (f.decision != "pending") continue;
        // An approval without a job status is kept. With one, the job has to be waiting: a pending
        // approval of a job that is "running" is left out.
        if (f.job_status && *f.job_status != "waiting_approval") continue;
        freigaben.push_back(
            freigabe_eintrag(f, z.bekannte_auftraege, lauf_gespraeche, z.betreiber, jetzt));
    }
    json runs = json::array();
    for (const auto& l : laeufe) {
        if (l.history_invalidated) continue;
        if (auto e = lauf_eintrag(l, jetzt, z.bekannte_auftraege)) runs.push_back(std::move(*e));
    }
    json automationen = json::array();
    // A failed read gives an empty list here and no problem text.
    if (abruf.automationen)
        for (const auto& a : *abruf.automationen)
            if (a.enabled)
                if (auto e = automation_eintrag(a)) automationen.push_back(std::move(*e));
    // Named empty lists make both sides of the conditions below objects of the same type, so the
    // fetched lists are passed on without a copy.
    static const std::vector<auth::MailQuestion> kKeineFragen;
    static const std::vector<auth::ConversationSummary> kKeineGespraeche;
    const json fragen(serverliste_seite_json(abruf.mailfragen ? *abruf.mailfragen : kKeineFragen));
    const json verlauf(serververlauf_seite_json(
        laeufe, abruf.gespraeche ? *abruf.gespraeche : kKeineGespraeche, z.bekannte_auftraege,
        z.gespraeche, z.eigene_gespraeche, jetzt - kSiebenTageMs, jetzt));
    return json{{"serverApprovals", std::move(freigaben)},
                {"serverRuns", std::move(runs)},
                {"automations", std::move(automationen)},
                {"mailQuestions", fragen.at("items")},
                {"mailQuestionsMore", fragen.at("more")},
                {"serverConversations", verlauf.at("items")},
                {"serverConversationsMore", verlauf.at("more")},
                {"serverProblem", nullptr}};
}

// Compares the state as well as the id, so a run that has the id of a dismissed one but is
// "running" stays on the page. Entries without a text id are kept.
json ausgeblendete_laeufe_entfernen(const json& laeufe,
                                    const std::vector<std::string>& ausgeblendet) {
    json aus = json::array();
    for (const auto& l : laeufe) {
        const auto* status = core::json::feld(l, "status");
        const auto* id = core::json::feld(l, "id");
        if (status && *status == "failed" && id && id->is_string() &&
            std::ranges::find(ausgeblendet, id->get_ref<const std::string&>()) !=
                ausgeblendet.end())
            continue;
        aus.push_back(l);
    }
    return aus;
}

Ergebnis<json> uebersicht_laden(app::Betrieb& b,
                                const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                                std::int64_t jetzt) {
    json lokal;
    {
        // The block ends the life of the handle before the server is asked, so the database is not
        // held open during the network reads.
        auto db = mitarbeiter_db_oeffnen(b.datenordner);
        if (!db) return std::unexpected(db.error());
        auto l = uebersicht_lokal_laden(*db, b, jetzt);
        if (!l) return l;
        lokal = std::move(*l);
    }
    auto stand = kel_server_zuordnungen_laden(b.datenordner, speicher);
    if (!stand) return std::unexpected(stand.error());

    json server;
    // No link is a normal state and carries no problem text; a link whose access is missing
    // carries the text that explains it.
    if (std::holds_alternative<KelNichtVerbunden>(*stand)) {
        server = uebersicht_serverteil_leer(std::nullopt);
    } else if (const auto* fehlt = std::get_if<KelZugangFehlt>(&*stand)) {
        server = uebersicht_serverteil_leer(fehlt->text);
    } else {
        const auto& z = std::get<KelServerZuordnungen>(*stand);
        {
            // The lock covers just the look-up. It is released before the fetch, so a slow server
            // does not keep others waiting for it.
            auto [lock, eintrag] = kel_uebersicht_serverstand_sperren();
            // The key ties the copy to the link it was fetched for, so a changed link does not get
            // the old lists. The age is cut to whole seconds: 14.9 s counts as 14 and is still
            // valid, 15 s is not.
            if (*eintrag && (*eintrag)->schluessel == z.schluessel &&
                std::chrono::duration_cast<std::chrono::seconds>(
                    kel_uhr_jetzt() - (*eintrag)->geladen) < kServerteilGueltig)
                server = (*eintrag)->abschnitt;
        }
        if (server.is_null()) {
            // Taken afresh, because `jetzt` was fixed before the local part was read. The windows
            // and substitute times of the server part refer to this moment.
            const std::int64_t abrufzeit = kel_jetzt_ms();
            server = uebersicht_serverteil_bauen(uebersicht_server_abrufen(z.zugang), z, abrufzeit);
            // A part with a problem is not kept, so the next call asks the server again. Failed
            // automations, mail questions or conversations set no problem, and a part with such an
            // empty list is kept.
            if (server.at("serverProblem").is_null()) {
                auto [lock, eintrag] = kel_uebersicht_serverstand_sperren();
                *eintrag = KelUebersichtServerstand{z.schluessel, kel_uhr_jetzt(), server};
            }
        }
    }
    // The values are copied after the cache was filled, so the cached copy still holds the
    // dismissed runs.
    for (auto& [schluessel, wert] : server.items()) lokal[schluessel] = wert;

    std::vector<std::string> ausgeblendet;
    // The key is for internal use and leaves the answer in every case. If one of its values is not
    // text, no run is hidden.
    if (const auto it = lokal.find("dismissedRuns"); it != lokal.end()) {
        if (it->is_array() && std::ranges::all_of(*it, [](const json& w) { return w.is_string(); }))
            for (const auto& w : *it) ausgeblendet.push_back(w.get<std::string>());
        lokal.erase(it);
    }
    // Done on each call and not before caching, so a new dismissal takes effect at once even while
    // the cached part answers.
    if (auto& runs = lokal["serverRuns"]; runs.is_array())
        runs = ausgeblendete_laeufe_entfernen(runs, ausgeblendet);
    return lokal;
}

Ergebnis<void> uebersicht_eintraege_ausblenden(const std::filesystem::path& datenordner,
                                               const json& eintraege, std::int64_t jetzt) {
    // Read before the database is opened, so malformed input ends here without touching it.
    auto liste = ausblendungen_lesen(eintraege);
    if (!liste) return std::unexpected(liste.error());
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    return uebersicht_ausblenden(db->verbindung, *liste, jetzt);
}

}  // namespace kelvo::mitarbeiter
