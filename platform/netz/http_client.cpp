/*
 * Sends HTTP requests through libcurl, either collecting the whole answer (senden) or handing it
 * on piece by piece (senden_strom). Both take an easy handle from the pool in Innen, have
 * anfrage_einrichten configure it, add their own callbacks and put the handle back after reading
 * its results. The callbacks write into a transfer state on the caller's stack, and fehler_aus
 * turns a failed transfer into an HttpFehler. The functions at the end judge header values and
 * addresses for callers.
 */
#include "platform/netz/http_client.hpp"

#include "platform/netz/curl_start.hpp"
#include "platform/netz/tls.hpp"
#include "platform/text.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kelvo::platform {

namespace {

// Removes blanks and tabs at both ends, and line ends only at the back. The view still points into
// the caller's text. A bare "\r\n" becomes empty, which strom_kopf uses to find the end of a
// header block.
std::string_view ohne_rand(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// State of one transfer, seen by the callbacks.
struct Transfer {
    std::size_t grenze = 0;
    // Tells our own stop at the limit apart from other write errors, and from libcurl's refusal of
    // an announced length.
    bool zu_gross = false;
    // Stays true once a status line has come, even that of an interim answer.
    bool status_gesehen = false;
    HttpAntwort antwort;
};

size_t schreiben(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    auto* t = static_cast<Transfer*>(nutzer);
    const size_t n = groesse * anzahl;
    // The subtraction cannot wrap, since the body never grows past the limit. With a limit of 10
    // and 8 bytes stored, a piece of 3 is refused (3 > 2) and a piece of 2 still fits.
    if (n > t->grenze - t->antwort.body.size()) {
        t->zu_gross = true;
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    t->antwort.body.append(daten, n);
    return n;
}

// One header line: a status line starts the list afresh (a redirect or an
// interim 1xx answer came before); a field is added. True for a status line.
bool kopfzeile_lesen(std::string_view zeile, Kopfzeilen& liste) {
    if (zeile.starts_with("HTTP/")) {
        liste.clear();
        return true;
    }
    const auto doppelpunkt = zeile.find(':');
    if (doppelpunkt != std::string_view::npos) {
        liste.emplace_back(klein_ascii(ohne_rand(zeile.substr(0, doppelpunkt))),
                           std::string(ohne_rand(zeile.substr(doppelpunkt + 1))));
    }
    return false;
}

size_t kopf(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    auto* t = static_cast<Transfer*>(nutzer);
    const size_t n = groesse * anzahl;
    if (kopfzeile_lesen(std::string_view(daten, n), t->antwort.kopfzeilen))
        t->status_gesehen = true;
    // Anything other than the full length would make libcurl abort the transfer.
    return n;
}

HttpFehler::Kind art_von(CURLcode code) {
    using K = HttpFehler::Kind;
    // TLS codes are sorted out first, so the switch below does not list them.
    if (curl_tls_fehler(code)) return K::Tls;
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return K::UngueltigeAdresse;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return K::Verbindung;
        case CURLE_OPERATION_TIMEDOUT:
            return K::Zeitlimit;
        case CURLE_FILESIZE_EXCEEDED:
            return K::ZuGross;
        case CURLE_TOO_MANY_REDIRECTS:
            return K::Weiterleitung;
        // The answer had begun but could not be read to its end or decoded.
        case CURLE_PARTIAL_FILE:
        case CURLE_BAD_CONTENT_ENCODING:
            return K::Empfang;
        default:
            return K::Sonstiges;
    }
}

// Everything but the callbacks: address, TLS, headers, limits, method and body.
// The returned header list must live until the transfer ends.
curl_slist* anfrage_einrichten(CURL* h, const HttpOptionen& opt, curl_slist* aufloesung,
                               const HttpAnfrage& anfrage, char* fehlerpuffer) {
    curl_slist* liste = nullptr;
    for (const auto& [name, wert] : anfrage.kopfzeilen) {
        // curl_slist_append copies the string, so the temporary may go.
        liste = curl_slist_append(liste, (name + ": " + wert).c_str());
    }
    // libcurl would otherwise wait for "100 Continue" before larger bodies.
    liste = curl_slist_append(liste, "Expect:");

    const char* protokolle = opt.nur_https ? "https" : "http,https";
    const std::size_t grenze = anfrage.max_antwort_bytes.value_or(opt.max_antwort_bytes);
    curl_easy_setopt(h, CURLOPT_URL, anfrage.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protokolle);
    // Redirects get the same list: with `nur_https`, an https address cannot lead on to plain
    // http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protokolle);
    tls_curl_einrichten(h);
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps this pointer, so the buffer must outlive the transfer; the callers take it out
    // again before the handle returns to the pool.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehlerpuffer);
    curl_easy_setopt(h, CURLOPT_USERAGENT, opt.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, liste);
    if (opt.komprimierung_anbieten) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(opt.verbindungs_zeitlimit.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(anfrage.zeitlimit.value_or(opt.gesamt_zeitlimit).count()));
    // Lets libcurl refuse an answer whose announced length is too large before its body is read;
    // the write callbacks count what really arrives. The cap is needed because curl_off_t is
    // signed.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(
                         std::min<std::size_t>(grenze, static_cast<std::size_t>(INT64_MAX))));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, opt.weiterleitungen_folgen ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, opt.max_weiterleitungen);
    if (aufloesung != nullptr) curl_easy_setopt(h, CURLOPT_RESOLVE, aufloesung);
    if (opt.abgeschottet) {
        // Whatever the environment says: no proxy and no .netrc. A reset handle has no cookie
        // engine and no credentials, and this client never sets them.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    }
    if (anfrage.anmeldung) {
        const auto& a = *anfrage.anmeldung;
        const bool basic = a.art == HttpAnmeldung::Art::Basic;
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, basic ? CURLAUTH_BASIC : CURLAUTH_NEGOTIATE);
        curl_easy_setopt(h, CURLOPT_USERNAME, basic ? a.benutzer.c_str() : "");
        curl_easy_setopt(h, CURLOPT_PASSWORD, basic ? a.kennwort.c_str() : "");
        // Negotiate must not pass the user's Kerberos ticket on to the server.
        curl_easy_setopt(h, CURLOPT_GSSAPI_DELEGATION, CURLGSSAPI_DELEGATION_NONE);
        // After a redirect to another host, the credentials are not sent along.
        curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }

    if (anfrage.methode == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (anfrage.methode == "HEAD") {
        // Without this, libcurl would wait for a body that an answer to HEAD does not have.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (anfrage.methode != "POST") {
            // Replaces only the word in the request line. A PUT is therefore set up like a POST,
            // with its body and length, and merely named "PUT".
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, anfrage.methode.c_str());
        }
        // The explicit length lets the body contain null bytes; libcurl would otherwise measure it
        // with strlen.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(anfrage.body.size()));
        // libcurl does not copy this body: `anfrage` must stay alive and unchanged until the
        // transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, anfrage.body.data());
    }
    return liste;
}

