/*
 * Sends one DAV request in a loop of at most five passes, each of which checks the target, builds
 * the headers afresh and then either returns or moves on to a redirect's target. The address is
 * resolved against the access's own URL and tested for protected transport before the credentials
 * enter a header, so those steps must keep their order. Transport failures, refused statuses and
 * bodies that are not UTF-8 all come back as BackendError values; nothing is kept between calls.
 */
#include "standards/dav/anfrage.hpp"

#include "core/base64url.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/utf8.hpp"
#include "standards/dav/adressen.hpp"

namespace kelvo::dav {
namespace {

// RFC 9110 section 5.6.2: a method is a token.
bool ist_token(std::string_view t) {
    // An empty string would pass the loop below without a single check.
    if (t.empty()) return false;
    for (const char c : t) {
        // A space, a line break or a non-ASCII byte matches none of the three parts, so "PROP
        // FIND" is refused before any request is built.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// terminfehler in caldav.cpp recognises a conflict by comparing kind and message with this value,
// so every report of a conflict has to be built here, not worded anew.
core::BackendError dav_geaendert() {
    return core::BackendError::other(
        "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und "
        "die Änderung erneut prüfen.");
}

core::BackendResult<DavAntwort> dav_anfrage_ausfuehren(const DavAnfrage& a) {
    using core::BackendError;
    if (!ist_token(a.methode))
        return std::unexpected(BackendError::other("Ungültige DAV-Methode."));
    core::Url adresse = a.adresse;
    // The limit counts requests, not redirects: a chain from /kette/1 is asked up to /kette/5, and
    // the redirect to /kette/6 ends in the error.
    for (int zaehler = 0;; ++zaehler) {
        if (zaehler >= 5)
            return std::unexpected(BackendError::protocol("Zu viele DAV-Weiterleitungen."));
        const auto eigen = dav_adresse_lesen(a.zugang.url);
        if (!eigen) return std::unexpected(eigen.error());
        // This runs on the first pass too, so the caller's own address is held to the same rule as
        // a redirect's target.
        auto geprueft = dav_verweis_aufloesen(a.zugang, *eigen, adresse.text());
        if (!geprueft) return std::unexpected(geprueft.error());
        adresse = std::move(*geprueft);
        const auto ziel = adresse.text();
        // The password goes only where it is protected: over TLS, or to this machine.
        if (!platform::url_schuetzt_zugangsdaten(ziel))
            return std::unexpected(
                BackendError::other("DAV benötigt HTTPS; Zugangsdaten wurden nicht gesendet."));

        platform::HttpAnfrage h;
        h.methode = a.methode;
        h.url = ziel;
        h.kopfzeilen.emplace_back(
            "Authorization",
            "Basic " + core::base64_kodieren(a.zugang.benutzer + ":" + a.zugang.passwort));
        h.kopfzeilen.emplace_back("Content-Type", a.inhaltstyp);
        h.kopfzeilen.emplace_back(
            "Accept", a.annehmen.value_or("application/xml, text/vcard, text/calendar"));
        if (a.tiefe) h.kopfzeilen.emplace_back("Depth", *a.tiefe);
        // The two conditions serve opposite writes: If-Match lets a change through only while the
        // stored ETag is still this one, If-None-Match with * only where nothing exists yet. A
        // failed condition comes back as 412 and ends in dav_geaendert.
        if (a.if_match) h.kopfzeilen.emplace_back("If-Match", *a.if_match);
        if (a.nur_neu) h.kopfzeilen.emplace_back("If-None-Match", "*");
        h.body = a.inhalt;

        auto antwort = a.zugang.client.senden(h);
        if (!antwort) {
            using K = platform::HttpFehler::Kind;
            const auto& f = antwort.error();
            switch (f.kind) {
                case K::Zeitlimit:
                    // The number only goes into the error; no time limit is set on the request
                    // here.
                    return std::unexpected(BackendError::timeout(60'000));
                case K::ZuGross:
                    return std::unexpected(BackendError::other(
                        f.groesse_angekuendigt
                            ? "DAV-Antwort größer als 16 MiB. Bitte das Adressbuch aufteilen."
                            : "DAV-Antwort größer als 16 MiB."));
                case K::Empfang:
                    return std::unexpected(BackendError::network("DAV-Antwort abgebrochen."));
                default:
                    return std::unexpected(BackendError::network("DAV-Verbindung fehlgeschlagen."));
            }
        }
        const long status = antwort->status;
        if (status == 301 || status == 302 || status == 307 || status == 308) {
            // Only reading methods are sent again. A redirected write stops here, so its body
            // never reaches an address the user did not enter.
            if (a.methode != "GET" && a.methode != "PROPFIND" && a.methode != "REPORT")
                return std::unexpected(
                    BackendError::other("DAV-Schreibadresse wurde umgeleitet. Bitte die endgültige "
                                        "Dienstadresse eintragen."));
            // A Location that is present but not readable as text gives no value either and counts
            // as missing.
            const auto ort = platform::kopfwert_als_text(antwort->kopfzeile("location"));
            if (!ort)
                return std::unexpected(BackendError::protocol("DAV-Weiterleitungsziel fehlt."));
            // Resolved against the address just asked, not the configured one, so a relative
            // Location stays right after several hops.
            auto weiter = dav_verweis_aufloesen(a.zugang, adresse, *ort);
            if (!weiter) return std::unexpected(weiter.error());
            adresse = std::move(*weiter);
            continue;
        }
        if (status == 401 || status == 403)
            return std::unexpected(BackendError::auth("DAV-Anmeldung oder Zugriff abgelehnt."));
        if (status == 404) return std::unexpected(BackendError::not_found("DAV-Ressource"));
        if (status == 409 || status == 412) return std::unexpected(dav_geaendert());
        // This also takes the redirects not followed above, such as 303.
        if (status < 200 || status > 299)
            return std::unexpected(
                BackendError::server(static_cast<std::uint16_t>(status), "DAV-Anfrage abgelehnt."));
        // Checked after the status, so an error page in another encoding still reports its status.
        // The empty body of a 204 passes.
        if (!platform::utf8_gueltig(antwort->body))
            return std::unexpected(BackendError::protocol("DAV-Antwort ist nicht UTF-8."));
        return DavAntwort{std::move(antwort->body),
                          platform::kopfwert_als_text(antwort->kopfzeile("etag"))};
    }
}

}  // namespace kelvo::dav
