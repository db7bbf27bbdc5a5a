/*
 * Speaks JSON-RPC with an MCP server over HTTP POST and turns the server's tool entries into
 * `Werkzeug` records. A session starts in `mcp_sitzung_oeffnen`, which agrees on a protocol
 * version; later calls go through `mcp_rpc_call` and share the session's counter, session id,
 * version and key. An answer arrives either as one JSON body or as an event stream, and both forms
 * end in the same check of the message. `mcp_sitzung_beenden` is the last step and needs the
 * session id the server gave at the start.
 */
#include "app/anbindungen/mcp_client.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "app/anbindungen/pruefung.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {

namespace {

using nlohmann::json;

// Returning `std::unexpected` and not a full `expected` lets functions with different value types
// share this helper.
std::unexpected<std::string> fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

constexpr std::string_view kFremdeAntwort = "Die MCP-Antwort gehört nicht zu diesem Aufruf.";
constexpr std::string_view kFormatFalsch =
    "Der MCP-Server liefert die Werkzeugliste in einem ungültigen Format. Bitte die "
    "MCP-Anbindung des Servers prüfen.";

// The same JSON integer as the request's id: never a text, never a number with a fraction.
bool ist_id(const json& wert, std::uint64_t id) {
    // The JSON library reports unsigned values as integers too, so they are handled first; reading
    // them as signed could change values above the signed range.
    if (wert.is_number_unsigned()) return wert.get<std::uint64_t>() == id;
    if (wert.is_number_integer()) {
        const auto i = wert.get<std::int64_t>();
        // The sign is tested before the cast, since -1 would otherwise become the largest unsigned
        // value.
        return i >= 0 && static_cast<std::uint64_t>(i) == id;
    }
    return false;
}

// Version and id are checked before `error` and `result`, so a message for another call is never
// read as this call's outcome, not even as its failure.
std::expected<json, std::string> nachricht_pruefen(const json& n, std::uint64_t id) {
    if (!n.is_object()) return fehler(kFremdeAntwort);
    const auto v = n.find("jsonrpc");
    const auto i = n.find("id");
    if (v == n.end() || !v->is_string() || *v != "2.0" || i == n.end() || !ist_id(*i, id))
        return fehler(kFremdeAntwort);
    // The presence of the member is enough, and it wins over a `result` beside it. The server's
    // own error text is not passed on.
    if (n.contains("error"))
        return fehler(
            "Der MCP-Server hat den Aufruf abgewiesen. Bitte Werkzeug und Anmeldung prüfen.");
    const auto r = n.find("result");
    if (r == n.end()) return fehler("Der MCP-Antwort fehlt das Ergebnis.");
    // The result may be any JSON value, null included; callers check its shape themselves.
    return *r;
}

// A prefix is compared so that parameters after the type, such as a charset, do not matter. A
// missing header counts as no stream.
bool ist_ereignisstrom(const platform::HttpKopf& kopf) {
    const auto typ = platform::kopfzeile_als_text(kopf.kopfzeilen, "content-type");
    return typ && typ->size() >= 17 && typ->starts_with("text/event-stream");
}

// "0" or a decimal without sign and leading zero that fits 64 bits.
std::optional<std::uint64_t> kanonische_zahl(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t n = 0;
    // `from_chars` stops at the first character that is not a digit, so "12a" yields 12 with `p`
    // short of the end and is refused by the next check. A number too large for 64 bits is
    // reported through `ec`.
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return n;
}

}  // namespace

// Returns the length of the first event and the length of the blank line that ends it, or nothing
// while the event is incomplete. "data: 1\n\nrest" gives {7, 2}: the next event starts at 9.
std::optional<std::pair<std::size_t, std::size_t>> ereignis_ende_finden(std::string_view puffer) {
    const auto lf = puffer.find("\n\n");
    const auto crlf = puffer.find("\r\n\r\n");
    if (lf == std::string_view::npos && crlf == std::string_view::npos) return std::nullopt;
    // `npos` is the largest value, so this comparison also holds when only one of the two
    // separators was found. "\r\n\r\n" contains no "\n\n", so one separator is not mistaken for
    // the other.
    if (crlf < lf) return std::pair<std::size_t, std::size_t>{crlf, 4};
    return std::pair<std::size_t, std::size_t>{lf, 2};
}

