/*
 * Sends one message, or only tests the sign-in, over a single libcurl SMTP connection, and turns
 * the result into an error that says whether the server can have taken the message. The factories
 * check addresses, host and port first, so the transfer function works on checked input. That
 * function puts one state object on its stack and hands it to the libcurl callbacks, which feed
 * reply lines to the reply tracker, deliver the message bytes and watch the time limits. A
 * callback stops the transfer through its return value and leaves the reason in that state. After
 * the transfer, the error is built from libcurl's code together with that state, because the code
 * alone is often too vague.
 */
#include "platform/netz/smtp_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/beenden.hpp"
#include "platform/netz/curl_start.hpp"
#include "platform/netz/tls.hpp"
#include "platform/utf8.hpp"

namespace kelvo::platform {

namespace {

// The state of one exchange, shared by the libcurl callbacks. It lives on the stack of
// `ausfuehren`, so its address is valid only until curl_easy_perform returns.
struct Lauf {
    explicit Lauf(SmtpSicherheit sicherheit) : antworten(sicherheit) {}
    SmtpAntworten antworten;
    // A view of the caller's message, not a copy: the bytes must stay alive for the whole
    // transfer.
    std::string_view daten;
    // Bytes already given to libcurl; never more than `daten.size()`, since `lesen` caps each
    // piece at what remains.
    std::size_t gesendet = 0;
    // Points into the caller's SmtpBegleitung. `lesen` sets it to null before the call, so the
    // step cannot run twice.
    const std::function<bool()>* vor_dem_punkt = nullptr;
    // Set again just before the transfer starts, so that preparing the handle does not count
    // against the greeting's limit.
    std::chrono::steady_clock::time_point anfang = std::chrono::steady_clock::now();
    std::chrono::milliseconds grusslimit{0};
    // Tells the greeting's limit apart from the other abort in `fortschritt`; libcurl reports the
    // same code for both.
    bool ohne_gruss = false;
};

// "250-SIZE 33554432" of an EHLO answer: the number, or none.
std::optional<std::uint64_t> size_angebot(std::string_view zeile) {
    // Nine bytes are the shortest line for which index 8, the blank after SIZE, exists.
    if (zeile.size() < 9) return std::nullopt;
    // Positions 0 to 3 hold the code and its separator, so the keyword stands at 4 to 7. It is
    // upper-cased because servers may write it in any case.
    std::string wort(zeile.substr(4, 4));
    std::transform(wort.begin(), wort.end(), wort.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (wort != "SIZE" || zeile[8] != ' ') return std::nullopt;
    std::uint64_t n = 0;
    std::size_t i = 9;
    for (; i < zeile.size() && std::isdigit(static_cast<unsigned char>(zeile[i])); ++i) {
        // Checked before multiplying, so n is at most 2^50 here and n * 10 + 9 stays far below the
        // 64-bit limit. A longer number counts as no offer instead of wrapping round to a small
        // one.
        if (n > (std::uint64_t{1} << 50)) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(zeile[i] - '0');
    }
    // No digit followed the blank, which is different from an explicit 0; the caller treats 0 as
    // "no limit".
    if (i == 9) return std::nullopt;
    return n;
}

// A server's words as they may be shown: printable ASCII (and whole UTF-8)
// only, white space folded, at most 300 bytes.
std::string zeigbar(std::string_view text) {
    std::string aus;
    // Decided once for the whole text: if it is not valid UTF-8, each byte from 0x80 up becomes a
    // blank, even those that would form a character.
    const bool utf8 = utf8_gueltig(text);
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) c = ' ';
        // Drops leading blanks and folds runs. Control characters are already blanks here, so a CR
        // LF inside the text leaves a single one.
        if (c == ' ' && (aus.empty() || aus.back() == ' ')) continue;
        aus.push_back(static_cast<char>(c));
    }
    while (!aus.empty() && aus.back() == ' ') aus.pop_back();
    // The limit applies to the server's text; the blank and the ellipsis are added after it.
    if (aus.size() > 300) {
        aus.resize(300);
        // Never cut inside a character.
        while (!aus.empty() && (static_cast<unsigned char>(aus.back()) & 0xC0) == 0x80)
            aus.pop_back();
        // The loop removed the continuation bytes, so a lead byte may now stand alone at the end
        // and must go too. With "ü" in bytes 299 and 300, both are dropped and 298 bytes remain.
        if (!aus.empty() && static_cast<unsigned char>(aus.back()) >= 0xC0) aus.pop_back();
        aus += " …";
    }
    return aus;
}

// Looks for whole words in an EHLO line, without regard to case. It takes a copy because it
// upper-cases the line in place.
bool bietet_plain_oder_login(std::string zeile) {
    std::transform(zeile.begin(), zeile.end(), zeile.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (zeile.size() < 4) return false;
    std::string_view rest(zeile);
    rest.remove_prefix(4);
    if (!rest.starts_with("AUTH")) return false;
    rest.remove_prefix(4);
    for (std::size_t i = 0; i < rest.size();) {
        // "=" counts as a separator for servers that write "AUTH=LOGIN". CR and LF count as well,
        // or the last mechanism would be compared as "LOGIN\r\n" and missed.
        while (i < rest.size() &&
               (rest[i] == ' ' || rest[i] == '=' || rest[i] == '\r' || rest[i] == '\n'))
            ++i;
        // After the skip, i is at the end or on a word's first byte, so j moves past i and the
        // loop ends.
        std::size_t j = i;
        while (j < rest.size() && rest[j] != ' ' && rest[j] != '\r' && rest[j] != '\n') ++j;
        const std::string_view wort = rest.substr(i, j - i);
        if (wort == "PLAIN" || wort == "LOGIN") return true;
        i = j;
    }
    return false;
}

// libcurl hands every server reply line to the header callback.
size_t antwortzeile(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    // Returning anything but the number of bytes received makes libcurl end the transfer. That is
    // how a false from `zeile` stops the exchange before the next command.
    auto* lauf = static_cast<Lauf*>(nutzer);
    const size_t n = groesse * anzahl;
    return lauf->antworten.zeile(std::string_view(daten, n)) ? n : 0;
}

// At the program's end a running exchange gets a last grace period. A server that has not
// greeted within its limit ends the exchange: nothing has left yet, and a caller that holds
// the core is not kept for the step limit.
int fortschritt(void* nutzer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto jetzt = std::chrono::steady_clock::now();
    auto* lauf = static_cast<Lauf*>(nutzer);
    // A limit of 0 switches this check off. Once a 220 line has come it no longer applies, and the
    // step limit takes over.
    if (lauf->grusslimit.count() > 0 && !lauf->antworten.begruesst() &&
        jetzt - lauf->anfang >= lauf->grusslimit) {
        lauf->ohne_gruss = true;
        return 1;
    }
    const auto seit = beenden_seit();
    // A non-zero result aborts the transfer. Without a shutdown under way `beenden_seit` yields
    // nothing and the exchange continues.
    return seit && jetzt - *seit >= smtp_nachfrist_beim_beenden ? 1 : 0;
}

// libcurl's source for the message: copies the next piece and returns its length, where 0 means
// the end. It also marks the moment after which the outcome can be open.
size_t lesen(char* puffer, size_t groesse, size_t anzahl, void* nutzer) {
    auto* lauf = static_cast<Lauf*>(nutzer);
    const size_t n = std::min(groesse * anzahl, lauf->daten.size() - lauf->gesendet);
    // The last bytes lead straight to the final ".": the caller's step comes first.
    if (n > 0 && lauf->gesendet + n == lauf->daten.size() && lauf->vor_dem_punkt != nullptr &&
        *lauf->vor_dem_punkt) {
        const auto& schritt = *lauf->vor_dem_punkt;
        // Cleared before the call; the reference taken above still reaches the caller's function.
        lauf->vor_dem_punkt = nullptr;
        // Aborting here leaves the hand-over unmarked, so `nicht_angenommen` stays true for this
        // send.
        if (!schritt()) return CURL_READFUNC_ABORT;
    }
    std::memcpy(puffer, lauf->daten.data() + lauf->gesendet, n);
    lauf->gesendet += n;
    // Marked as soon as the last byte is copied, not at the next call that returns 0: from here on
    // libcurl can write the final "." by itself. Marking it again does no harm.
    if (lauf->gesendet == lauf->daten.size()) lauf->antworten.nachricht_uebergeben();
    return n;
}

// Maps libcurl's code to the broad kind. The result is provisional: `ausfuehren` replaces it where
// the reply lines or the elapsed time tell more.
SmtpFehler::Kind art_von(CURLcode code) {
    using K = SmtpFehler::Kind;
    if (curl_tls_fehler(code)) return K::Tls;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return K::Verbindung;
        case CURLE_LOGIN_DENIED:
        case CURLE_AUTH_ERROR:
            return K::Anmeldung;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            return K::Zeitlimit;
        case CURLE_URL_MALFORMAT:
            return K::UngueltigerServer;
        default:
            return K::Sonstiges;
    }
}

// Refines the code with what the server has said. The same receive error means "broken off" after
// a greeting and "silent" before one.
SmtpFehler::Grund grund_von(CURLcode code, std::string_view detail, const SmtpAntworten& a) {
    using G = SmtpFehler::Grund;
    // Comes first because the stop was caused by our own header callback, so libcurl's code says
    // nothing about the foreign service.
    if (a.fremd()) return G::kein_smtp;
    // OpenSSL reads a plain server's first bytes as a record of an unknown version.
    if (curl_tls_fehler(code))
        return detail.find("wrong version number") != std::string_view::npos ? G::klartext_statt_tls
                                                                             : G::unbekannt;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return G::name_unbekannt;
        case CURLE_COULDNT_CONNECT:
            return G::verweigert;
        case CURLE_WEIRD_SERVER_REPLY:
            return a.begruesst() ? G::abgerissen : G::kein_smtp;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return a.begruesst() ? G::abgerissen : G::stumm;
        case CURLE_OPERATION_TIMEDOUT:
            return a.begruesst() ? G::unbekannt : G::stumm;
        case CURLE_LOGIN_DENIED:
        case CURLE_AUTH_ERROR:
            return G::anmeldung;
        default:
            return G::unbekannt;
    }
}

