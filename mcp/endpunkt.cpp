/*
 * Answers the HTTP side of an MCP server: POST carries JSON-RPC messages, DELETE ends a session
 * and GET is refused. A POST passes the guard, a limit on open requests and the header and JSON
 * checks; then `initialize` opens a session, and other messages need an existing one. A request
 * with an id becomes a running call that the method, a cancellation or the time limit may end,
 * whichever comes first. Sessions and their running calls are shared between requests and guarded
 * by sitzungen_sperre.
 */
#include "mcp/endpunkt.hpp"

#include <limits>

#include "core/json.hpp"
#include "mcp/waechter.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mcp {
namespace {

// Offered when a client asks for a version outside version_bekannt.
constexpr std::string_view kStandardVersion = "2025-11-25";
// Assumed when the version header is missing or empty, so a session agreed on another version has
// to send the header.
constexpr std::string_view kVersionOhneKopf = "2025-03-26";
constexpr std::string_view kAbgebrochen =
    "Aufruf abgebrochen. Bereits gestartete Änderungen können abgeschlossen werden.";
constexpr std::string_view kZeitUeberschritten =
    "Zeitüberschreitung. Ausgang vor erneutem Schreiben prüfen.";

HttpAntwort status(int s) {
    HttpAntwort a;
    a.status = s;
    return a;
}

bool version_bekannt(std::string_view v) {
    return v == "2025-11-25" || v == "2025-06-18" || v == "2025-03-26";
}

// Accepts strings and integers up to the int64 maximum; null, fractions and other types are
// refused.
bool id_zulaessig(const nlohmann::json& id) {
    // nlohmann keeps integers beyond int64 as unsigned; those are refused.
    if (id.is_string() || (id.is_number_integer() && !id.is_number_unsigned())) return true;
    // The parser stores non-negative integers as unsigned, so ordinary ids arrive here too:
    // 9223372036854775807 passes, one more does not.
    return id.is_number_unsigned() &&
           id.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// The caller holds sitzungen_sperre. The last use alone decides, so a running call does not keep
// its session alive.
void leere_sitzungen_entfernen(McpServerState& z, Uhr::time_point jetzt) {
    std::erase_if(z.sitzungen, [&](const auto& e) {
        return jetzt - e.second.letzte_nutzung >= kSitzungsLeerlauf;
    });
}

// At the session limit a new client takes the place of the least recently used session that
// runs no call and has been quiet for a while: clients that die without DELETE would otherwise
// lock every other client out until the idle expiry.
bool ruhende_sitzung_abloesen(McpServerState& z, Uhr::time_point jetzt) {
    // A linear search under the caller's lock; the end iterator means no candidate so far. False
    // tells the caller that the table is still full.
    auto aelteste = z.sitzungen.end();
    for (auto it = z.sitzungen.begin(); it != z.sitzungen.end(); ++it) {
        const McpSitzung& s = it->second;
        if (!s.laufende_aufrufe.empty() || jetzt - s.letzte_nutzung <= kAbloesbarNach) continue;
        if (aelteste == z.sitzungen.end() || s.letzte_nutzung < aelteste->second.letzte_nutzung)
            aelteste = it;
    }
    if (aelteste == z.sitzungen.end()) return false;
    z.sitzungen.erase(aelteste);
    return true;
}

// One permit of the POST limit, given back with the answer.
struct Erlaubnis {
    std::shared_ptr<McpServerState> zustand;
    std::atomic<bool> zurueck{false};
    explicit Erlaubnis(std::shared_ptr<McpServerState> z) : zustand(std::move(z)) {}
    void freigeben() {
        if (!zurueck.exchange(true)) zustand->posts.fetch_sub(1);
    }
    ~Erlaubnis() { freigeben(); }
};

// A running call: the dispatch, the time limit and the cancel signal race;
// the first to end answers.
struct Lauf {
    Lauf(std::shared_ptr<McpServerState> z, std::string s, std::string k, Antworten f)
        : zustand(std::move(z)),
          sitzung(std::move(s)),
          schluessel(std::move(k)),
          fertig(std::move(f)) {}

    // The time limit keeps this until it runs out; what is big goes with
    // the answer.
    std::shared_ptr<McpServerState> zustand;
    std::string sitzung;
    std::string schluessel;
    std::atomic<bool> erledigt{false};
    Antworten fertig;

    // May be called from several sides; the exchange lets the first through and the rest return
    // without effect. It takes sitzungen_sperre, so the caller must not hold it.
    void abschliessen(HttpAntwort a) {
        if (erledigt.exchange(true)) return;
        {
            std::lock_guard sperre(zustand->sitzungen_sperre);
            // Looked up again by key, because the session may have been deleted or expired during
            // the call. The answer goes out in either case.
            auto s = zustand->sitzungen.find(sitzung);
            if (s != zustand->sitzungen.end()) {
                auto l = s->second.laufende_aufrufe.find(schluessel);
                if (l != s->second.laufende_aufrufe.end()) {
                    l->second.signal.reset();  // ends without cancelling
                    s->second.laufende_aufrufe.erase(l);
                }
            }
        }
        // The callback is moved out and cleared before use, so this object no longer holds on to
        // what it captured. It runs after the lock's scope has ended.
        auto f = std::move(fertig);
        fertig = nullptr;
        zustand.reset();
        f(std::move(a));
    }
};

}  // namespace

std::string mcp_session_id_header(const platform::Anfragekopf& kopf) {
    return kopftext(kopf, "mcp-session-id");
}

// Returns as soon as a call has been started; `fertig` gets the answer later. After the permit is
// taken, refusals go through `antworten`, so the permit is returned with them.
void mcp_http_post(const std::shared_ptr<McpServerState>& zustand,
                   const platform::Anfragekopf& kopf, std::string koerper, const Ablauf& ablauf,
                   Antworten fertig) {
    if (auto w = mcp_http_guard(*zustand, kopf)) return fertig(status(w));
    // fetch_add returns the old count: at the limit, the new request sees exactly kHoechstPosts,
    // undoes its increment and gets 429. Adding first leaves no gap between test and count for a
    // second thread.
    if (zustand->posts.fetch_add(1) >= kHoechstPosts) {
        zustand->posts.fetch_sub(1);
        return fertig(status(429));
    }
    auto erlaubnis = std::make_shared<Erlaubnis>(zustand);
    auto antworten = [erlaubnis, fertig](HttpAntwort a) {
        // Given back before the answer, so a client that sends its next request at once does not
        // run into its own old permit.
        erlaubnis->freigeben();
        fertig(std::move(a));
    };

    const std::string inhaltstyp = kopftext(kopf, "content-type");
    // Parameters after the semicolon are ignored, so `application/json; charset=utf-8` passes. A
    // repeated header is refused because it would be unclear which value counts.
    if (kopf.anzahl("content-type") != 1 ||
        std::string_view(inhaltstyp).substr(0, inhaltstyp.find(';')) != "application/json")
        return antworten(status(415));
    const std::string annahme = kopftext(kopf, "accept");
    if (kopf.anzahl("accept") != 1 || annahme.find("application/json") == std::string::npos ||
        annahme.find("text/event-stream") == std::string::npos)
        return antworten(status(406));

    // The strict reader bounds the nesting, so no later walk over the tree runs out of stack.
    auto gelesen = core::json::parse(koerper);
    koerper = {};
    if (!gelesen) return antworten(mcp_jsonrpc_error(nullptr, -32700, "Ungültiges JSON."));
    nlohmann::json nachricht = std::move(*gelesen);
    // The presence of an id separates a request from a notification. An explicit null counts as
    // present and fails id_zulaessig.
    const bool hat_id = nachricht.is_object() && nachricht.contains("id");
    const nlohmann::json id = hat_id ? nachricht["id"] : nlohmann::json();
    // is_object has to come first, since value() throws on anything else. The error carries a null
    // id because the message's own may be the invalid part.
    if (!nachricht.is_object() || nachricht.value("jsonrpc", nlohmann::json()) != "2.0" ||
        (hat_id && !id_zulaessig(id)))
        return antworten(mcp_jsonrpc_error(nullptr, -32600, "Ungültige JSON-RPC-Nachricht."));
    auto methode_it = nachricht.find("method");
    // Responses from the client have no method and end here as well.
    if (methode_it == nachricht.end() || !methode_it->is_string()) return antworten(status(400));
    const std::string methode = methode_it->get<std::string>();
    // Missing params become an empty object, so the lookups below need no special case.
    nlohmann::json params = nlohmann::json::object();
    if (auto p = nachricht.find("params"); p != nachricht.end()) {
        if (!p->is_object())
            return antworten(mcp_jsonrpc_error(id, -32602, "params muss ein Objekt sein."));
        params = std::move(*p);
    }
    const std::string sitzungs_id = mcp_session_id_header(kopf);

    if (methode == "initialize") {
        if (!hat_id) return antworten(status(400));
        if (!sitzungs_id.empty())
            return antworten(mcp_jsonrpc_error(id, -32600, "Sitzung bereits initialisiert."));
        auto version = params.find("protocolVersion");
        if (version == params.end() || !version->is_string())
            return antworten(mcp_jsonrpc_error(id, -32602, "protocolVersion fehlt."));
        auto faehig = params.find("capabilities");
        auto info = params.find("clientInfo");
        // Dereferences `info`, so it may run only after the condition below has established that
        // clientInfo exists and is an object.
        const auto text_in = [&](std::string_view k) {
            auto t = info->find(k);
            return t != info->end() && t->is_string();
        };
        if (faehig == params.end() || !faehig->is_object() || info == params.end() ||
            !info->is_object() || !text_in("name") || !text_in("version"))
            return antworten(mcp_jsonrpc_error(id, -32602, "capabilities und clientInfo fehlen."));
        const std::string& gewuenscht = version->get_ref<const std::string&>();
        const std::string vereinbart =
            version_bekannt(gewuenscht) ? gewuenscht : std::string(kStandardVersion);

        std::lock_guard sperre(zustand->sitzungen_sperre);
        const auto jetzt = Uhr::now();
        // Expired sessions go first, so a live one is displaced only if the table is still full
        // afterwards.
        leere_sitzungen_entfernen(*zustand, jetzt);
        if (zustand->sitzungen.size() >= kHoechstSitzungen &&
            !ruhende_sitzung_abloesen(*zustand, jetzt))
            return antworten(status(429));
        auto neu = platform::zufallsschluessel_erzeugen();
        if (!neu) return antworten(status(500));
        McpSitzung sitzung;
        sitzung.protokollversion = vereinbart;
        sitzung.letzte_nutzung = jetzt;
        // The new session is not ready yet: until notifications/initialized arrives, requests
        // other than ping are refused.
        zustand->sitzungen.emplace(*neu, std::move(sitzung));
        auto a = mcp_jsonrpc_result(
            id, {{"protocolVersion", vereinbart},
                 {"capabilities", {{"tools", {{"listChanged", false}}}}},
                 {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}},
                 {"instructions",
                  "Schreibende Werkzeuge benötigen eine Freigabe im Fenra Kelvo-Fenster. Bei "
                  "unklarem Ausgang schreibende Aufrufe nicht automatisch wiederholen."}});
        a.kopfzeilen.emplace_back("mcp-session-id", *neu);
        return antworten(std::move(a));
    }

