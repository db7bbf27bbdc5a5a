/*
 * Runs the HTTP requests to one server and turns its replies, or their refusal, into typed
 * results. A public call checks any id, builds a request and hands it to
 * kel_server_anfrage_mit_anmeldung, which adds the token and passes it to kel_server_senden; the
 * body that comes back is then decoded into a record. The health request skips the authorising
 * step. Copies of an access share one OAuth token state, which is read and renewed here under its
 * mutex after a refusal. The event parser at the end does no transfer of its own: its caller feeds
 * it chunks and keeps one KelEreignisPuffer per stream.
 */
#include "auth/kel_server.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::auth {

namespace {

using Art = KelServerFehler::Art;

// The statuses that count as no answer; their bodies are never read.
bool ohne_antwort(long status) { return status == 408 || status == 429 || status >= 500; }

bool erfolg(long status) { return status >= 200 && status <= 299; }

// Decodes character by character, so white space outside ASCII is recognised too. Bytes that do
// not decode count as content, which makes the result false; an empty text gives true.
bool nur_leerraum(std::string_view text) {
    while (!text.empty()) {
        const auto z = platform::utf8_zeichen(text);
        if (!z) return false;
        if (!platform::ist_leerraum(z->wert)) return false;
        text.remove_prefix(z->laenge);
    }
    return true;
}

// Unicode scalar values of a valid UTF-8 text.
std::size_t zeichen_zahl(std::string_view text) {
    // Counts the bytes that are not continuation bytes (10xxxxxx), because each character has
    // exactly one such byte. "ä" is C3 A4: C3 counts, A4 does not, so the result is 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Yields a text only when the body is a JSON object whose "detail" is a string fit to show. In
// every other case the caller falls back to its own wording, so a malformed refusal body never
// becomes an error of its own.
std::optional<std::string> detail_lesen(std::string_view body) {
    const auto wert = core::json::parse(body);
    if (!wert || !wert->is_object()) return std::nullopt;
    const auto it = wert->find("detail");
    if (it == wert->end() || !it->is_string()) return std::nullopt;
    auto detail = it->get<std::string>();
    // The limit is in characters, not bytes: 400 times "ä" takes 800 bytes and still passes. A
    // longer detail is discarded whole rather than shortened.
    if (detail.empty() || nur_leerraum(detail) || zeichen_zahl(detail) > kKelDetailZeichen)
        return std::nullopt;
    return detail;
}

}  // namespace

KelServerZugang KelServerZugang::aus_schluessel(Schluesselzugang s) {
    return {std::move(s.server), std::move(s.schluessel), std::move(s.client)};
}

// The pointer must not be null, as it is dereferenced at once. The access keeps a share of it, so
// a token renewed through one copy is seen by the others.
std::expected<KelServerZugang, KelServerFehler> KelServerZugang::aus_oauth(
    std::shared_ptr<OAuthZugang> oauth) {
    auto client = kel_server_http_client_bauen(oauth->server);
    if (!client) return std::unexpected(client.error());
    // Copied, not moved, because the sign-in state is shared and keeps its own address. It is also
    // read before the pointer is moved away in the next line.
    std::string basis = oauth->server;
    return KelServerZugang{std::move(basis), std::move(oauth), std::move(*client)};
}

// Fills in method and URL only; time limit, headers and body are left to the caller.
platform::HttpAnfrage kel_server_anfrage_bauen(const KelServerZugang& zugang,
                                               std::string_view methode, std::string_view pfad) {
    platform::HttpAnfrage a;
    a.methode = std::string(methode);
    a.url = zugang.basis + std::string(pfad);
    return a;
}

// The status alone decides the kind, and the body can only supply the text. For example 403 with
// {"detail":"Nur lesen"} gives KeinRecht with "Nur lesen", and 403 without a usable detail gives
// KeinRecht with the built-in sentence. Statuses without a kind of their own, such as 422, end as
// an Antwortfehler.
KelServerFehler kel_server_ablehnung(long status, std::optional<std::string_view> body) {
    if (ohne_antwort(status)) return KelServerFehler::keine_antwort();
    if (status == 401) return KelServerFehler::schluessel_abgelehnt();
    if (status == 404) return {Art::EintragUnbekannt, {}};
    auto detail = body ? detail_lesen(*body) : std::nullopt;
    if (status == 403)
        return {Art::KeinRecht, detail.value_or("Dafür fehlt auf dem Kel-Server das Recht.")};
    if (status == 409)
        return {Art::Konflikt, detail.value_or("Der Kel-Server meldet einen Konflikt.")};
    if (detail) return KelServerFehler::antwortfehler(*detail);
    return KelServerFehler::antwortfehler(
        fmt::format("Der Kel-Server hat die Anfrage abgelehnt (HTTP {}).", status));
}

std::expected<KelAntwort, KelServerFehler> kel_server_senden(const KelServerZugang& zugang,
                                                             const platform::HttpAnfrage& anfrage,
                                                             const KelEmpfang& empfang) {
    platform::HttpAnfrage a = anfrage;
    // Our limits decide what is too large; the client's own must not cut in first.
    a.max_antwort_bytes = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

    // The callbacks below capture these locals by reference. That holds because senden_strom is
    // done with them before this function returns.
    long status = 0;
    platform::Kopfzeilen kopf;
    std::string body;
    bool zu_gross = false;
    bool ohne_detail = false;
    platform::HttpStrom strom;
    strom.stopp = empfang.stopp;
    // The head has to be recorded before the first chunk, since the chunk callback chooses its
    // branch by this status.
    strom.kopf = [&](const platform::HttpKopf& k) {
        status = k.status;
        kopf = k.kopfzeilen;
    };
    strom.teil = [&](std::string_view teil) {
        if (erfolg(status)) {
            // With a receiver set, body stays empty and grenze is not applied; the receiver's own
            // false ends the reading.
            if (empfang.teil) return empfang.teil(teil);
            // Written as a subtraction so that the sum cannot overflow. It cannot wrap either,
            // because body never grows past the limit. With a limit of 10 and 7 bytes held, a
            // chunk of 3 is taken and a chunk of 4 is refused.
            if (teil.size() > empfang.grenze - body.size()) {
                zu_gross = true;
                return false;
            }
            body.append(teil);
            return true;
        }
        // Only the kinds that carry a text read the body, for its detail.
        if (status == 401 || status == 404 || ohne_antwort(status)) return false;
        if (teil.size() > kKelDetailGrenze - body.size()) {
            // A cut-off JSON text could not be parsed, so an overlong refusal body is given up and
            // the status alone describes the failure.
            ohne_detail = true;
            return false;
        }
        body.append(teil);
        return true;
    };
    const auto r = zugang.client.senden_strom(a, strom);
    if (!r) {
        // No head, or a successful body that broke off: no answer. A refusal whose body broke
        // off keeps the kind of its status.
        if (status == 0 || erfolg(status)) return std::unexpected(KelServerFehler::keine_antwort());
        return std::unexpected(kel_server_ablehnung(status, std::nullopt));
    }
    // Stopping from the chunk callback does not have to show up as a transfer error, so the flags
    // set there are evaluated from here on.
    status = r->status;
    if (!erfolg(status)) {
        if (ohne_detail) return std::unexpected(kel_server_ablehnung(status, std::nullopt));
        return std::unexpected(kel_server_ablehnung(status, std::string_view(body)));
    }
    // Only the success branch sets this flag, so a refusal never turns into a message about size.
    if (zu_gross) return std::unexpected(KelServerFehler::antwortfehler(kKelZuGross));
    return KelAntwort{status, std::move(kopf), std::move(body)};
}

std::expected<KelAntwort, KelServerFehler> kel_server_anfrage_mit_anmeldung(
    const KelServerZugang& zugang, const platform::HttpAnfrage& anfrage,
    const KelEmpfang& empfang) {
    // Works on a fresh copy each time, so the repeated request carries one Authorization header
    // and not the refused one as well.
    const auto mit_token = [&](std::string_view token) {
        platform::HttpAnfrage a = anfrage;
        a.kopfzeilen.emplace_back("Authorization", "Bearer " + std::string(token));
        return a;
    };
    // A fixed key cannot be renewed, so its 401 goes straight back to the caller.
    if (const auto* schluessel = std::get_if<std::string>(&zugang.anmeldung))
        return kel_server_senden(zugang, mit_token(*schluessel), empfang);

    OAuthZugang& oauth = *std::get<std::shared_ptr<OAuthZugang>>(zugang.anmeldung);
    // The token actually sent is kept, because the check after a 401 compares it with the shared
    // state.
    const auto gesendet = kel_server_zugriffstoken(oauth);
    if (!gesendet) return std::unexpected(gesendet.error());
    auto erste = kel_server_senden(zugang, mit_token(*gesendet), empfang);
    // Only a 401 leads to a second attempt. The body of a 401 is never passed on, so a receiver in
    // empfang has seen no bytes from the first attempt and gets none twice.
    if (erste || erste.error().art != Art::SchluesselAbgelehnt) return erste;

    // Refused: renew once, unless another request renewed the token meanwhile.
    std::string token;
    {
        // Held across the renewal, so that parallel requests refused with the same token do not
        // each renew it; the later ones wait here and then find the new token.
        std::lock_guard lock(oauth.mutex);
        auto& z = oauth.zustand;
        // Suppose two requests sent token A and both got 401. The first stores B; the second then
        // sees that B differs from A and has not expired, and uses B without another renewal.
        if (z.zugriffstoken && *z.zugriffstoken != *gesendet && Uhr::now() < z.gueltig_bis) {
            token = *z.zugriffstoken;
        } else {
            // Cleared before the renewal, so the refused or expired token is not taken for a
            // usable one.
            z.zugriffstoken.reset();
            auto neu = kel_server_token_erneuern(oauth, z);
            if (!neu) return std::unexpected(neu.error());
            token = std::move(*neu);
        }
    }
    // Sent after the lock is released, so a slow transfer does not block other requests. A second
    // 401 is returned as it is, which rules out a loop.
    return kel_server_senden(zugang, mit_token(token), empfang);
}

std::expected<nlohmann::json, KelServerFehler> kel_server_json_anfrage(
    const KelServerZugang& zugang, platform::HttpAnfrage anfrage, std::stop_token stopp) {
    // Replaces whatever time limit the caller had put into the request.
    anfrage.zeitlimit = kKelZeitlimit;
    KelEmpfang empfang;
    empfang.stopp = std::move(stopp);
    auto antwort = kel_server_anfrage_mit_anmeldung(zugang, anfrage, empfang);
    if (!antwort) return std::unexpected(antwort.error());
    auto wert = core::json::parse(antwort->body);
    if (!wert) return std::unexpected(KelServerFehler::antwortfehler(kKelUnlesbar));
    return std::move(*wert);
}

// Guards the ids that are pasted into a path, since the request builder escapes nothing. "run-7"
// passes; "a/b", "x?y" and an empty id fail before anything is sent.
std::expected<std::string, KelServerFehler> kel_server_kennung_pruefen(std::string_view kennung) {
    const bool gut = !kennung.empty() && kennung.size() <= 64 &&
                     std::all_of(kennung.begin(), kennung.end(), [](char c) {
                         return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-';
                     });
    if (!gut)
        return std::unexpected(KelServerFehler::vorbereitung("Ungültige Kennung vom Kel-Server."));
    return std::string(kennung);
}

std::expected<Health, KelServerFehler> kel_server_health_lesen(const KelAntwort& antwort) {
    return kel_record_lesen<Health>(antwort.body);
}

// Calls kel_server_senden directly, so neither key nor token is sent and no token renewal can be
// triggered.
std::expected<Health, KelServerFehler> kel_server_health_abrufen(const KelServerZugang& zugang) {
    auto anfrage = kel_server_anfrage_bauen(zugang, "GET", "/health");
    anfrage.zeitlimit = kKelZeitlimit;
    auto antwort = kel_server_senden(zugang, anfrage);
    if (!antwort) return std::unexpected(antwort.error());
    return kel_server_health_lesen(*antwort);
}

namespace {

// The common path of the authorised GET requests for records: build, send, then decode strictly.
// The limits are parameters because a whole conversation needs larger ones than a list.
template <class T>
std::expected<T, KelServerFehler> lesen_nach_get(const KelServerZugang& zugang,
                                                 std::string_view pfad,
                                                 std::chrono::seconds zeitlimit,
                                                 std::size_t grenze) {
    auto anfrage = kel_server_anfrage_bauen(zugang, "GET", pfad);
    anfrage.zeitlimit = zeitlimit;
    auto antwort = kel_server_anfrage_mit_anmeldung(zugang, anfrage, KelEmpfang{grenze, {}});
    if (!antwort) return std::unexpected(antwort.error());
    return kel_record_lesen<T>(antwort->body);
}

template <class T>
std::expected<Page<T>, KelServerFehler> seite_abrufen(const KelServerZugang& zugang,
                                                      std::string_view pfad) {
    return lesen_nach_get<Page<T>>(zugang, pfad, kKelZeitlimit, kKelAntwortGrenze);
}

}  // namespace

std::expected<Identity, KelServerFehler> kel_server_identitaet_abrufen(
    const KelServerZugang& zugang) {
    return lesen_nach_get<Identity>(zugang, "/me", kKelZeitlimit, kKelAntwortGrenze);
}

std::expected<Page<Approval>, KelServerFehler> kel_server_freigaben_abrufen(
    const KelServerZugang& zugang) {
    return seite_abrufen<Approval>(zugang, "/approvals");
}

std::expected<Page<RunSummary>, KelServerFehler> kel_server_laeufe_abrufen(
    const KelServerZugang& zugang) {
    return seite_abrufen<RunSummary>(zugang, "/runs");
}

std::expected<Page<Automation>, KelServerFehler> kel_server_automationen_abrufen(
    const KelServerZugang& zugang) {
    // The query is simply part of the path string; it asks for up to 50 entries, and no later page
    // is fetched.
    return seite_abrufen<Automation>(zugang, "/automations?limit=50");
}

std::expected<Page<MailQuestion>, KelServerFehler> kel_server_mailfragen_abrufen(
    const KelServerZugang& zugang) {
    return seite_abrufen<MailQuestion>(zugang, "/mail-questions");
}

std::expected<Page<ConversationSummary>, KelServerFehler> kel_server_gespraeche_abrufen(
    const KelServerZugang& zugang) {
    return seite_abrufen<ConversationSummary>(zugang, "/conversations");
}

std::expected<OpenedQuestions, KelServerFehler> kel_server_mailfragen_oeffnen(
    const KelServerZugang& zugang) {
    auto anfrage = kel_server_anfrage_bauen(zugang, "POST", "/mail-questions/open");
    anfrage.kopfzeilen.emplace_back("Content-Type", "application/json");
    anfrage.body = "{}";
    anfrage.zeitlimit = kKelZeitlimit;
    auto antwort = kel_server_anfrage_mit_anmeldung(zugang, anfrage, KelEmpfang{});
    if (!antwort) return std::unexpected(antwort.error());
    return kel_record_lesen<OpenedQuestions>(antwort->body);
}

std::expected<void, KelServerFehler> kel_server_lauf_abbrechen(const KelServerZugang& zugang,
                                                               std::string_view lauf) {
    auto id = kel_server_kennung_pruefen(lauf);
    if (!id) return std::unexpected(id.error());
    // Goes through the JSON request because just the fact that the reply parses matters; its
    // content is not looked at.
    auto wert = kel_server_json_anfrage(
        zugang, kel_server_anfrage_bauen(zugang, "POST", "/runs/" + *id + "/cancel"));
    if (!wert) return std::unexpected(wert.error());
    return {};
}

std::expected<ConversationDetail, KelServerFehler> kel_server_gespraech_abrufen(
    const KelServerZugang& zugang, std::string_view gespraech) {
    auto id = kel_server_kennung_pruefen(gespraech);
    if (!id) return std::unexpected(id.error());
    // The joined path is a temporary that lives until the call returns, so passing it on as a view
    // is valid.
    return lesen_nach_get<ConversationDetail>(zugang, "/conversations/" + *id,
                                              kKelGespraechZeitlimit, kKelGespraechGrenze);
}

std::expected<KnowledgeReceipt, KelServerFehler> kel_server_wissen_importieren(
    const KelServerZugang& zugang, std::optional<std::string_view> schluessel,
    std::string_view paket, std::string_view owner, bool probelauf) {
    const auto unlesbar =
        KelServerFehler::vorbereitung("Das vorbereitete Wissenspaket ist unlesbar.");
    std::string body;
    // The two modes differ in what they send: a dry run has to add a field and so serialises the
    // parsed value again, while a real import leaves its text untouched.
    if (probelauf) {
        auto wert = core::json::parse(paket);
        if (!wert || !wert->is_object()) return std::unexpected(unlesbar);
        (*wert)["dry_run"] = true;
        // The generic value keeps its keys in byte order, nested objects included.
        body = core::json::dump(*wert);
    } else {
        // The parsed batch is thrown away; it only proves that the text is readable. Serialising
        // it again could change bytes and would lose keys the record does not know.
        if (!core::json::from_json<KnowledgeBatch>(paket)) return std::unexpected(unlesbar);
        body = std::string(paket);
    }
    auto anfrage = kel_server_anfrage_bauen(zugang, "POST", "/knowledge/import");
    anfrage.kopfzeilen.emplace_back("Content-Type", "application/json");
    anfrage.kopfzeilen.emplace_back("X-Kel-User", std::string(owner));
    anfrage.body = std::move(body);
    if (schluessel) anfrage.kopfzeilen.emplace_back("Idempotency-Key", std::string(*schluessel));
    // A real import without a key stops here, before any network traffic. A dry run may go without
    // one, but sends it when given.
    if (!schluessel && !probelauf)
        return std::unexpected(KelServerFehler::vorbereitung(
            "Für den Wissensimport fehlt der gespeicherte Schlüssel der Anfrage."));
    anfrage.zeitlimit = kKelZeitlimit;
    auto antwort = kel_server_anfrage_mit_anmeldung(zugang, anfrage, KelEmpfang{});
    if (!antwort) return std::unexpected(antwort.error());
    return kel_record_lesen<KnowledgeReceipt>(antwort->body);
}

std::expected<std::optional<std::string>, KelServerFehler> kel_server_schluessel_lesen(
    Anmeldespeicher& speicher, std::string_view server) {
    auto r = speicher.lesen(kKelSchluesselDienst, server);
    // Separates a store that cannot be read, which is an error, from a store without an entry,
    // which is a success holding no value.
    if (!r) return std::unexpected(KelServerFehler::vorbereitung(kAnmeldespeicherNichtVerfuegbar));
    return std::move(*r);
}

std::expected<void, KelServerFehler> kel_server_schluessel_entfernen(Anmeldespeicher& speicher,
                                                                     std::string_view server) {
    if (!speicher.entfernen(kKelSchluesselDienst, server))
        return std::unexpected(KelServerFehler::vorbereitung(kSchluesselNichtEntfernt));
    return {};
}

// ---------------------------------------------------------------------------------------------
// The event stream

namespace {

constexpr std::string_view kUebergross = "Der Kel-Server hat ein übergroßes Ereignis gesendet.";
constexpr std::string_view kUnlesbaresEreignis =
    "Der Kel-Server hat ein unlesbares Ereignis gesendet.";

// The first block end at or after `ab`: a line feed followed by a line feed or by CR LF.
std::optional<std::pair<std::size_t, std::size_t>> blockende(std::string_view b, std::size_t ab) {
    // Returns the position of the first line feed and the length of the separator. In "data:
    // x\r\n\r\n" the line feed at 8 is followed by CR LF, giving 8 and 3, so the next block starts
    // at 11. The CR at 7 stays in the block and is removed when its lines are split.
    for (std::size_t i = b.find('\n', ab); i != std::string_view::npos; i = b.find('\n', i + 1)) {
        if (i + 1 < b.size() && b[i + 1] == '\n') return std::pair{i, std::size_t{2}};
        if (i + 2 < b.size() && b[i + 1] == '\r' && b[i + 2] == '\n')
            return std::pair{i, std::size_t{3}};
    }
    return std::nullopt;
}

// Accepts decimal digits with an optional leading "+"; a lone "+", any other character or a value
// beyond 64 bits gives none.
std::optional<std::uint64_t> id_lesen(std::string_view wert) {
    if (wert.starts_with('+')) wert.remove_prefix(1);
    if (wert.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : wert) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto ziffer = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps. With n = 1844674407370955161 a following 5
        // just reaches the maximum and is accepted, while a 6 is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - ziffer) / 10) return std::nullopt;
        n = n * 10 + ziffer;
    }
    return n;
}

// One block: none when it is dropped, an error when its data is no JSON value.
std::expected<std::optional<KelEreignis>, KelServerFehler> block_lesen(std::string_view block) {
    std::optional<std::string> name;
    std::optional<std::uint64_t> id;
    std::vector<std::string_view> daten;
    while (!block.empty()) {
        const auto ende = block.find('\n');
        std::string_view zeile = block.substr(0, ende);
        // The last line has no line feed; without this case npos + 1 would wrap to 0 and the loop
        // would read the same line forever.
        block = ende == std::string_view::npos ? std::string_view{} : block.substr(ende + 1);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        // A line that starts with a colon is a comment in the event stream format, often used to
        // keep the connection alive.
        if (zeile.empty() || zeile.starts_with(':')) continue;
        const auto doppelpunkt = zeile.find(':');
        const std::string_view feld = zeile.substr(0, doppelpunkt);
        std::string_view wert;
        if (doppelpunkt != std::string_view::npos) {
            wert = zeile.substr(doppelpunkt + 1);
            // Removes one space at most, so "data:  x" keeps its second space. A line without a
            // colon is a field name with an empty value.
            if (wert.starts_with(' ')) wert.remove_prefix(1);
        }
        if (feld == "event") {
            name = std::string(wert);
        } else if (feld == "data") {
            daten.push_back(wert);
        } else if (feld == "id") {
            // The last id line wins, even when it is invalid: it then clears an earlier good id
            // and the block is dropped.
            id = id_lesen(wert);
        }
    }
    // Checked before the data is parsed, so a block without a name or a valid id is skipped
    // silently, even if its data is not JSON.
    if (!name || !id) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < daten.size(); ++i) {
        // Several data lines form one text joined by line feeds: "data: [1," and "data: 2]" become
        // "[1,\n2]", which parses as one array.
        if (i > 0) text.push_back('\n');
        text.append(daten[i]);
    }
    auto wert = core::json::parse(text);
    if (!wert) return std::unexpected(KelServerFehler::antwortfehler(kUnlesbaresEreignis));
    return KelEreignis{std::move(*name), *id, std::move(*wert)};
}

}  // namespace