// German in place of libcurl's English where the code says what happened.
std::string grund_text(const SmtpFehler& f) {
    using G = SmtpFehler::Grund;
    switch (f.grund) {
        case G::name_unbekannt:
            return "Den Servernamen gibt es nicht.";
        case G::verweigert:
            return "Auf diesem Port nimmt niemand eine Verbindung an.";
        case G::kein_smtp:
            return "Auf diesem Port meldet sich kein SMTP-Server.";
        case G::stumm:
            return "Vom Server kam kein SMTP-Gruß.";
        case G::abgerissen:
            return "Der Server hat die Verbindung beendet.";
        case G::klartext_statt_tls:
            return "Dieser Port erwartet STARTTLS statt SSL/TLS.";
        case G::anmeldung:
            return "Benutzername oder Kennwort falsch.";
        case G::unbekannt:
            break;
    }
    return f.detail;
}

// Keeps out characters that would change the meaning of the URL the host is pasted into: "u@mail"
// would turn "u" into a user name, and "mail/x" would start the path.
bool host_brauchbar(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    // A bracketed address literal may contain colons, so only its brackets and a non-empty inside
    // are checked here; `SmtpTransport::neu` has libcurl parse the complete URL.
    if (host.front() == '[') return host.size() > 2 && host.back() == ']';
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return c > 0x20 && c != 0x7F && c != '/' && c != '@' && c != '\\' && c != '?' && c != '#' &&
               c != '[' && c != ']' && c != ':' && c != '%';
    });
}

}  // namespace