    // Declared outside the block because the call starts after the lock is released, and ending it
    // takes the same lock.
    std::shared_ptr<Lauf> lauf;
    std::shared_ptr<Abbruchsignal> signal;
    {
        std::lock_guard sperre(zustand->sitzungen_sperre);
        // Runs before the lookup, so a session past its idle time gets 404 even if no other
        // request has cleared it away.
        leere_sitzungen_entfernen(*zustand, Uhr::now());
        auto s =
            sitzungs_id.empty() ? zustand->sitzungen.end() : zustand->sitzungen.find(sitzungs_id);
        if (s == zustand->sitzungen.end()) return antworten(status(404));
        McpSitzung& sitzung = s->second;
        if (kopf.anzahl("mcp-protocol-version") > 1) return antworten(status(400));
        std::string version = kopf.anzahl("mcp-protocol-version") == 1
                                  ? kopftext(kopf, "mcp-protocol-version")
                                  : std::string();
        if (version.empty()) version = kVersionOhneKopf;
        if (version != sitzung.protokollversion) return antworten(status(400));
        // Reached after the version check, so a request with the wrong version does not extend the
        // session.
        sitzung.letzte_nutzung = Uhr::now();

        if (!hat_id) {
            if (methode == "notifications/initialized") {
                sitzung.bereit = true;
            } else if (methode == "notifications/cancelled") {
                // An unknown or finished requestId changes nothing and is still answered with 202,
                // as a notification has no place for an error.
                if (auto r = params.find("requestId"); r != params.end()) {
                    auto l = sitzung.laufende_aufrufe.find(id_schluessel(*r));
                    if (l != sitzung.laufende_aufrufe.end() && l->second.signal)
                        l->second.signal->senden();
                }
            }
            return antworten(status(202));
        }
        if (!sitzung.bereit && methode != "ping")
            return antworten(mcp_jsonrpc_error(id, -32000, "Sitzung noch nicht bereit."));
        std::string schluessel = id_schluessel(id);
        // An id counts once per session, even after its call has ended. The set does not shrink,
        // so its limit also caps the requests of a session; after that the client has to
        // initialize again.
        if (sitzung.benutzte_ids.size() >= kHoechstAnfrageIds ||
            sitzung.benutzte_ids.contains(schluessel))
            return antworten(
                mcp_jsonrpc_error(id, -32600, "Neue Request-ID bzw. neue Sitzung erforderlich."));
        sitzung.benutzte_ids.insert(schluessel);
        signal = std::make_shared<Abbruchsignal>();
        // Entered under the same lock as the id, so a cancellation that arrives right afterwards
        // finds the call.
        sitzung.laufende_aufrufe.insert_or_assign(schluessel, Abbruchsender(signal));
        // From here on `lauf` owns the answer, and `antworten` must not be used again.
        lauf = std::make_shared<Lauf>(zustand, sitzungs_id, std::move(schluessel),
                                      std::move(antworten));
    }

