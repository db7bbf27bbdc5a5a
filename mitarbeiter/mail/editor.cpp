/*
 * Turns a stored mail action into the starting values of the compose view. The action must belong
 * to a mail tool, have readable arguments and sit in an existing conversation. Its attachments are
 * then loaded again and compared with the record made at preparation, and the body is built from
 * text, HTML, signature and disclosure. Each step returns its own error at once, so the result is
 * filled after the last check has passed.
 */
#include "mitarbeiter/mail/editor.hpp"

#include "app/komposition/kel_hinweis.hpp"
#include "mitarbeiter/mail/anhaenge.hpp"
#include "mitarbeiter/mail/ausfuehren.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

std::string verbunden(const std::vector<std::string>& liste) {
    std::string aus;
    for (const auto& t : liste) {
        if (!aus.empty()) aus += ", ";
        aus += t;
    }
    return aus;
}

}  // namespace

Ergebnis<MailEditorUebergabe> mail_editor_uebergabe_bauen(app::Betrieb& b, std::int64_t aktion) {
    auto db = mitarbeiter_db_oeffnen(b.datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    auto gelesen = aktion_fuer_editor_laden(db->verbindung, aktion);
    if (!gelesen) return std::unexpected(std::move(gelesen.error()));
    if (!ist_mitarbeitermail(gelesen->werkzeug))
        return kontext::ohne_art(std::string(kKeinMailentwurf));
    auto a = json_lesen(gelesen->argumente);
    if (!a) return std::unexpected(std::move(a.error()));
    if (auto r = gespraech_vorhanden_pruefen(*db, gelesen->gespraech); !r)
        return std::unexpected(std::move(r.error()));

    Mailauftrag auftrag{*db};
    // A string is a refusal for the user, while KernBesetzt means the core is in use and opening
    // again later can work.
    auto geladen = anhaenge_vorbereiten(auftrag, b, *a);
    if (auto* t = std::get_if<std::string>(&geladen)) return kontext::ohne_art(std::move(*t));
    if (std::holds_alternative<KernBesetzt>(geladen))
        return kontext::ohne_art(std::string(kAnhaengeImAbgleich));
    auto& anhaenge = std::get<GeladeneAnhaenge>(geladen);
    // A missing record differs even from an empty list, so an action without the field is refused
    // here.
    if (anhaenge.vermerke != argumentwert(*a, "_kelvoAnhaenge"))
        return kontext::ohne_art(std::string(kAnhangVeraendert));

    // Two layers of optional: the outer one is empty when the value can't be read, the inner one
    // when the mail has no signature.
    auto signatur = core::json::from_value<std::optional<app::SignaturDto>>(
        argumentwert(*a, "_kelvoSignature"));
    if (!signatur) return kontext::ohne_art(std::string(kSignaturvorschauFehlt));
    const json& text = argumentwert(*a, "text");
    const json& html = argumentwert(*a, "html");
    auto hinweis = app::hinweis_aus_argumenten_lesen(*a);
    if (!hinweis) return kontext::ohne_art(std::move(hinweis.error()));
    // The views passed in point into text and html, and a missing HTML part goes in as nullopt,
    // not as an empty string.
    const auto koerper = app::mitarbeitermail_koerper(
        text.is_string() ? text.get_ref<const std::string&>() : std::string_view(),
        html.is_string() ? std::optional<std::string_view>(html.get_ref<const std::string&>())
                         : std::nullopt,
        *signatur ? &**signatur : nullptr, *hinweis ? &**hinweis : nullptr,
        hinweisfall(gelesen->werkzeug));
    if (!koerper) return kontext::ohne_art(koerper.error());

    MailEditorUebergabe u;
    u.konto = argumentwert(*a, "konto");
    u.start.an = verbunden(argument_textliste_lesen(*a, "an"));
    u.start.cc = verbunden(argument_textliste_lesen(*a, "kopie"));
    u.start.bcc = verbunden(argument_textliste_lesen(*a, "blindkopie"));
    u.start.betreff = argumentwert(*a, "betreff");
    u.start.html = koerper->html;
    for (const auto& x : anhaenge.anhaenge) u.start.anhaenge.push_back(app::anhang_als_json(x));
    return u;
}

}  // namespace kelvo::mitarbeiter