std::string SmtpFehler::text() const {
    switch (kind) {
        case Kind::UngueltigerServer:
            return "Ungültiger SMTP-Server.";
        case Kind::UngueltigeAdresse:
            return "Ungültige Adresse: " + detail;
        case Kind::KeinEmpfaenger:
            return "Empfänger fehlt.";
        case Kind::Verbindung:
            return "SMTP-Verbindung gescheitert: " + grund_text(*this);
        case Kind::Tls:
            return "SMTP TLS: " + grund_text(*this);
        case Kind::Anmeldung:
            return "SMTP-Anmeldung abgelehnt: " + grund_text(*this);
        case Kind::KeineAnmeldung:
            return "Der SMTP-Server bietet keine Anmeldung mit PLAIN oder LOGIN an.";
        case Kind::Abgelehnt:
            // The server's own words come first, then its bare code. Both are missing when the
            // transfer stopped because of the EHLO SIZE, as no refusal was received then.
            if (!antwort.empty()) return "Der Server lehnte ab: " + antwort;
            if (code != 0) return "Der Server lehnte ab (" + std::to_string(code) + ").";
            return "Der Server lehnte ab.";
        case Kind::Zeitlimit:
        case Kind::Gesamtzeit:
            // libcurl's own words ("Callback aborted", "Operation timed out …") say nothing to
            // the user.
            if (grund == Grund::stumm)
                return "SMTP antwortet nicht rechtzeitig: " + grund_text(*this);
            return kind == Kind::Gesamtzeit
                       ? "SMTP antwortet nicht rechtzeitig: Der Versand dauerte länger als erlaubt."
                       : "SMTP antwortet nicht rechtzeitig: Innerhalb der Frist kam keine Antwort.";
        case Kind::Sonstiges:
            break;
    }
    return "SMTP-Fehler: " + detail;
}

