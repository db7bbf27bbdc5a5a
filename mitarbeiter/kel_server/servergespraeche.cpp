/*
 * Carries out requests made directly to the Kel server, copies server conversations into the local
 * database and builds the JSON for the overview's lists. The direct requests first get access data
 * and link from kel_anfragezugang_lesen, then call the server, and write to the database
 * afterwards. The overview's server state is kept in one variable behind a mutex; operations that
 * may change what the server reports discard it. Approval decisions and fetched conversations also
 * call kel_server_wecken, after the discard. The page builders at the end work purely on their
 * arguments and touch neither database nor server.
 */
#include "mitarbeiter/kel_server/servergespraeche.hpp"

#include <algorithm>
#include <mutex>

#include <unicode/uchar.h>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/kel_server/laeufe.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_nachrichten.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::ordered_json;
using Art = auth::KelServerFehler::Art;

constexpr std::string_view kMailfragenSchluessel = "kelServerMailQuestions";

// Guards g_uebersicht, which is reached only through the two kel_uebersicht_serverstand functions
// below. An empty optional means that no state is kept.
std::mutex g_uebersicht_mutex;
std::optional<KelUebersichtServerstand> g_uebersicht;

// Any other status, including one unknown here, counts as still running. The mail answer then
// cancels the run, the adoption stores it without an answer and the history shows it as running.
bool endgueltig(std::string_view status) {
    return status == "succeeded" || status == "failed" || status == "cancelled";
}

// The non-empty pieces between runs of Unicode white space, joined by one blank.
std::string leerraum_zusammenziehen(std::string_view text) {
    std::string aus;
    bool luecke = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t anfang = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
            // White space is only noted here and written as one blank before the next visible
            // character. Leading space is dropped because aus is still empty, trailing space
            // because no character follows: "  a \t b " becomes "a b".
            luecke = !aus.empty();
            continue;
        }
        if (luecke) aus.push_back(' ');
        luecke = false;
        // Copies the original bytes of the character just read, from anfang up to the position
        // that naechstes advanced to.
        aus.append(text.substr(anfang, pos - anfang));
    }
    return aus;
}

std::string kuerzen_mit_ellipse(std::string text, std::size_t hoechst) {
    // The limit counts characters and includes the ellipsis: with 5, "abcdefg" becomes "abcd…".
    // Zero means no limit, and returning early for it also keeps hoechst - 1 from wrapping around.
    if (hoechst == 0 || core::utf8::zeichen_zahl(text) <= hoechst) return text;
    std::string aus(core::utf8::zeichen_anfang(text, hoechst - 1));
    aus += "…";
    return aus;
}

// Drops the remembered openings without naming a code, so it is not limited to the question being
// answered. The database is opened just for this step.
Ergebnis<void> mailfragen_vergessen(const std::filesystem::path& datenordner) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    return kel_mailfragen_vergessen(*db);
}

}  // namespace

// ---- Access of a direct request

Ergebnis<std::pair<auth::KelServerZugang, Connection>> kel_anfragezugang_lesen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    // Checks the link before the credential store, so a user without a connection reads that
    // message and not one about the store. A stored link that is switched off is treated like no
    // link at all.
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto link = kel_server_verbindung_lesen(*db);
    if (!link) return std::unexpected(link.error());
    if (!*link || !(*link)->connected) return kontext::ohne_art(std::string(kNichtVerbunden));
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
    auto zugang = kel_server_zugang_laden(**link, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    if (!*zugang) return kontext::ohne_art(kel_server_zugang_fehlt_text(**link));
    // The link is handed out along with the access data, so a caller can tell later which server
    // and user its request was made for.
    return std::pair{std::move(**zugang), std::move(**link)};
}

// The pointer may be used only as long as the returned lock lives. Keep both together, and do not
// call kel_uebersicht_serverstand_verwerfen from the same thread meanwhile: the mutex is not
// recursive.
std::pair<std::unique_lock<std::mutex>, std::optional<KelUebersichtServerstand>*>
kel_uebersicht_serverstand_sperren() {
    return {std::unique_lock(g_uebersicht_mutex), &g_uebersicht};
}