    // The cancel signal may fire under the session table's lock; its answer
    // takes that lock, so it goes through the network thread.
    signal->beim_abbruch([lauf, id, posten = ablauf.posten] {
        posten([lauf, id] { lauf->abschliessen(mcp_jsonrpc_error(id, -32000, kAbgebrochen)); });
    });
    // A client that goes gives its call up, so that what waits for the user goes too.
    if (ablauf.verbindung_weg) ablauf.verbindung_weg([signal] { signal->senden(); });
    ablauf.spaeter(kAufrufFrist, [lauf, id, signal] {
        // Answer first, signal second: the signal posts an answer of its own, and this order makes
        // the client see the time limit and not a cancellation. If the call ended earlier, this
        // line does nothing.
        lauf->abschliessen(mcp_jsonrpc_error(id, -32000, kZeitUeberschritten));
        // The provider may let go of what waits for the user.
        signal->senden();
    });
    // Started last, so that cancellation, disconnect and time limit are in place even if the
    // method answers at once.
    mcp_methode_ausfuehren(
        methode, id, params, zustand, [lauf](HttpAntwort a) { lauf->abschliessen(std::move(a)); },
        signal);
}

HttpAntwort mcp_http_delete(McpServerState& zustand, const platform::Anfragekopf& kopf) {
    if (auto w = mcp_http_guard(zustand, kopf)) return status(w);
    const std::string id = mcp_session_id_header(kopf);
    // Takes the session out of the table so that it is destroyed on return, after the lock is
    // released; destroying it may touch the signals of calls still running.
    McpSitzung weg;
    {
        std::lock_guard sperre(zustand.sitzungen_sperre);
        auto s = id.empty() ? zustand.sitzungen.end() : zustand.sitzungen.find(id);
        if (s == zustand.sitzungen.end()) return status(404);
        weg = std::move(s->second);
        zustand.sitzungen.erase(s);
    }
    return status(204);
}

HttpAntwort mcp_http_get(McpServerState& zustand, const platform::Anfragekopf& kopf) {
    if (auto w = mcp_http_guard(zustand, kopf)) return status(w);
    // GET is refused with the permitted methods in the header, since there is no event stream to
    // open here.
    auto a = status(405);
    a.kopfzeilen.emplace_back("allow", "POST, DELETE");
    return a;
}

}  // namespace kelvo::mcp