std::expected<std::string, SmtpFehler> smtp_adresse_pruefen(std::string_view text) {
    const auto falsch = [&] {
        return std::unexpected(SmtpFehler{SmtpFehler::Kind::UngueltigeAdresse, std::string(text)});
    };
    for (unsigned char c : text) {
        // Signed characters would make bytes from 0x80 up negative; as unsigned ones they pass
        // this test, so addresses outside ASCII are accepted.
        if (c < 0x21 || c == 0x7F || c == '<' || c == '>') return falsch();
    }
    const auto at = text.rfind('@');
    // The first and the last "@" must be the same one. In "a@b@c" rfind gives 3 and find gives 1,
    // so the address is refused.
    if (at == std::string_view::npos || at == 0 || at + 1 == text.size() || text.find('@') != at) {
        return falsch();
    }
    const std::string_view domain = text.substr(at + 1);
    if (domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos) {
        return falsch();
    }
    return std::string(text);
}

std::expected<SmtpUmschlag, SmtpFehler> SmtpUmschlag::neu(std::string absender,
                                                          std::vector<std::string> empfaenger) {
    // The addresses are checked before the empty list, so a bad sender is reported even when
    // recipients are missing too. The first bad address ends the check.
    auto a = smtp_adresse_pruefen(absender);
    if (!a) return std::unexpected(a.error());
    for (const auto& e : empfaenger) {
        if (auto r = smtp_adresse_pruefen(e); !r) return std::unexpected(r.error());
    }
    if (empfaenger.empty())
        return std::unexpected(SmtpFehler{SmtpFehler::Kind::KeinEmpfaenger, {}});
    SmtpUmschlag u;
    u.absender_ = std::move(absender);
    u.empfaenger_ = std::move(empfaenger);
    return u;
}

std::expected<SmtpTransport, SmtpFehler> SmtpTransport::neu(SmtpZiel ziel) {
    if (ziel.port == 0 || !host_brauchbar(ziel.host)) {
        return std::unexpected(SmtpFehler{SmtpFehler::Kind::UngueltigerServer, {}});
    }
    // The path names the EHLO argument: the address literal of 127.0.0.1.
    std::string url = std::string(ziel.sicherheit == SmtpSicherheit::tls ? "smtps://" : "smtp://") +
                      ziel.host + ":" + std::to_string(ziel.port) + "/%5B127.0.0.1%5D";
    // Only parses the URL, to find a malformed host now and not at the first send. The handle is
    // released before the result is examined, so neither way out leaks it.
    CURLU* u = curl_url();
    const bool gut = u != nullptr && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(u);
    if (!gut) return std::unexpected(SmtpFehler{SmtpFehler::Kind::UngueltigerServer, {}});
    return SmtpTransport(std::move(ziel), std::move(url));
}