void kel_uebersicht_serverstand_verwerfen() {
    const std::lock_guard lock(g_uebersicht_mutex);
    g_uebersicht.reset();
}

// ---- Approval decisions

Ergebnis<void> kel_server_entscheiden(const std::filesystem::path& datenordner,
                                      const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                                      std::string_view freigabe, bool erlaubt) {
    auto zugang = kel_anfragezugang_lesen(datenordner, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    // The id becomes part of the request path below, so it has to pass the check first, and only
    // the checked value is used.
    auto id = auth::kel_server_kennung_pruefen(freigabe);
    if (!id) return kontext::ohne_art(auth::kel_server_fehler_text(id.error()));
    const auto& z = zugang->first;
    auto anfrage = auth::kel_server_anfrage_bauen(z, "POST", "/approvals/" + *id + "/decision");
    anfrage.kopfzeilen.emplace_back("Content-Type", "application/json");
    anfrage.body = ordered_json{{"decision", erlaubt ? "approved" : "denied"}}.dump();
    if (auto r = auth::kel_server_json_anfrage(z, std::move(anfrage)); !r)
        return kontext::ohne_art(auth::kel_server_fehler_text(r.error()));
    // Reached only when the server accepted the decision; after a failure the kept state stays.
    // Discarding comes before waking, so work started by the wake-up does not find the state from
    // before the decision.
    kel_uebersicht_serverstand_verwerfen();
    kel_server_wecken();
    return {};
}

// ---- Mail questions

namespace {

// Discards the overview's server state when its scope ends, whichever return is taken. It cannot
// be copied, so one object discards once.
struct Verwerfen {
    Verwerfen() = default;
    Verwerfen(const Verwerfen&) = delete;
    Verwerfen& operator=(const Verwerfen&) = delete;
    ~Verwerfen() { kel_uebersicht_serverstand_verwerfen(); }
};

// Lists and opens the questions and remembers the opening; answers the conversation.
Ergebnis<std::string> mailfragen_oeffnen(const std::filesystem::path& datenordner,
                                         const auth::KelServerZugang& zugang,
                                         const Connection& link, std::string_view code) {
    // The list is fetched before the opening because the opening takes no code. This way an
    // outdated code is refused before anything is opened at the server.
    auto liste = auth::kel_server_mailfragen_abrufen(zugang);
    if (!liste) return kontext::ohne_art(auth::kel_server_fehler_text(liste.error()));
    std::vector<std::string> codes;
    codes.reserve(liste->items.size());
    for (const auto& f : liste->items) codes.push_back(f.code);
    if (std::ranges::find(codes, code) == codes.end())
        return kontext::ohne_art(std::string(
            "Diese Mailfrage ist nicht mehr offen oder noch nicht an der Reihe. Die Übersicht "
            "zeigt gleich den neuen Stand."));
    auto geoeffnet = auth::kel_server_mailfragen_oeffnen(zugang);
    if (!geoeffnet) {
        // The last question can disappear between listing and opening, so this case gets its own
        // message instead of the general error text.
        if (geoeffnet.error().art == Art::EintragUnbekannt)
            return kontext::ohne_art(std::string("Am Kel-Server ist keine Mailfrage mehr offen."));
        return kontext::ohne_art(auth::kel_server_fehler_text(geoeffnet.error()));
    }
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Stores the conversation together with all listed codes, not just the one asked for. A later
    // answer to another of these questions finds the conversation and skips the opening.
    if (auto r = kel_mailfragen_merken(*db, link.server, link.userId, geoeffnet->conversation_id,
                                       codes, kel_jetzt_ms());
        !r)
        return std::unexpected(r.error());
    return std::move(geoeffnet->conversation_id);
}

}  // namespace

Ergebnis<std::string> kel_server_mailfrage_beantworten(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view code,
    std::optional<std::uint32_t> wahl, bool spaeter) {
    // Answers a question by starting a run with a checked prompt in the conversation opened for
    // it. The result is the server's confirmation text; a refused decision comes back as an error.
    auto zugang = kel_anfragezugang_lesen(datenordner, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    // Placed after the access check: without access nothing was sent and the kept state can stay.
    // From here on each return discards it, errors included, because questions may have been
    // opened by then.
    const Verwerfen verwerfen;
    const auto& [z, link] = *zugang;
    auto prompt = mailfrage_wahl_pruefen(code, wahl, spaeter);
    if (!prompt) return std::unexpected(prompt.error());

    // At most two rounds. If the server no longer knows the remembered conversation, the first
    // round forgets it and the second opens a new one. Should that fail in the same way, the error
    // is returned.
    for (int versuch = 1;; ++versuch) {
        std::optional<std::string> gespraech;
        {
            // The inner block closes the database again before the requests to the server begin.
            auto db = mitarbeiter_db_oeffnen(datenordner);
            if (!db) return std::unexpected(db.error());
            auto gemerkt = kel_mailfragen_lesen(*db, link.server, link.userId, code);
            if (!gemerkt) return std::unexpected(gemerkt.error());
            gespraech = std::move(*gemerkt);
        }
        if (!gespraech) {
            auto offen = mailfragen_oeffnen(datenordner, z, link, code);
            if (!offen) return std::unexpected(offen.error());
            gespraech = std::move(*offen);
        }
        // Each round creates its own key, so the second attempt is not sent under the key of the
        // first.
        auto schluessel = kel_auftragskennung_erzeugen();
        if (!schluessel) return std::unexpected(schluessel.error());
        auto lauf = kel_server_lauf_anlegen(z, *prompt, {}, gespraech, *schluessel);
        if (!lauf) {
            if (lauf.error().art == Art::EintragUnbekannt && versuch == 1) {
                if (auto r = mailfragen_vergessen(datenordner); !r)
                    return std::unexpected(r.error());
                continue;
            }
            return kontext::ohne_art(auth::kel_server_fehler_text(lauf.error()));
        }
        // A decision is expected to be finished when the reply arrives. A run still going means
        // that the server took the text for something else, so it is cancelled. The result of the
        // cancelling is ignored because the user gets the same error either way.
        if (!endgueltig(lauf->status)) {
            (void)auth::kel_server_lauf_abbrechen(z, lauf->id);
            if (auto r = mailfragen_vergessen(datenordner); !r) return std::unexpected(r.error());
            return kontext::ohne_art(std::string(
                "Der Kel-Server hat die Antwort nicht als Entscheidung angenommen. Zugeordnet "
                "wurde nichts. Bitte noch einmal wählen."));
        }
        // Success needs three things: status succeeded, an answer that is not blank, and an answer
        // that mailfrage_endgueltiger_fehler does not recognise. Only then does the remembered
        // opening stay for the next question.
        const std::string antwort(core::utf8::trimmen(lauf->answer.value_or("")));
        if (lauf->status == "succeeded" && !antwort.empty() &&
            !mailfrage_endgueltiger_fehler(antwort))
            return antwort;
        // After a refusal the next attempt has to list and open the questions again. The server's
        // own words, if there are any, become the error text.
        if (auto r = mailfragen_vergessen(datenordner); !r) return std::unexpected(r.error());
        if (!antwort.empty()) return kontext::ohne_art(antwort);
        return kontext::ohne_art(
            std::string("Der Kel-Server hat die Entscheidung nicht angenommen."));
    }
}

// ---- Server conversations

std::string kel_gespraechstitel(std::string_view text) {
    // Texts of nothing but white space count as empty here and get the fixed title.
    std::string titel = leerraum_zusammenziehen(text);
    if (titel.empty()) return "Gespräch am Kel-Server";
    // Two limits apply in turn: 80 characters, then 200 bytes. 79 emojis of 4 bytes plus the
    // ellipsis make 319 bytes; the loop then removes whole characters from the end, the ellipsis
    // first, until 50 emojis with 200 bytes remain.
    titel = kuerzen_mit_ellipse(std::move(titel), 80);
    while (titel.size() > 200) titel.resize(core::utf8::zeichen_davor(titel, titel.size()));
    return titel;
}

std::optional<std::int64_t> kel_zeitpunkt_ms(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = *text;
    // A date such as YYYY-MM-DD fills ten characters, so index 10 holds the separator. A small "t"
    // or a blank there becomes "T" before parsing. The length check keeps a bare date from being
    // read past its end.
    if (t.size() > 10 && (t[10] == 't' || t[10] == ' ')) t[10] = 'T';
    return core::iso_zeit_zu_ms(t);
}

// Brings a server conversation into the local database and returns its local number. It can be
// repeated: a known conversation is reused, and runs already stored are left as they are.
Ergebnis<std::int64_t> kel_server_gespraech_uebernehmen(MitarbeiterDb& db, const Connection& link,
                                                        const auth::ConversationDetail& detail,
                                                        std::int64_t jetzt) {
    auto& v = db.verbindung;
    auto gefunden = kel_lokales_gespraech(v, link.server, link.userId, detail.id);
    if (!gefunden) return std::unexpected(gefunden.error());
    std::int64_t gespraech = 0;
    const bool neu = !*gefunden;
    if (neu) {
        auto angelegt = gespraech_anlegen(db, kel_gespraechstitel(detail.title), jetzt);
        if (!angelegt) return std::unexpected(angelegt.error());
        gespraech = *angelegt;
    } else {
        gespraech = **gefunden;
    }

    // The assignment and all new runs are written in one transaction and take effect together at
    // the commit. The error returns in between leave without committing.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Deferred);
    if (!t) return kontext::aus_speicher(t.error());
    if (neu)
        if (auto r = kel_gespraech_zuordnen(v, gespraech, link.server, link.userId, detail.id); !r)
            return std::unexpected(r.error());
    for (const auto& turn : detail.runs) {
        auto da = kel_lauf_mit_job(v, link.server, link.userId, turn.id);
        if (!da) return std::unexpected(da.error());
        // Looked up by server, user and job. A run that exists locally is skipped, not updated, so
        // a second fetch adds only the new turns.
        if (*da) continue;

        const std::int64_t zeit = kel_zeitpunkt_ms(turn.created_at).value_or(jetzt);
        auto eingetragen = kel_auftragstext_eintragen(v, turn.prompt, zeit, gespraech);
        if (!eingetragen) return std::unexpected(eingetragen.error());
        const std::int64_t nachricht = *eingetragen;
        std::string status = turn.status;
        std::string antwort = turn.answer.value_or("");
        std::optional<std::string> fehler = turn.last_error;
        // A discarded history overrides what the server reports: even a succeeded run is stored as
        // failed, without its answer and with the fixed text as its error.
        if (turn.history_invalidated) {
            status = "failed";
            antwort.clear();
            fehler = std::string(kVerlaufVerworfen);
        }
        const bool fertig = endgueltig(status);
        std::optional<std::int64_t> antwortnachricht;
        if (fertig) {
            // As with the runs of this device: no approval suggestions of its own.
            const auto text = freigabevorschlaege_entfernen(
                kel_lauf_schlusstext(status, antwort, fehler, false).value_or(""), false);
            const auto spaeter = kel_zeitpunkt_ms(turn.updated_at);
            // The answer must not be dated before its question. With a question at 1000, an update
            // at 1500 gives 1500, while an update at 900 or a missing one gives 1000.
            const std::int64_t antwortzeit = spaeter && *spaeter >= zeit ? *spaeter : zeit;
            auto r = kel_antwort_eintragen(v, text, antwortzeit, gespraech);
            if (!r) return std::unexpected(r.error());
            antwortnachricht = *r;
        } else {
            // An unfinished run gets no answer message, and partial answers or errors are not
            // stored with it.
            antwort.clear();
            fehler.reset();
        }
        // Built from user and job alone, so the same run gives the same key at each fetch: user
        // "u1" and job "j7" give "fetched:u1:j7".
        const std::string schluessel = "fetched:" + link.userId + ":" + turn.id;
        if (auto r = kel_geholten_lauf_eintragen(v, {.gespraech = gespraech,
                                                     .nachricht = nachricht,
                                                     .server = link.server,
                                                     .owner = link.userId,
                                                     .schluessel = schluessel,
                                                     .prompt = turn.prompt,
                                                     .job = turn.id,
                                                     .status = status,
                                                     .antwort = antwort,
                                                     .fehler = fehler,
                                                     .antwortnachricht = antwortnachricht,
                                                     .zeit = zeit,
                                                     .server_conversation = detail.id});
            !r)
            return std::unexpected(r.error());
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return gespraech;
}

Ergebnis<std::int64_t> kel_server_gespraech_holen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view gespraech) {
    auto zugang = kel_anfragezugang_lesen(datenordner, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    // gefragt is the link as it was when the request was sent. It serves for the comparison below,
    // not for storing.
    const auto& [z, gefragt] = *zugang;
    auto detail = auth::kel_server_gespraech_abrufen(z, gespraech);
    if (!detail) {
        if (detail.error().art == Art::EintragUnbekannt)
            return kontext::ohne_art(
                std::string("Am Kel-Server gibt es dieses Gespräch nicht mehr."));
        return kontext::ohne_art(auth::kel_server_fehler_text(detail.error()));
    }
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Read again from the database after the server's reply, since the request may have taken a
    // while. The adoption then works with this fresh link.
    auto link = kel_server_verbindung_lesen(*db);
    if (!link) return std::unexpected(link.error());
    // The link may have been switched off or replaced while the request ran.
    if (!*link || !(*link)->connected || (*link)->server != gefragt.server ||
        (*link)->userId != gefragt.userId)
        return kontext::ohne_art(std::string("Der Kel-Server ist nicht mehr verbunden."));
    auto lokal = kel_server_gespraech_uebernehmen(*db, **link, *detail, kel_jetzt_ms());
    if (!lokal) return lokal;
    // Only after a successful adoption, since the conversation now has a local counterpart that
    // the kept state may not know about.
    kel_uebersicht_serverstand_verwerfen();
    kel_server_wecken();
    return lokal;
}

// ---- The overview's view of the link

Ergebnis<KelZuordnungsstand> kel_server_zuordnungen_laden(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto gelesen = kel_server_verbindung_lesen(*db);
    if (!gelesen) return std::unexpected(gelesen.error());
    // A missing link and missing access data are regular results here, so the overview can show
    // them. kel_anfragezugang_lesen turns the same two cases into errors.
    if (!*gelesen || !(*gelesen)->connected) return KelZuordnungsstand{KelNichtVerbunden{}};
    const Connection& link = **gelesen;
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
    auto zugang = kel_server_zugang_laden(link, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    if (!*zugang) return KelZuordnungsstand{KelZugangFehlt{kel_server_zugang_fehlt_text(link)}};

    // The second value joins server and user with a line break, so two users on one server get
    // different values. The three empty containers are filled below.
    KelServerZuordnungen aus{std::move(**zugang),
                             link.server + "\n" + link.userId,
                             {},
                             {},
                             {},
                             kel_rolle_darf_entscheiden(link.role)};
    auto& v = db->verbindung;
    auto jobs = kel_bekannte_auftraege(v, link.server, link.userId);
    if (!jobs) return std::unexpected(jobs.error());
    // The bindings are references into the query result, which is not needed afterwards, so the
    // title can be moved out.
    for (auto& [job, g, titel] : *jobs) aus.bekannte_auftraege[job] = {g, std::move(titel)};

    auto zuordnung = kel_gespraechszuordnungen(v, link.server, link.userId);
    if (!zuordnung) return std::unexpected(zuordnung.error());
    for (auto& [c, g] : *zuordnung) aus.gespraeche[std::move(c)] = g;
    auto eigene = kel_eigene_gespraeche(v, link.server, link.userId);
    if (!eigene) return std::unexpected(eigene.error());
    // Only the conversation ids are kept; the time that comes with each is dropped.
    for (auto& [c, zeit] : *eigene) aus.eigene_gespraeche.insert(std::move(c));
    return KelZuordnungsstand{std::move(aus)};
}

std::string kel_kurztext(std::string_view text, std::size_t hoechst) {
    // White space is collapsed before the text is measured, so long gaps do not use up the limit.
    return kuerzen_mit_ellipse(leerraum_zusammenziehen(text), hoechst);
}

std::string kel_quellsystem_name(std::string_view plugin) {
    if (plugin.empty()) return {};
    if (plugin == "morv") return "Morv";
    if (plugin == "exchange") return "Exchange";
    if (plugin == "dashboard") return "Dashboard";
    if (plugin == "telephony") return "Telefonie";
    std::size_t pos = 0;
    (void)core::utf8::naechstes(plugin, pos);
    // Names without a fixed spelling get a capital first letter: "wetter" becomes "Wetter". The
    // cut falls after a whole character, so the two bytes of "ü" in "über" stay together.
    return core::gross(plugin.substr(0, pos)) + std::string(plugin.substr(pos));
}

ordered_json kel_kontaktvorschlaege_json(const std::vector<auth::MailCandidate>& kandidaten) {
    auto aus = ordered_json::array();
    for (const auto& k : kandidaten) {
        std::vector<std::string> namen, systeme;
        for (const auto& quelle : k.sources) {
            if (!quelle.is_object()) continue;
            std::vector<std::string> teile;
            // The order matters: the name comes before the company. Both give "Anna · Nord"; if
            // only the company is filled in, it stands alone as the name.
            for (const char* schluessel : {"name", "company"}) {
                const auto it = quelle.find(schluessel);
                if (it == quelle.end() || !it->is_string()) continue;
                const auto t = core::utf8::trimmen(it->get_ref<const std::string&>());
                if (!t.empty()) teile.emplace_back(t);
            }
            std::string name = teile.empty() ? std::string() : teile[0];
            if (teile.size() == 2) name += " · " + teile[1];
            // Several sources often describe the same contact. Exact repeats are left out, and the
            // order of first appearance is kept.
            if (!name.empty() && std::ranges::find(namen, name) == namen.end())
                namen.push_back(std::move(name));
            const auto p = quelle.find("plugin_id");
            // A missing or non-text plugin_id becomes an empty name, which the check below leaves
            // out.
            const std::string system = kel_quellsystem_name(
                p != quelle.end() && p->is_string() ? p->get_ref<const std::string&>() : "");
            if (!system.empty() && std::ranges::find(systeme, system) == systeme.end())
                systeme.push_back(system);
        }
        std::string label;
        if (namen.empty()) {
            label = "Kontakt " + std::to_string(k.number);
        } else {
            // Different names for one contact are joined, as in "Anna · Nord / A. Nord", and the
            // whole label is then cut to 160 characters. The number is sent separately, so
            // shortening does not affect the choice.
            for (std::size_t i = 0; i < namen.size(); ++i) label += (i ? " / " : "") + namen[i];
            label = kel_kurztext(label, 160);
        }
        aus.push_back(ordered_json{{"number", k.number}, {"label", label}, {"systems", systeme}});
    }
    return aus;
}

ordered_json kel_mailfrage_json(const auth::MailQuestion& frage) {
    return ordered_json{{"id", frage.id},
                        {"code", frage.code},
                        {"address", kel_kurztext(frage.address, 255)},
                        {"reason", kel_kurztext(frage.reason, 200)},
                        {"candidates", kel_kontaktvorschlaege_json(frage.candidates)}};
}

ordered_json serverliste_seite_json(const std::vector<auth::MailQuestion>& fragen) {
    auto items = ordered_json::array();
    // Shows the first three questions in the given order and counts the rest: five questions give
    // three items and more = 2.
    for (std::size_t i = 0; i < fragen.size() && i < 3; ++i)
        items.push_back(kel_mailfrage_json(fragen[i]));
    return ordered_json{{"items", std::move(items)},
                        {"more", fragen.size() > 3 ? fragen.size() - 3 : 0}};
}

ordered_json serververlauf_seite_json(
    const std::vector<auth::RunSummary>& laeufe,
    const std::vector<auth::ConversationSummary>& gespraeche,
    const std::unordered_map<std::string, std::pair<std::int64_t, std::string>>& bekannte_auftraege,
    const std::unordered_map<std::string, std::int64_t>& zuordnung,
    const std::unordered_set<std::string>& eigene, std::int64_t grenze, std::int64_t jetzt) {
    // One conversation in the list. titelquelle is the prompt of its earliest counted run, letzte
    // decides the order, and laeuft is true as soon as one run is unfinished.
    struct Gruppe {
        std::string id, titelquelle;
        std::int64_t letzte = 0, erste = 0;
        std::uint64_t zahl = 0;
        bool laeuft = false;
    };
    std::vector<Gruppe> gruppen;
    for (const auto& l : laeufe) {
        // Runs skipped here and below do not count towards a group at all: those with a discarded
        // history, those already known locally, those without a conversation and those in the
        // user's own conversations.
        if (l.history_invalidated) continue;
        if (!bekannte_auftraege.empty() && bekannte_auftraege.contains(l.id)) continue;
        if (!l.conversation_id) continue;
        if (!eigene.empty() && eigene.contains(*l.conversation_id)) continue;
        // A run without a readable time is treated as created now, so it passes the age limit
        // instead of disappearing. Older runs are left out one by one, so runs can be lower than
        // the conversation's full number.
        const std::int64_t zeit = kel_zeitpunkt_ms(l.created_at).value_or(jetzt);
        if (zeit < grenze) continue;
        const bool laeuft = !endgueltig(l.status);
        const auto it = std::ranges::find(gruppen, *l.conversation_id, &Gruppe::id);
        if (it == gruppen.end()) {
            gruppen.push_back({*l.conversation_id, l.prompt, zeit, zeit, 1, laeuft});
            continue;
        }
        ++it->zahl;
        it->laeuft = it->laeuft || laeuft;
        it->letzte = std::max(it->letzte, zeit);
        // Runs may arrive in any order, so the title follows the earliest time seen so far. With
        // times 30, 10 and 20 the prompt of the second run wins; on equal times the first one seen
        // stays.
        if (zeit < it->erste) {
            it->erste = zeit;
            it->titelquelle = l.prompt;
        }
    }
    // Newest activity first. The id settles equal times, because the sort is not stable and the
    // order could otherwise vary.
    std::ranges::sort(gruppen, [](const Gruppe& a, const Gruppe& b) {
        return a.letzte != b.letzte ? a.letzte > b.letzte : a.id < b.id;
    });
    auto items = ordered_json::array();
    for (std::size_t i = 0; i < gruppen.size() && i < 8; ++i) {
        const auto& g = gruppen[i];
        std::string_view quelle = g.titelquelle;
        const auto s = std::ranges::find(gespraeche, g.id, &auth::ConversationSummary::id);
        // The server's own title wins unless it is blank or the conversation is not in the list.
        // quelle only points into g or gespraeche, which both outlive its use.
        if (s != gespraeche.end() && !core::utf8::ist_leer(s->title)) quelle = s->title;
        const auto m = zuordnung.find(g.id);
        // conversationId is the local number, with 0 for a conversation that has no local
        // counterpart in zuordnung.
        items.push_back(ordered_json{{"id", g.id},
                                     {"title", kel_gespraechstitel(quelle)},
                                     {"lastAt", g.letzte},
                                     {"runs", g.zahl},
                                     {"running", g.laeuft},
                                     {"conversationId", m != zuordnung.end() ? m->second : 0}});
    }
    // Ten conversations give eight items and more = 2. The count covers groups, not runs.
    return ordered_json{{"items", std::move(items)},
                        {"more", gruppen.size() > 8 ? gruppen.size() - 8 : 0}};
}

}  // namespace kelvo::mitarbeiter