// The failure of a finished transfer.
HttpFehler fehler_aus(CURLcode code, bool zu_gross, bool antwort_begonnen, bool verbunden,
                      std::size_t grenze, const char* fehlerpuffer) {
    HttpFehler fehler;
    fehler.antwort_begonnen = antwort_begonnen;
    // Checked first because our own stop reaches here as CURLE_WRITE_ERROR, which art_von would
    // file under Sonstiges.
    if (zu_gross || code == CURLE_FILESIZE_EXCEEDED) {
        fehler.kind = HttpFehler::Kind::ZuGross;
        fehler.detail = std::to_string(grenze) + " Bytes";
        return fehler;
    }
    fehler.kind = art_von(code);
    // Must be decided before `kind` is rewritten below. For an unsupported protocol with a
    // connection in place, the flag stays false and the kind then becomes Empfang.
    fehler.nicht_gesendet = code == CURLE_COULDNT_RESOLVE_HOST ||
                            code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT ||
                            (fehler.kind == HttpFehler::Kind::UngueltigeAdresse && !verbunden) ||
                            (fehler.kind == HttpFehler::Kind::Tls && !antwort_begonnen);
    // libcurl reports an answer that is no HTTP at all as an unsupported protocol.
    if (verbunden && fehler.kind == HttpFehler::Kind::UngueltigeAdresse) {
        fehler.kind = HttpFehler::Kind::Empfang;
    }
    // After the status line, a broken connection is a broken answer.
    if (fehler.antwort_begonnen && fehler.kind == HttpFehler::Kind::Verbindung) {
        fehler.kind = HttpFehler::Kind::Empfang;
    }
    // The buffer holds the more precise text but may stay empty for some errors; then the general
    // text for the code is used.
    fehler.detail =
        fehlerpuffer[0] != '\0' ? std::string(fehlerpuffer) : std::string(curl_easy_strerror(code));
    return fehler;
}

}  // namespace