namespace {

// Runs one complete exchange on a fresh handle. A null `umschlag` means the connection test;
// `gesamtlimit` and `begleitung` are optional. Everything the handle points to must live until
// curl_easy_perform returns.
std::expected<void, SmtpFehler> ausfuehren(const SmtpZiel& ziel, const std::string& url,
                                           const SmtpUmschlag* umschlag, std::string_view daten,
                                           std::optional<std::chrono::milliseconds> gesamtlimit,
                                           SmtpBegleitung* begleitung = nullptr) {
    curl_einmal_initialisieren();
    CURL* h = curl_easy_init();
    if (h == nullptr) return std::unexpected(SmtpFehler{SmtpFehler::Kind::Sonstiges, "libcurl"});
    Lauf lauf(ziel.sicherheit);
    lauf.daten = daten;
    lauf.grusslimit = ziel.grusslimit;
    if (begleitung != nullptr) lauf.vor_dem_punkt = &begleitung->vor_dem_punkt;
    // Left at 0 for a test, so that no SIZE offer can stop it.
    if (umschlag != nullptr) lauf.antworten.nachricht_groesse(daten.size());
    // An empty message has no last byte for `lesen` to report. Marking it early is harmless,
    // because the outcome also depends on the 354.
    if (daten.empty()) lauf.antworten.nachricht_uebergeben();
    char fehlerpuffer[CURL_ERROR_SIZE] = {};
    const long schritt_s =
        std::max<long>(1, static_cast<long>((ziel.schrittlimit.count() + 999) / 1000));

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehlerpuffer);
    tls_curl_einrichten(h);
    if (ziel.sicherheit == SmtpSicherheit::starttls) {
        // Requires TLS: when the upgrade fails, the transfer fails and does not go on in the
        // clear.
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    curl_easy_setopt(h, CURLOPT_USERNAME, ziel.benutzer.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, ziel.kennwort.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ziel.schrittlimit.count()));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, schritt_s);
    // Less than one byte per second over the step limit counts as a stall, which bounds the data
    // phase without limiting a slow but moving transfer.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, schritt_s);
    if (gesamtlimit) {
        // A timeout of 0 means "none" to libcurl, so a used-up limit is passed as 1 ms.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                         std::max<long>(1, static_cast<long>(gesamtlimit->count())));
    }
    // Progress reporting is off by default, and without this line `fortschritt` would not be
    // called.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, fortschritt);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &lauf);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, antwortzeile);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &lauf);

    curl_slist* empfaenger = nullptr;
    std::string von;
    if (umschlag != nullptr) {
        von = "<" + umschlag->absender() + ">";
        for (const auto& e : umschlag->empfaenger()) {
            // libcurl does not copy this list, so it is freed only after the transfer.
            empfaenger = curl_slist_append(empfaenger, ("<" + e + ">").c_str());
        }
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, von.c_str());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, empfaenger);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(daten.size()));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, lesen);
        curl_easy_setopt(h, CURLOPT_READDATA, &lauf);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    }

    const auto anfang = std::chrono::steady_clock::now();
    lauf.anfang = anfang;
    const CURLcode code = curl_easy_perform(h);
    const auto dauer = std::chrono::steady_clock::now() - anfang;
    curl_slist_free_all(empfaenger);
    curl_easy_cleanup(h);
    // Filled in before the success return, so the caller gets the limit after good and failed
    // sends alike.
    if (begleitung != nullptr) begleitung->groessengrenze = lauf.antworten.groessengrenze();
    if (code == CURLE_OK) return {};
    SmtpFehler f;
    // libcurl does not fill the buffer for every error; its general text for the code stands in
    // then.
    f.detail = fehlerpuffer[0] != '\0' ? fehlerpuffer : curl_easy_strerror(code);
    const bool abweisung = lauf.antworten.abweisung() != 0;
    f.begruesst = lauf.antworten.begruesst();
    f.grund =
        lauf.ohne_gruss ? SmtpFehler::Grund::stumm : grund_von(code, f.detail, lauf.antworten);
    if (f.grund == SmtpFehler::Grund::kein_smtp) f.kind = SmtpFehler::Kind::Verbindung;
    // Asked before the code, since a stop from the header callback reaches us as a write error,
    // which `art_von` would map to `Sonstiges`.
    if (lauf.antworten.keine_anmeldung()) {
        f.kind = SmtpFehler::Kind::KeineAnmeldung;
    } else {
        f.kind = art_von(code);
        // libcurl uses one timeout code for both limits, so the elapsed time decides. With a limit
        // of 1000 ms and 1003 ms elapsed it is `Gesamtzeit`; a stall of 2 s under a limit of 10 s
        // stays `Zeitlimit`.
        if (f.kind == SmtpFehler::Kind::Zeitlimit && gesamtlimit && dauer >= *gesamtlimit) {
            f.kind = SmtpFehler::Kind::Gesamtzeit;
        }
        // libcurl reports a refused MAIL FROM, RCPT TO, DATA or message as a
        // send error or an odd reply: the server's own 4xx/5xx says more.
        if (abweisung && f.kind != SmtpFehler::Kind::Anmeldung && f.kind != SmtpFehler::Kind::Tls &&
            umschlag != nullptr)
            f.kind = SmtpFehler::Kind::Abgelehnt;
    }
    f.code = lauf.antworten.abweisung();
    f.antwort = zeigbar(lauf.antworten.abweisung_text());
    f.groessengrenze = lauf.antworten.groessengrenze();
    // RFC 1870: 552 (or the enhanced code 5.3.4) refuses the message's size.
    f.zu_gross = lauf.antworten.zu_gross() || f.code == 552 || f.antwort.starts_with("5.3.4");
    // This stop was our own, so the code mapping gave no useful kind; for the user it is the
    // server's refusal.
    if (lauf.antworten.zu_gross()) f.kind = SmtpFehler::Kind::Abgelehnt;
    // Decided by how far the exchange came, not by the kind: a connection
    // lost or a reply missing after the "." leaves the outcome open.
    f.nicht_angenommen = lauf.antworten.nicht_angenommen();
    return std::unexpected(std::move(f));
}

}  // namespace