std::expected<std::vector<KelEreignis>, KelServerFehler> kel_ereignisse_lesen(
    KelEreignisPuffer& puffer, std::string_view neu) {
    // Must come before the view b is taken, because appending may move the buffer's memory.
    puffer.bytes.append(neu);
    std::vector<KelEreignis> ereignisse;
    // Blocks are consumed from `anfang` on and cut off the buffer once, at the end of the call.
    std::size_t anfang = 0;
    // Erasing shifts the bytes, so the search position moves back by the same amount. Views into
    // the buffer are stale afterwards, which is why each use is followed by a return.
    const auto abschneiden = [&] {
        puffer.bytes.erase(0, anfang);
        puffer.weiter = puffer.weiter >= anfang ? puffer.weiter - anfang : 0;
    };
    const std::string_view b = puffer.bytes;
    while (anfang < b.size()) {
        // Resuming at weiter avoids scanning old bytes again. With "id: 7\r\n\r" held (8 bytes),
        // weiter is 6, the line feed; once the next chunk brings "\n", the search starts there and
        // finds the 3-byte separator.
        const auto ende = blockende(b, std::max(anfang, puffer.weiter));
        if (!ende) {
            // Measures only the unfinished rest, so a large chunk made of many complete blocks is
            // fine. Exactly the limit is still accepted.
            if (b.size() - anfang > kKelEreignisGrenze) {
                abschneiden();
                return std::unexpected(KelServerFehler::antwortfehler(kUebergross));
            }
            // A block end is at most three bytes and begins with its line feed: the last two
            // bytes may still begin one.
            puffer.weiter = std::max(anfang, b.size() >= 2 ? b.size() - 2 : 0);
            abschneiden();
            return ereignisse;
        }
        const std::string_view block = b.substr(anfang, ende->first - anfang);
        // Advanced before the block is checked, so a bad block is cut off with the error and a
        // further call would go on with the block after it.
        anfang = ende->first + ende->second;
        puffer.weiter = anfang;
        // Validated per block and not per chunk, because a chunk may end in the middle of a
        // multi-byte character.
        if (!platform::utf8_gueltig(block)) {
            abschneiden();
            return std::unexpected(KelServerFehler::antwortfehler(kUnlesbaresEreignis));
        }
        auto e = block_lesen(block);
        if (!e) {
            abschneiden();
            return std::unexpected(e.error());
        }
        // A dropped block comes back as a success without a value and adds nothing to the result.
        if (*e) ereignisse.push_back(std::move(**e));
    }
    // Reached when the bytes ended exactly at a block end, or when there were none; the buffer is
    // empty afterwards.
    abschneiden();
    return ereignisse;
}

}  // namespace kelvo::auth