// Has three outcomes: the message that answers `id`, nothing for an event that does not concern
// this call, or an error that ends the call. Envelope and result are not checked here; that is
// left to `nachricht_pruefen`.
std::expected<std::optional<json>, std::string> mcp_ereignis_lesen(std::string_view ereignis,
                                                                   std::uint64_t id) {
    std::string daten;
    bool gefunden = false;
    std::size_t pos = 0;
    while (true) {
        // Clamping `npos` to the size lets the last line be read although no line end follows it.
        const auto ende = std::min(ereignis.find('\n', pos), ereignis.size());
        auto zeile = ereignis.substr(pos, ende - pos);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        // Lines with other field names, and comment lines, are skipped.
        if (zeile.starts_with("data:")) {
            zeile.remove_prefix(5);
            // One blank belongs to the field syntax; further blanks are data.
            if (zeile.starts_with(' ')) zeile.remove_prefix(1);
            // Several data lines form one text joined by line ends, so JSON spread over lines is
            // put together again. The flag, not the text's length, decides, because the first data
            // line may be empty.
            if (gefunden) daten += '\n';
            daten += zeile;
            gefunden = true;
        }
        if (ende == ereignis.size()) break;
        pos = ende + 1;
    }
    // An event without data, such as a keep-alive, is no error.
    if (daten.empty()) return std::optional<json>();
    auto n = core::json::parse(daten);
    if (!n) return fehler("Ein MCP-Ereignis ist kein gültiges JSON.");
    if (n->is_object()) {
        const auto i = n->find("id");
        if (i != n->end() && ist_id(*i, id)) return std::optional<json>(std::move(*n));
        // An id together with a method marks a request from the server that expects a reply. None
        // can be given here, so the call ends at once and does not wait for a result. A
        // notification has no id and falls through to be ignored.
        if (i != n->end() && n->contains("method"))
            return fehler(
                "Dieser MCP-Server benötigt eine nicht unterstützte Rückfrage. Bitte einen "
                "direkten Werkzeugzugang verwenden.");
    }
    return std::optional<json>();
}

// False means stop reading, for the answer as well as for an error; the caller learns which from
// `fehler()` and `antwort()`. It must not be called again after that, since the buffer still holds
// the events already read.
bool McpStromleser::teil(std::string_view daten) {
    // Counts everything received and not what is buffered, so an endless run of small events hits
    // the limit too.
    gezaehlt_ += daten.size();
    if (gezaehlt_ > kMaxAntwortbytes) {
        fehler_ = "Die MCP-Antwort ist größer als 2 MiB.";
        return false;
    }
    puffer_.append(daten);
    // Events are skipped by moving this offset, and the buffer is trimmed once after the loop,
    // which avoids shifting the rest for each event.
    std::size_t anfang = 0;
    while (auto ende = ereignis_ende_finden(std::string_view(puffer_).substr(anfang))) {
        // A view into `puffer_`, so the buffer must stay unchanged until the event has been read.
        const auto ereignis = std::string_view(puffer_).substr(anfang, ende->first);
        anfang += ende->first + ende->second;
        // Checked per complete event, because a received piece may end in the middle of a
        // multi-byte character.
        if (!platform::utf8_gueltig(ereignis)) {
            fehler_ = "Die MCP-Antwort enthält ungültiges UTF-8.";
            return false;
        }
        auto e = mcp_ereignis_lesen(ereignis, id_);
        if (!e) {
            fehler_ = std::move(e.error());
            return false;
        }
        if (*e) {
            antwort_ = std::move(**e);
            return false;
        }
    }
    // What remains is the start of an event whose end has not arrived; the next piece is appended
    // to it.
    puffer_.erase(0, anfang);
    return true;
}