// Takes the reply lines in the order they arrive and follows the EHLO answers among them. The code
// is recorded first, so a line that stops the transfer has still been noted.
bool SmtpAntworten::zeile(std::string_view zeile) {
    // An SMTP server's first line is a reply code (an IMAP server says "* OK").
    if (begruessungen_ == 0 &&
        !(zeile.size() >= 3 && std::isdigit(static_cast<unsigned char>(zeile[0])) &&
          std::isdigit(static_cast<unsigned char>(zeile[1])) &&
          std::isdigit(static_cast<unsigned char>(zeile[2])))) {
        fremd_ = true;
        return false;
    }
    code_merken(zeile);
    if (zeile.starts_with("220")) {
        ++begruessungen_;
        ehlo_laeuft_ = true;
        // What was offered before STARTTLS does not count afterwards: the offers are cleared and
        // must come again in the new EHLO answer.
        plain_oder_login_ = false;
        groesse_.reset();
        return true;
    }
    if (ehlo_laeuft_ && zeile.starts_with("250")) {
        if (bietet_plain_oder_login(std::string(zeile))) plain_oder_login_ = true;
        // A later SIZE replaces an earlier one, and 0 is stored as "no limit".
        if (const auto n = size_angebot(zeile)) groesse_ = *n > 0 ? n : std::nullopt;
        // The blank after the code marks the answer's last line. That line's own offer was read
        // just above, so an AUTH standing there still counts. Later 250 replies, as to MAIL FROM,
        // are no longer read as offers.
        if (zeile.size() > 3 && zeile[3] == ' ') {
            ehlo_laeuft_ = false;
            // With STARTTLS the first EHLO answer usually lacks AUTH, so nothing is decided until
            // the second 220 has come.
            const int letzte = sicherheit_ == SmtpSicherheit::starttls ? 2 : 1;
            if (begruessungen_ >= letzte && !plain_oder_login_) {
                keine_anmeldung_ = true;
                return false;
            }
            // Nothing of a message the server would refuse goes out.
            if (begruessungen_ >= letzte && groesse_ && nachricht_bytes_ > *groesse_) {
                zu_gross_ = true;
                return false;
            }
        }
    }
    return true;
}

