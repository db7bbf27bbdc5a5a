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

namespace {

namespace j = core::json;

struct Ausgangsauftrag {
    std::string konto;
    std::string token;
    static constexpr auto json_fields() {
        return j::record("Ausgangsauftrag", j::field("konto", &Ausgangsauftrag::konto, pflichtfeld),
                         j::field("token", &Ausgangsauftrag::token, pflichtfeld))
            .lenient();
    }
};

// The mark is checked before the message is named.
struct Antwortkennzeichen {
    std::string status;
    static constexpr auto json_fields() {
        return j::record("Antwortkennzeichen",
                         j::field("status", &Antwortkennzeichen::status, pflichtfeld))
            .lenient();
    }
};

}  // namespace

Mailwerkzeugantwort postausgang_auflisten_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, konto));
    KELVO_VERSUCH(auto eintraege, outbox_offene_auflisten(s, konto, outbox_auftrag_zusammenfassen));
    json offen = json::array();
    for (const auto& e : eintraege) offen.push_back(core::json::to_value(e));
    return json{{"account", konto}, {"pending", std::move(offen)}};
}

// An entry whose execution began or whose outcome is unconfirmed gets the same answer as a
// token that matches nothing: the model has the user check with the provider first.
Mailwerkzeugantwort ausgangsauftrag_werkzeug(store::Store& s, const json& a, bool erneut) {
    KELVO_VERSUCH(auto auftrag, argumente_lesen<Ausgangsauftrag>(a));
    KELVO_VERSUCH(bool geaendert,
                  ausgangsauftrag_fuer_konto_aendern(s, auftrag.konto, auftrag.token, erneut));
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
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    KELVO_VERSUCH(auto entwurf, entwurf_aus_argumenten_laden(s, a));
    KELVO_VERSUCH(auto marke, mail_entfernen(s, postfach.konto, entwurf.zeile.id, jetzt_ms));
    return json{{"queued", true}, {"token", std::move(marke)}};
}

Mailwerkzeugantwort antwortstatus_werkzeug(store::Store& s, const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto kennzeichen, argumente_lesen<Antwortkennzeichen>(a));
    const std::string& status = kennzeichen.status;
    core::Antwortstatus stand = core::Antwortstatus::keine;
    if (status == "none")
        stand = core::Antwortstatus::keine;
    else if (status == "replied")
        stand = core::Antwortstatus::geantwortet;
    else if (status == "forwarded")
        stand = core::Antwortstatus::weitergeleitet;
    else
        return meldung("Unbekanntes Antwortkennzeichen.");
    KELVO_VERSUCH(auto n, argumente_lesen<Nachrichtkennung>(a));
    KELVO_VERSUCH(auto marke,
                  mail_markieren(s, n.konto, core::mutation::MarkAnswered{n.id, stand}, jetzt_ms));
    return json{{"eingereiht", true}, {"marke", std::move(marke)}};
}

}  // namespace kelvo::app::werkzeugruf