// Builds the part that POST requests of a session share. Callers add `Content-Type` and the body.
// The base address is checked for each request, and a key that cannot be set stops it before
// anything is sent.
std::expected<platform::HttpAnfrage, std::string> mcp_client_request(const AnbindungsSitzung& s) {
    auto basis = basisadresse_pruefen(*s.verbindung);
    if (!basis) return std::unexpected(std::move(basis.error()));
    platform::HttpAnfrage a;
    a.methode = "POST";
    a.url = basis->text();
    a.kopfzeilen.emplace_back("Accept", "application/json, text/event-stream");
    if (auto r = zugangsschluessel_setzen(*s.verbindung, a, s.schluessel); !r)
        return std::unexpected(std::move(r.error()));
    if (s.zaehler != 0) a.kopfzeilen.emplace_back("MCP-Protocol-Version", s.protokollversion);
    // Absent until the server has given an id in its answer to "initialize", and for good if it
    // gives none.
    if (s.sitzungskennung) a.kopfzeilen.emplace_back("MCP-Session-Id", *s.sitzungskennung);
    return a;
}

std::expected<json, std::string> mcp_rpc_call(AnbindungsSitzung& s, std::string_view methode,
                                              json params, bool schreibend) {
    // Raised before anything can fail, so an id is not used twice within a session; the first call
    // gets 1.
    const std::uint64_t id = ++s.zaehler;
    auto anfrage = mcp_client_request(s);
    if (!anfrage) return std::unexpected(std::move(anfrage.error()));
    anfrage->kopfzeilen.emplace_back("Content-Type", "application/json");
    anfrage->body = core::json::dump(
        json{{"id", id}, {"jsonrpc", "2.0"}, {"method", methode}, {"params", std::move(params)}});
    // The form of the answer is known only once its headers arrive, so both readers stand ready
    // and the callback picks one by content type.
    McpStromleser strom(id);
    Jsonrumpf rumpf;
    auto u =
        anbindung_senden(s.klient, *anfrage, *s.verbindung, schreibend,
                         [&](const platform::HttpKopf& kopf, std::string_view teil) {
                             return ist_ereignisstrom(kopf) ? strom.teil(teil) : rumpf.teil(teil);
                         });
    if (!u) return std::unexpected(std::move(u.error()));
    // Taken from this one answer only; later answers neither replace nor clear the session id.
    if (methode == "initialize")
        s.sitzungskennung = platform::kopfzeile_als_text(u->kopf.kopfzeilen, "mcp-session-id");
    if (!ist_ereignisstrom(u->kopf)) {
        auto n = anbindung_antwort_lesen(rumpf, u->abgebrochen, s.schluessel);
        if (!n) return std::unexpected(std::move(n.error()));
        return nachricht_pruefen(*n, id);
    }
    // The reader's findings come before `abgebrochen`: the reader itself stops the transfer once
    // it has the answer, and such a stop must not be reported as an interruption.
    if (strom.fehler()) return std::unexpected(*strom.fehler());
    // The key is removed from the whole message first, so that what is checked and returned no
    // longer carries it.
    if (strom.antwort())
        return nachricht_pruefen(zugangsschluessel_schwaerzen(*strom.antwort(), s.schluessel), id);
    if (u->abgebrochen) return fehler("Die MCP-Antwort wurde unterbrochen; Schreibausgang prüfen.");
    return fehler("Der MCP-Datenstrom endete ohne Ergebnis. Schreibausgang bitte prüfen.");
}