// Tracks two things from the codes: the first refusal with its text, and the first complete reply
// after the message. Lines without three leading digits change nothing.
void SmtpAntworten::code_merken(std::string_view zeile) {
    if (zeile.size() < 3 || !std::isdigit(static_cast<unsigned char>(zeile[0])) ||
        !std::isdigit(static_cast<unsigned char>(zeile[1])) ||
        !std::isdigit(static_cast<unsigned char>(zeile[2])))
        return;
    const int code = (zeile[0] - '0') * 100 + (zeile[1] - '0') * 10 + (zeile[2] - '0');
    // The refusal's words, from each of its lines.
    if (code >= 400 && code < 600 && !abweisung_fertig_ &&
        (abweisung_ == 0 || abweisung_ == code)) {
        std::string_view rest = zeile.size() > 4 ? zeile.substr(4) : std::string_view();
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
        if (!abweisung_text_.empty() && !rest.empty()) abweisung_text_ += ' ';
        // The length is checked before appending, so a server that sends endless lines cannot grow
        // the text without bound; the last line taken may pass the mark.
        if (abweisung_text_.size() < 4096) abweisung_text_ += rest;
    }
    // A multi-line reply is complete with its line "NNN " (or a bare "NNN").
    if (zeile.size() > 3 && zeile[3] == '-') {
        // Fixes the code at the first line, so that only lines with the same code are joined to
        // it; the reply stays open until its last line.
        if (code >= 400 && code < 600 && abweisung_ == 0) abweisung_ = code;
        return;
    }
    // Must stand before the next line: for an empty message the hand-over is already marked when
    // the 354 arrives, and the 354 itself would otherwise count as the reply to the ".". Only the
    // first reply is kept, so QUIT's 221 cannot replace it.
    if (daten_erlaubt_ && uebergeben_ && antwort_nach_punkt_ == 0) antwort_nach_punkt_ = code;
    if (code == 354) daten_erlaubt_ = true;
    if (code >= 400 && code < 600) {
        if (abweisung_ == 0) abweisung_ = code;
        // Closes the text, so a later reply with the same code adds nothing.
        if (abweisung_ == code) abweisung_fertig_ = true;
    }
}

bool SmtpAntworten::nicht_angenommen() const {
    // Only once every byte is handed over does libcurl write the final ".".
    if (!daten_erlaubt_ || !uebergeben_) return true;
    // 0, meaning no reply yet, gives false just as a 250 does: in neither case is a refusal
    // proven.
    return antwort_nach_punkt_ >= 400 && antwort_nach_punkt_ < 600;
}

std::expected<void, SmtpFehler> SmtpTransport::testen() const {
    // Without an envelope the exchange sends NOOP in place of a message. There is no total limit,
    // only the step and greeting limits.
    return ausfuehren(ziel_, url_, nullptr, {}, std::nullopt);
}

std::expected<void, SmtpFehler> SmtpTransport::senden(
    const SmtpUmschlag& umschlag, std::string_view nachricht,
    std::optional<std::chrono::milliseconds> gesamtlimit, SmtpBegleitung* begleitung) const {
    return ausfuehren(ziel_, url_, &umschlag, nachricht, gesamtlimit, begleitung);
}

}  // namespace kelvo::platform