// The state behind a client: its options and the idle libcurl handles. A handle belongs either to
// this pool or to one running transfer, so transfers running at the same time do not share one.
struct HttpKlient::Innen {
    HttpOptionen optionen;
    // The fixed name resolution of the options, alive as long as any transfer can use it.
    curl_slist* aufloesung = nullptr;
    // Guards `frei` and `frei_multi`. It is held only while a handle changes hands, not during a
    // transfer.
    std::mutex mutex;
    // Idle easy handles; each keeps its own connection cache alive.
    std::vector<CURL*> frei;
    // Idle multi handles of streamed requests: the connection cache lives in the multi
    // handle, so keeping it keeps the connection for the next streamed request.
    std::vector<CURLM*> frei_multi;

    // The handles go first, because their CURLOPT_RESOLVE setting may still point to the list.
    ~Innen() {
        for (CURL* h : frei) curl_easy_cleanup(h);
        for (CURLM* m : frei_multi) curl_multi_cleanup(m);
        curl_slist_free_all(aufloesung);
    }

    CURLM* multi_nehmen() {
        {
            std::lock_guard lock(mutex);
            if (!frei_multi.empty()) {
                // Takes the handle returned last, whose connection is the most likely to be still
                // open.
                CURLM* m = frei_multi.back();
                frei_multi.pop_back();
                return m;
            }
        }
        return curl_multi_init();
    }

    void multi_zurueckgeben(CURLM* m) {
        std::lock_guard lock(mutex);
        frei_multi.push_back(m);
    }

    CURL* nehmen() {
        {
            std::lock_guard lock(mutex);
            if (!frei.empty()) {
                CURL* h = frei.back();
                frei.pop_back();
                // Clears the settings of the previous request but keeps open connections. This
                // happens on taking, so an idle handle still carries its old options.
                curl_easy_reset(h);
                return h;
            }
        }
        // Null if libcurl cannot create a handle; the senders check for that.
        return curl_easy_init();
    }

    void zurueckgeben(CURL* h) {
        std::lock_guard lock(mutex);
        frei.push_back(h);
    }
};

std::string HttpFehler::text() const {
    switch (kind) {
        case Kind::UngueltigeAdresse:
            return "Ungültige Adresse: " + detail;
        case Kind::Verbindung:
            return "Keine Verbindung: " + detail;
        case Kind::Zeitlimit:
            return "Zeitlimit überschritten: " + detail;
        case Kind::Tls:
            return "Gesicherte Verbindung gescheitert: " + detail;
        case Kind::Empfang:
            return "Antwort abgebrochen: " + detail;
        case Kind::ZuGross:
            // `detail` is the limit itself here, set by fehler_aus: a limit of 1000 gives "… die
            // Grenze von 1000 Bytes".
            return "Antwort überschreitet die Grenze von " + detail;
        case Kind::Weiterleitung:
            return "Zu viele Weiterleitungen: " + detail;
        case Kind::Stillstand:
            return "Antwort steht still: " + detail;
        case Kind::Abgebrochen:
            return "Anfrage angehalten";
        case Kind::Sonstiges:
            break;
    }
    return "HTTP-Fehler: " + detail;
}

