// The mail writing tools: a mail queued for sending, a new draft or a new version of a draft
// queued for filing, each with the account's signature. Attachments are resolved only on the
// co-worker's own path before its preview, so this path takes none.

#include <string>
#include <utility>

#include "app/komposition/signatur_einfuegen.hpp"
#include "app/komposition/signatur_wahl.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/mail/ordner_sicht.hpp"
#include "app/mail/versand.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/entwurf_laden.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

}  // namespace

Werkzeugantwort mail_schreibend_ausfuehren(store::Store& store, std::string_view name,
                                           const json& a, std::int64_t jetzt_ms) {
    const bool senden = name == "mail.senden";
    if (name == "mail.revise_draft") {
        KELVO_VERSUCH(auto entwurf, entwurf_aus_argumenten_laden(store, a));
        if (!entwurf.anhaenge.empty())
            return meldung(
                "Entwürfe mit vorhandenen Anhängen bitte im Desktop-Mitarbeiter oder "
                "Verfassen-Fenster überarbeiten; Anhänge werden nicht still entfernt.");
    }
    if (auto anhaenge = a.find("anhaenge");
        anhaenge != a.end() && anhaenge->is_array() && !anhaenge->empty())
        return meldung(
            "Anhangverweise werden im Desktop-Mitarbeiter vor der Vorschau aufgelöst. Über "
            "diesen Zugang bitte die Mail im Verfassen-Fenster vorbereiten.");
    const auto konto = konto_getrimmt(a);
    AusgehendeNachricht mail;
    mail.an = argument_textliste(a, "an");
    if (senden && mail.an.empty()) return meldung("Ohne Empfänger geht das nicht.");
    KELVO_VERSUCH(mail.betreff, argument_pflichttext(a, "betreff"));
    KELVO_VERSUCH(auto text, argument_pflichttext(a, "text"));

    std::string signaturkonto;
    if (konto)
        signaturkonto = *konto;
    else {
        KELVO_VERSUCH(signaturkonto, hauptkonto_oder_leer(store));
    }
    KELVO_VERSUCH(auto signaturen, signaturen_laden(store));
    const bool antwort = quellmail_kennung(a).has_value();
    const auto wunsch = argument_zeichenkette(a, "signature");
    auto signatur = signatur_waehlen(signaturen, signaturkonto, antwort, wunsch);
    if (!signatur) return meldung(std::move(signatur.error()));
    const auto html = argument_zeichenkette(a, "html");
    mail.html = signatur_einfuegen(text, html, *signatur ? &**signatur : nullptr).html;
    mail.cc = argument_textliste(a, "kopie");
    mail.bcc = argument_textliste(a, "blindkopie");

    if (senden) {
        KELVO_VERSUCH(auto marke, mail_senden(store, konto, mail, jetzt_ms));
        return json{{"eingereiht", true},
                    {"hinweis", "Zum Versand eingereiht; noch keine Zustellbestätigung."},
                    {"marke", std::move(marke)}};
    }
    KELVO_VERSUCH(auto marke, entwurf_im_konto_speichern(store, konto, mail, jetzt_ms));
    auto id = a.find("id");
    return json{{"eingereiht", true},
                {"entwurf", marke},
                {"hint", name == "mail.revise_draft"
                             ? "Neue Version zur Ablage eingereiht; Original bleibt bis zur "
                               "bestätigten Ablage erhalten."
                             : "Entwurf zur Ablage eingereiht; noch keine Serverbestätigung."},
                {"marke", marke},
                {"originalDraft", id != a.end() ? *id : json(nullptr)}};
}

}  // namespace kelvo::app::werkzeugruf
