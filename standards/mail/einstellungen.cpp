/*
 * Decides whether a standard account's settings can be used by walking them in a fixed order:
 * IMAP, SMTP, CardDAV, CalDAV, the three folder names, the sender's name. The first part that
 * fails ends the check, so the caller gets one sentence at a time. The helpers only answer yes or
 * no; the public function turns a no into the error text.
 */
#include "standards/mail/einstellungen.hpp"

#include "core/docs.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::mail {

namespace {

bool host_gut(std::string_view host) {
    if (host.empty() || host.find("://") != std::string_view::npos) return false;
    for (char c : host) {
        if (c == '/' || c == '@' || c == '\\' || c == '\0') return false;
    }
    // Any Unicode white space, ASCII and beyond.
    for (std::size_t i = 0; i < host.size();) {
        // `naechstes` decodes one code point and moves `i` past it. A search byte by byte would
        // miss white space such as U+00A0, which takes two bytes in UTF-8.
        if (platform::ist_leerraum(core::utf8::naechstes(host, i))) return false;
    }
    return true;
}

bool server_vollstaendig(const Mailserver& s) {
    return host_gut(s.host) && s.port != 0 && !core::utf8::ist_leer(s.benutzer);
}

bool ordnername_gut(std::string_view name) {
    // The explicit length 3 is needed: without it the view would end at the leading NUL and search
    // for nothing. An empty name passes.
    return name.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

}  // namespace

core::BackendResult<void> einstellungen_pruefen(const Einstellungen& e) {
    if (!server_vollstaendig(e.imap)) {
        return std::unexpected(core::BackendError::other(
            "IMAP: Servername, Port und Benutzername vollständig eintragen."));
    }
    if (!server_vollstaendig(e.smtp)) {
        return std::unexpected(core::BackendError::other(
            "SMTP: Servername, Port und Benutzername vollständig eintragen."));
    }
    for (const auto* dav : {&e.carddav, &e.caldav}) {
        // A DAV server that is not set is valid and skips the rules below.
        if (!*dav) continue;
        const auto url = core::Url::lesen((*dav)->url);
        if (!url) {
            return std::unexpected(
                core::BackendError::other("DAV benötigt eine vollständige HTTPS-Adresse."));
        }
        // The user name has its own field, so one inside the address is refused even without a
        // password.
        if (url->schema() != "https" || url->host().empty() || !url->benutzer().empty() ||
            !url->passwort().empty() || url->fragment() || core::utf8::ist_leer((*dav)->benutzer)) {
            return std::unexpected(core::BackendError::other(
                "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen."));
        }
    }
    for (const auto* name : {&e.gesendet, &e.entwuerfe, &e.papierkorb}) {
        if (!ordnername_gut(*name)) {
            return std::unexpected(core::BackendError::other("Ungültiger Ordnername."));
        }
    }
    if (!core::absendername_gueltig(e.name))
        return std::unexpected(
            core::BackendError::other(std::string(core::kAbsendernameUngueltig)));
    return {};
}

}  // namespace kelvo::mail