std::optional<std::string_view> HttpAntwort::kopfzeile(std::string_view name) const {
    // The stored names are already in lower case, so lowering the wanted one makes the search
    // ignore case. Of repeated fields the first one wins, and the view lives only as long as this
    // answer.
    const std::string gesucht = klein_ascii(name);
    for (const auto& [n, wert] : kopfzeilen) {
        if (n == gesucht) return std::string_view(wert);
    }
    return std::nullopt;
}

HttpKlient::HttpKlient() : HttpKlient(std::make_shared<Innen>()) {}

HttpKlient::HttpKlient(std::shared_ptr<Innen> innen) : innen_(std::move(innen)) {
    // Every constructor shown here ends up in this one, so libcurl is set up before a handle can
    // be created.
    curl_einmal_initialisieren();
}

HttpKlient::~HttpKlient() = default;

std::expected<HttpKlient, HttpFehler> HttpKlient::neu(HttpOptionen optionen) {
    // A limit of 0 bytes is refused, whereas a time limit of 0 passes.
    if (optionen.max_antwort_bytes == 0 || optionen.verbindungs_zeitlimit.count() < 0 ||
        optionen.gesamt_zeitlimit.count() < 0) {
        return std::unexpected(
            HttpFehler{HttpFehler::Kind::Sonstiges, "ungültige Einstellungen des Klienten", false});
    }
    auto innen = std::make_shared<Innen>();
    for (const auto& eintrag : optionen.aufloesung) {
        // A line break would let one entry read as two.
        if (eintrag.find_first_of("\r\n") != std::string::npos)
            return std::unexpected(HttpFehler{HttpFehler::Kind::Sonstiges,
                                              "ungültige Einstellungen des Klienten", false});
        // On an early return above, the destructor of `innen` frees the entries collected so far.
        innen->aufloesung = curl_slist_append(innen->aufloesung, eintrag.c_str());
    }
    // Moved only now, because the loop still reads `optionen.aufloesung`.
    innen->optionen = std::move(optionen);
    return HttpKlient(std::move(innen));
}

const HttpOptionen& HttpKlient::optionen() const { return innen_->optionen; }

std::expected<HttpAntwort, HttpFehler> HttpKlient::senden(const HttpAnfrage& anfrage) const {
    const HttpOptionen& opt = innen_->optionen;
    CURL* h = innen_->nehmen();
    if (h == nullptr) {
        return std::unexpected(
            HttpFehler{HttpFehler::Kind::Sonstiges, "libcurl ließ sich nicht einrichten", false});
    }

    // The request's own limit takes precedence over that of the options; anfrage_einrichten
    // chooses in the same way.
    const std::size_t grenze = anfrage.max_antwort_bytes.value_or(opt.max_antwort_bytes);
    Transfer transfer;
    transfer.grenze = grenze;
    char fehlerpuffer[CURL_ERROR_SIZE] = {};

    curl_slist* liste = anfrage_einrichten(h, opt, innen_->aufloesung, anfrage, fehlerpuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, schreiben);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, kopf);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    // Stays 0 if no status line arrived. These values must be read before the handle goes back,
    // since the next user resets it.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* gegenstelle = nullptr;
    curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &gegenstelle);
    // An address is known only once a connection existed. fehler_aus uses this to tell a bad
    // address from an answer that is not HTTP. The pointer belongs to the handle, so it is
    // evaluated here.
    const bool verbunden = gegenstelle != nullptr && gegenstelle[0] != '\0';
    curl_slist_free_all(liste);
    // The handle must not point at our stack once it is back in the pool.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    innen_->zurueckgeben(h);

    const bool zu_gross = transfer.zu_gross || code == CURLE_FILESIZE_EXCEEDED;
    // The size limit guards what callers read; the body of a refusal or a redirect is never
    // read, so such an answer stays an answer whatever its size.
    if (code != CURLE_OK && zu_gross && status >= 100 && (status < 200 || status > 299)) {
        // With a limit of 1000 bytes, a 404 with 5000 is returned as a 404 with an empty body,
        // while a 200 of that size becomes the error ZuGross.
        transfer.antwort.status = status;
        transfer.antwort.body.clear();
        return std::move(transfer.antwort);
    }
    if (code != CURLE_OK) {
        auto fehler = fehler_aus(code, zu_gross, transfer.status_gesehen || status != 0, verbunden,
                                 grenze, fehlerpuffer);
        fehler.status = status;
        // If our callback did not stop the transfer, libcurl did so because of the announced
        // length.
        if (zu_gross) fehler.groesse_angekuendigt = !transfer.zu_gross;
        return std::unexpected(std::move(fehler));
    }
    transfer.antwort.status = status;
    return std::move(transfer.antwort);
}