// The session keeps a pointer to `verbindung`, which must therefore outlive it. Any failure on the
// way returns an error and no half-open session.
std::expected<AnbindungsSitzung, std::string> mcp_sitzung_oeffnen(
    const Verbindung& verbindung, std::optional<std::string> schluessel,
    const Transportgrenzen& grenzen) {
    auto klient = anbindung_http_client_bauen(grenzen);
    if (!klient) return std::unexpected(std::move(klient.error()));
    AnbindungsSitzung s{.verbindung = &verbindung,
                        .klient = std::move(*klient),
                        .schluessel = std::move(schluessel)};
    auto ergebnis =
        mcp_rpc_call(s, "initialize",
                     json{{"protocolVersion", kMcpVersion},
                          {"capabilities", json::object()},
                          {"clientInfo", {{"name", "Fenra Kelvo"}, {"version", "0.4.15"}}}},
                     false);
    if (!ergebnis) return std::unexpected(std::move(ergebnis.error()));
    const auto v = ergebnis->is_object() ? ergebnis->find("protocolVersion") : ergebnis->end();
    if (!ergebnis->is_object() || v == ergebnis->end() || !v->is_string())
        return fehler("Der MCP-Server nennt keine Protokollversion.");
    // A reference into `ergebnis`, which stays alive to the end of the function.
    const auto& version = v->get_ref<const std::string&>();
    // The server may answer with another version than the one offered; one of these three is
    // accepted and then used for the session.
    if (version != "2025-11-25" && version != "2025-06-18" && version != "2025-03-26")
        return fehler("Diese MCP-Protokollversion wird noch nicht unterstützt.");
    // Must be set before the next request is built, since `mcp_client_request` copies it into the
    // version header.
    s.protokollversion = version;
    auto anfrage = mcp_client_request(s);
    if (!anfrage) return std::unexpected(std::move(anfrage.error()));
    anfrage->kopfzeilen.emplace_back("Content-Type", "application/json");
    // A notification carries no id and gets no JSON-RPC answer. Sent through `mcp_rpc_call`, it
    // would use up an id and fail for lack of a result.
    anfrage->body = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
    // Returning false drops any body, as nothing in it is needed.
    auto u = anbindung_senden(s.klient, *anfrage, verbindung, false,
                              [](const platform::HttpKopf&, std::string_view) { return false; });
    if (!u) return std::unexpected(std::move(u.error()));
    return s;
}

// Tries to end the session on the server and reports nothing: an unusable address or key, or a
// failed request, is silently passed over. Without a session id there is nothing to end.
void mcp_sitzung_beenden(AnbindungsSitzung& s) {
    if (!s.sitzungskennung) return;
    auto basis = basisadresse_pruefen(*s.verbindung);
    if (!basis) return;
    platform::HttpAnfrage a;
    a.methode = "DELETE";
    a.url = basis->text();
    // Kept short so that closing does not wait long for a server that no longer answers.
    a.zeitlimit = std::chrono::seconds(3);
    a.kopfzeilen.emplace_back("MCP-Session-Id", *s.sitzungskennung);
    a.kopfzeilen.emplace_back("MCP-Protocol-Version", s.protokollversion);
    if (!zugangsschluessel_setzen(*s.verbindung, a, s.schluessel)) return;
    (void)s.klient.senden(a);
}

// Accepts `tools` as an array or as an object whose keys are numbers. Array elements are taken as
// they are, and `mcp_werkzeug_uebernehmen` later refuses those that are not objects.
std::expected<std::vector<json>, std::string> mcp_werkzeuge_lesen(const json& ergebnis) {
    const auto t = ergebnis.is_object() ? ergebnis.find("tools") : ergebnis.end();
    if (!ergebnis.is_object() || t == ergebnis.end()) return fehler(kFormatFalsch);
    if (t->is_array()) return std::vector<json>(t->begin(), t->end());
    if (!t->is_object()) return fehler(kFormatFalsch);
    // The JSON object sorts its keys as text, with "10" before "2"; this map restores the order 2,
    // 10. The pointers stay valid because `ergebnis` is not changed.
    std::map<std::uint64_t, const json*> geordnet;
    for (auto it = t->begin(); it != t->end(); ++it) {
        const auto n = kanonische_zahl(it.key());
        if (!n || !it->is_object()) return fehler(kFormatFalsch);
        // No entry is lost here: the canonical form rules out "1" beside "01", so different keys
        // give different numbers.
        geordnet.emplace(*n, &*it);
    }
    std::vector<json> aus;
    aus.reserve(geordnet.size());
    for (const auto& [n, w] : geordnet) aus.push_back(*w);
    return aus;
}

