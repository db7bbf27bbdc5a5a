// The outbox, draft and answer-mark tools: they look at the outbox and act on its pending
// entries locally, or queue a change that reaches the provider with the next outbox run.

#include <utility>

#include "app/komposition/mime.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/mail_aendern_intern.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "app/werkzeugruf/entwurf_laden.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

Mailwerkzeugantwort postausgang_auflisten_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, konto));
    KELVO_VERSUCH(auto eintraege, outbox_offene_auflisten(s, konto, outbox_auftrag_zusammenfassen));
    json offen = json::array();
    for (const auto& e : eintraege) offen.push_back(core::json::to_value(e));
    return json{{"account", konto}, {"pending", std::move(offen)}};
}

// An entry whose execution began or whose outcome is unconfirmed gets the same answer as a
// token that matches nothing: the model has the user check with the provider first.
Mailwerkzeugantwort ausgangsauftrag_werkzeug(store::Store& s, const json& a, bool erneut) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto marke, pflichtargument_text(a, "token"));
    KELVO_VERSUCH(bool geaendert, ausgangsauftrag_fuer_konto_aendern(s, konto, marke, erneut));
    if (!geaendert)
        return meldung(
            "Dieser offene Auftrag gehört nicht zu diesem Postfach, ist bereits bearbeitet oder "
            "sein Ausgang muss zuerst geprüft werden.");
    return json{{"updated", true},
                {"retryScheduled", erneut},
                {"hint",
                 "Bereits ausgeführte Aktionen bleiben unverändert. Lokale optimistische "
                 "Änderungen bei Bedarf anhand der Originaldaten prüfen."}};
}

Mailwerkzeugantwort entwurf_verwerfen_werkzeug(store::Store& s, const json& a,
                                               std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto entwurf, entwurf_aus_argumenten_laden(s, a));
    KELVO_VERSUCH(auto marke, mail_entfernen(s, konto, entwurf.zeile.id, jetzt_ms));
    return json{{"queued", true}, {"token", std::move(marke)}};
}

Mailwerkzeugantwort antwortstatus_werkzeug(store::Store& s, const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto status, pflichtargument_text(a, "status"));
    core::Antwortstatus stand = core::Antwortstatus::keine;
    if (status == "none")
        stand = core::Antwortstatus::keine;
    else if (status == "replied")
        stand = core::Antwortstatus::geantwortet;
    else if (status == "forwarded")
        stand = core::Antwortstatus::weitergeleitet;
    else
        return meldung("Unbekanntes Antwortkennzeichen.");
    KELVO_VERSUCH(auto id, pflichtargument_text(a, "id"));
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(auto marke,
                  mail_markieren(s, konto, core::mutation::MarkAnswered{id, stand}, jetzt_ms));
    return json{{"eingereiht", true}, {"marke", std::move(marke)}};
}

}  // namespace kelvo::app::werkzeugruf