std::expected<HttpAntwort, HttpFehler> HttpKlient::get(std::string url,
                                                       Kopfzeilen kopfzeilen) const {
    return senden(HttpAnfrage{"GET", std::move(url), std::move(kopfzeilen), {}});
}

std::expected<HttpAntwort, HttpFehler> HttpKlient::post_json(std::string url, std::string json,
                                                             Kopfzeilen kopfzeilen) const {
    kopfzeilen.emplace_back("Content-Type", "application/json");
    return senden(HttpAnfrage{"POST", std::move(url), std::move(kopfzeilen), std::move(json)});
}

namespace {

// State of one streamed transfer, seen by the callbacks.
struct Stromtransfer {
    const HttpStrom* strom = nullptr;
    CURL* h = nullptr;
    std::size_t grenze = 0;
    // Bytes counted so far. Nothing is stored here, so this count takes the place of the body size
    // that `schreiben` compares.
    std::size_t gelesen = 0;
    bool zu_gross = false;
    bool status_gesehen = false;
    bool kopf_da = false;
    bool beendet = false;  // the reader wants no more
    HttpKopf kopf;
    // Start of the stall period; it has a meaning only once `kopf_da` is true.
    std::chrono::steady_clock::time_point letzter_empfang;
};

size_t strom_kopf(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    auto* t = static_cast<Stromtransfer*>(nutzer);
    const size_t n = groesse * anzahl;
    std::string_view zeile(daten, n);
    // The blank line closes a header block. After a 103 the status is below 200, so the reader is
    // not told; the next status line then clears the collected fields.
    if (ohne_rand(zeile).empty() && t->status_gesehen) {
        long status = 0;
        curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
        // An interim 1xx answer or a redirect that is followed is not the head yet.
        char* ziel = nullptr;
        curl_easy_getinfo(t->h, CURLINFO_REDIRECT_URL, &ziel);
        const bool weiter = ziel != nullptr && status >= 300 && status < 400;
        if (status >= 200 && !weiter) {
            t->kopf.status = status;
            t->kopf_da = true;
            t->letzter_empfang = std::chrono::steady_clock::now();
            if (t->strom->kopf) t->strom->kopf(t->kopf);
        }
        return n;
    }
    if (kopfzeile_lesen(zeile, t->kopf.kopfzeilen)) t->status_gesehen = true;
    return n;
}

size_t strom_schreiben(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    auto* t = static_cast<Stromtransfer*>(nutzer);
    const size_t n = groesse * anzahl;
    // Once the reader has declined, it must not be called again.
    if (t->beendet) return 0;
    if (n > t->grenze - t->gelesen) {
        t->zu_gross = true;
        return 0;
    }
    t->gelesen += n;
    t->letzter_empfang = std::chrono::steady_clock::now();
    // False from the reader means "enough". Returning 0 stops libcurl with a write error, which
    // senden_strom recognises by `beendet` and treats as success. Without a reader function the
    // bytes are only counted.
    if (t->strom->teil && !t->strom->teil(std::string_view(daten, n))) {
        t->beendet = true;
        return 0;
    }
    return n;
}

}  // namespace