// Follows the server's cursors page by page and returns the tools of all pages, or an error and no
// partial list.
std::expected<std::vector<json>, std::string> mcp_werkzeugliste_holen(AnbindungsSitzung& s) {
    std::vector<json> alle;
    std::optional<std::string> cursor;
    // The bound ends the loop for a server that keeps naming a next page.
    for (std::size_t seite = 0; seite < kMaxListenseiten; ++seite) {
        json params = json::object();
        if (cursor) params["cursor"] = *cursor;
        auto ergebnis = mcp_rpc_call(s, "tools/list", std::move(params), false);
        if (!ergebnis) return std::unexpected(std::move(ergebnis.error()));
        auto werkzeuge = mcp_werkzeuge_lesen(*ergebnis);
        if (!werkzeuge)
            return std::unexpected("„" + s.verbindung->name + "“: " + werkzeuge.error());
        alle.insert(alle.end(), std::make_move_iterator(werkzeuge->begin()),
                    std::make_move_iterator(werkzeuge->end()));
        // Checked after each page, so a list that is too long stops the paging early.
        if (alle.size() > kMaxWerkzeuge)
            return fehler("Bitte einen MCP-Zugang mit höchstens 128 Werkzeugen verwenden.");
        // `ergebnis` is known to be an object here, since `mcp_werkzeuge_lesen` succeeded on it. A
        // cursor that is missing, empty or not a string marks the last page.
        const auto n = ergebnis->find("nextCursor");
        if (n == ergebnis->end() || !n->is_string() || n->get_ref<const std::string&>().empty())
            return alle;
        cursor = n->get<std::string>();
    }
    return fehler("Die MCP-Werkzeugliste hat zu viele Seiten.");
}

// A fingerprint of what the server says about a tool: it changes when name, description or schema
// change, but not with other members such as `annotations`. Object members are kept sorted, so the
// order in which the server sends them does not matter. A missing member counts the same as null.
std::string mcp_werkzeug_stand(const json& eintrag) {
    const auto feld = [&](const char* name) -> json {
        if (!eintrag.is_object()) return nullptr;
        const auto it = eintrag.find(name);
        return it == eintrag.end() ? json(nullptr) : *it;
    };
    return core::sha256_hex(core::json::dump(json{{"description", feld("description")},
                                                  {"inputSchema", feld("inputSchema")},
                                                  {"name", feld("name")}}));
}

// Empty means the server makes no usable statement, for instance when `readOnlyHint` is missing or
// is the text "true". A tool that claims to be both read-only and destructive yields false.
std::optional<bool> mcp_nur_lesend_hinweis(const json& eintrag) {
    const auto a = eintrag.is_object() ? eintrag.find("annotations") : eintrag.end();
    if (!eintrag.is_object() || a == eintrag.end() || !a->is_object()) return std::nullopt;
    const auto r = a->find("readOnlyHint");
    if (r == a->end() || !r->is_boolean()) return std::nullopt;
    if (!r->get<bool>()) return false;
    const auto d = a->find("destructiveHint");
    return !(d != a->end() && d->is_boolean() && d->get<bool>());
}

// Builds a tool record from one server entry. `kennung` is chosen by the caller, while
// `remoteName` keeps the server's own name. The `aktiv` switch is not touched here.
std::expected<Werkzeug, std::string> mcp_werkzeug_uebernehmen(const json& eintrag,
                                                              std::string kennung) {
    const auto n = eintrag.is_object() ? eintrag.find("name") : eintrag.end();
    if (!eintrag.is_object() || n == eintrag.end() || !n->is_string())
        return fehler("MCP-Werkzeug ohne Namen.");
    Werkzeug w;
    w.kennung = std::move(kennung);
    w.remoteName = n->get<std::string>();
    const auto d = eintrag.find("description");
    // A description that is missing, not a string or blank is replaced by the name, so the field
    // is not left blank for want of one.
    w.beschreibung = d != eintrag.end() && d->is_string() &&
                             !core::utf8::ist_leer(d->get_ref<const std::string&>())
                         ? d->get<std::string>()
                         : w.remoteName;
    const auto s = eintrag.find("inputSchema");
    // A missing schema becomes null and goes through the same check as one that was sent, so that
    // check alone decides on it.
    w.schema = s == eintrag.end() ? json(nullptr) : *s;
    if (auto r = eingabeschema_pruefen(w.schema); !r) return std::unexpected(std::move(r.error()));
    w.remoteReadOnly = mcp_nur_lesend_hinweis(eintrag);
    // Comparing the optional with true makes both false and "no statement" count as writing; only
    // a clear read-only hint gives `lesen`.
    w.wirkung = w.remoteReadOnly == true ? Wirkung::lesen : Wirkung::schreiben;
    // Computed from the server's entry and not from `w`, so the substitute description above does
    // not enter the fingerprint.
    w.remoteStand = mcp_werkzeug_stand(eintrag);
    return w;
}

}  // namespace kelvo::app