// Drives a single transfer through a multi handle, because curl_easy_perform could be neither
// woken from outside nor watched for a stall. The callbacks run on this thread, inside
// curl_multi_perform. The outcome is judged only after the handles are back in the pool.
std::expected<HttpKopf, HttpFehler> HttpKlient::senden_strom(const HttpAnfrage& anfrage,
                                                             const HttpStrom& strom) const {
    using Uhr = std::chrono::steady_clock;
    const HttpOptionen& opt = innen_->optionen;
    // A stop that is already requested costs no handle and no connection.
    if (strom.stopp.stop_requested()) {
        return std::unexpected(HttpFehler{HttpFehler::Kind::Abgebrochen, "angehalten", false});
    }
    CURL* h = innen_->nehmen();
    CURLM* m = innen_->multi_nehmen();
    if (h == nullptr || m == nullptr) {
        // Either one may have been created without the other, so each is released by itself.
        if (h != nullptr) curl_easy_cleanup(h);
        if (m != nullptr) curl_multi_cleanup(m);
        return std::unexpected(
            HttpFehler{HttpFehler::Kind::Sonstiges, "libcurl ließ sich nicht einrichten", false});
    }

    Stromtransfer transfer;
    transfer.strom = &strom;
    transfer.h = h;
    transfer.grenze = anfrage.max_antwort_bytes.value_or(opt.max_antwort_bytes);
    char fehlerpuffer[CURL_ERROR_SIZE] = {};
    curl_slist* liste = anfrage_einrichten(h, opt, innen_->aufloesung, anfrage, fehlerpuffer);
    // Overrides the time limit set by anfrage_einrichten; with 0 that one remains in force.
    if (strom.gesamt.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(strom.gesamt.count()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, strom_schreiben);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, strom_kopf);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_multi_add_handle(m, h);

    std::atomic<bool> gestoppt{false};
    // Runs on the thread that requests the stop, or right here if the request came in the
    // meantime. curl_multi_wakeup may be called from another thread and ends the poll below early.
    // The flag is set first, so the woken loop sees it.
    const std::stop_callback wecker(strom.stopp, [&] {
        gestoppt = true;
        curl_multi_wakeup(m);
    });

    bool still = false;
    int laufend = 1;
    CURLcode code = CURLE_OK;
    while (true) {
        curl_multi_perform(m, &laufend);
        // Asked before the stop flag: an answer that is already complete is delivered even if a
        // stop arrives at the same moment.
        if (laufend == 0) break;
        if (gestoppt) break;
        auto warten = std::chrono::milliseconds(1000);
        // Waiting for the head does not count as a stall; until then only the connection and total
        // time limits apply.
        if (transfer.kopf_da && strom.stillstand.count() > 0) {
            const auto frist = transfer.letzter_empfang + strom.stillstand;
            const auto jetzt = Uhr::now();
            if (jetzt >= frist) {
                still = true;
                break;
            }
            // Rounded up, because a remaining 0.4 ms would otherwise become 0 and the loop would
            // spin without waiting. With 300 ms left, the poll waits at most 300 ms instead of
            // 1000.
            warten = std::min(warten, std::chrono::ceil<std::chrono::milliseconds>(frist - jetzt));
        }
        curl_multi_poll(m, nullptr, 0, static_cast<int>(warten.count()), nullptr);
    }
    if (laufend == 0) {
        int rest = 0;
        while (CURLMsg* nachricht = curl_multi_info_read(m, &rest)) {
            // The multi handle carries only this one transfer, so the message must be ours. After
            // a stop or a stall there is none and `code` stays CURLE_OK, which is why those cases
            // are handled before `code` is examined.
            if (nachricht->msg == CURLMSG_DONE) code = nachricht->data.result;
        }
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* gegenstelle = nullptr;
    curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &gegenstelle);
    const bool verbunden = gegenstelle != nullptr && gegenstelle[0] != '\0';
    curl_off_t verbindungszeit = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &verbindungszeit);
    // Removing an unfinished transfer closes its connection; a finished one stays in the
    // multi handle's cache for the next streamed request.
    curl_multi_remove_handle(m, h);
    innen_->multi_zurueckgeben(m);
    curl_slist_free_all(liste);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    innen_->zurueckgeben(h);

    const bool begonnen = transfer.status_gesehen || status != 0;
    // Counts as stopped only if the transfer was still running; otherwise its real result is
    // reported below.
    if (gestoppt && !transfer.beendet && laufend != 0) {
        return std::unexpected(HttpFehler{HttpFehler::Kind::Abgebrochen, "angehalten", begonnen});
    }
    if (still) {
        return std::unexpected(
            HttpFehler{HttpFehler::Kind::Stillstand,
                       std::to_string(strom.stillstand.count()) + " ms ohne Daten", true});
    }
    // Must come before the check of `code`, which holds the write error the reader's refusal
    // caused. The status was already entered by strom_kopf.
    if (transfer.beendet) return std::move(transfer.kopf);
    if (code != CURLE_OK) {
        auto fehler =
            fehler_aus(code, transfer.zu_gross, begonnen, verbunden, transfer.grenze, fehlerpuffer);
        fehler.status = status;
        // A connection that never came about failed like a refused one, whatever the clock said.
        if (code == CURLE_OPERATION_TIMEDOUT && verbindungszeit == 0 && !begonnen) {
            fehler.kind = HttpFehler::Kind::Verbindung;
            fehler.nicht_gesendet = true;
        }
        return std::unexpected(std::move(fehler));
    }
    transfer.kopf.status = status;
    return std::move(transfer.kopf);
}

// Compares names exactly, so `name` must be given in lower case. The first match decides: if its
// value is unsuitable, later fields of the same name are not tried.
std::optional<std::string> kopfzeile_als_text(const Kopfzeilen& kopf, std::string_view name) {
    for (const auto& [n, w] : kopf)
        if (n == name) return kopfwert_als_text(w);
    return std::nullopt;
}

std::optional<std::string> kopfwert_als_text(std::optional<std::string_view> wert) {
    if (!wert) return std::nullopt;
    for (const char c : *wert) {
        // A plain char may be signed, and bytes from 128 up would then be negative.
        const auto b = static_cast<unsigned char>(c);
        // Tab and printable ASCII pass. An "ü" in UTF-8 (0xC3 0xBC) rejects the whole value, while
        // an empty value passes as empty text.
        if (b != 9 && (b < 32 || b > 126)) return std::nullopt;
    }
    return std::string(*wert);
}

// Judges only the spelling and resolves no names: a name other than localhost answers false, even
// if it would lead to this machine.
bool ist_loopback_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        // Addresses write IPv6 hosts in brackets: "[::1]" has 5 characters, and the 3 in the
        // middle are kept.
        host = host.substr(1, host.size() - 2);
    }
    const std::string name = klein_ascii(host);
    if (name == "localhost" || name == "localhost.") return true;

    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        if (std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0) return true;
        // ::ffff:127.x.y.z, an IPv4 loopback address written as IPv6.
        static const unsigned char praefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        // The first 12 bytes mark a mapped IPv4 address; byte 12 is its first number.
        return std::memcmp(v6.s6_addr, praefix, sizeof praefix) == 0 && v6.s6_addr[12] == 127;
    }
    return false;
}

// True for https to any host and for http only to this machine. Whatever cannot be parsed answers
// false, so credentials are withheld in case of doubt.
bool url_schuetzt_zugangsdaten(std::string_view url) {
    curl_einmal_initialisieren();
    CURLU* u = curl_url();
    if (u == nullptr) return false;
    bool ergebnis = false;
    const std::string text(url);
    // Parsed by libcurl, so the host judged here follows the same rules as libcurl's own reading
    // of an address. Without a scheme the parsing fails, since no flag allows guessing one.
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* schema = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &schema, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string s = klein_ascii(schema);
            ergebnis = s == "https" || (s == "http" && ist_loopback_host(host));
        }
        // Both strings belong to us and must be released by curl_free; one that was not fetched is
        // still null, which is allowed.
        curl_free(schema);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return ergebnis;
}

}  // namespace kelvo::platform
