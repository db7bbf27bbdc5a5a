// The mail writing tools: a mail queued for sending, a new draft or a new version of a draft
// queued for filing, each with the account's signature, through the send entry on the store the
// caller holds. Attachments are resolved only on the co-worker's own path before its preview,
// so this path takes none.

#include <string>
#include <utility>

#include "app/komposition/signatur_wahl.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/versand/versand.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/entwurf_laden.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;
namespace j = core::json;

// A mail to send needs a recipient, a draft does not; recipients come before the subject.
template <bool Senden>
struct Mailargumente {
    // Blank after trimming counts as no account, which is handed on as such.
    std::optional<std::string> konto;
    std::vector<std::string> an;
    std::string betreff;
    std::string text;
    // Unlike `text`, this is neither trimmed nor required and reaches the signature step as
    // written.
    std::optional<std::string> html;
    std::optional<std::string> signature;
    std::vector<std::string> kopie;
    std::vector<std::string> blindkopie;
    static constexpr auto json_fields() {
        using A = Mailargumente;
        constexpr auto empfaenger = j::required(Senden ? "Ohne Empfänger geht das nicht." : "");
        // Field order decides which message a call with several gaps gets: sending without `an`
        // and `betreff` reports the missing recipient.
        return j::record("Mailargumente",
                         j::field("konto", &A::konto, j::trimmed, j::empty_is_none),
                         j::field("an", &A::an, j::trimmed, j::comma_list, empfaenger),
                         j::field("betreff", &A::betreff, j::trimmed, pflichttext),
                         j::field("text", &A::text, j::trimmed, pflichttext),
                         j::field("html", &A::html), j::field("signature", &A::signature),
                         j::field("kopie", &A::kopie, j::trimmed, j::comma_list),
                         j::field("blindkopie", &A::blindkopie, j::trimmed, j::comma_list))
            .lenient();
    }
};

// Builds the order that both sending and filing take. The template flag only changes which
// argument record is read, so both variants return the same type and the caller can choose between
// them at run time.
template <bool Senden>
Werkzeugergebnis<Versandauftrag> auftrag_lesen(const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto m, argumente_lesen<Mailargumente<Senden>>(a));
    Versandauftrag auftrag;
    auftrag.konto = std::move(m.konto);
    auftrag.jetzt_ms = jetzt_ms;
    auto& mail = auftrag.nachricht;
    mail.an = std::move(m.an);
    mail.betreff = std::move(m.betreff);
    // Text and HTML go into the signature choice, not into the mail itself. Whether the call names
    // a source mail is read from the raw arguments, because the record has no field for it.
    auftrag.signatur = Signaturwahl{std::move(m.text), std::move(m.html),
                                    quellmail_kennung(a).has_value(), std::move(m.signature)};
    mail.cc = std::move(m.kopie);
    mail.bcc = std::move(m.blindkopie);
    return auftrag;
}

}  // namespace

// Runs all checks before anything is queued: the draft to revise, then attachments, then the
// fields. A revision of a missing draft is therefore refused before its subject or text is looked
// at.
Werkzeugantwort mail_schreibend_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                           store::Store& store, std::string_view name,
                                           const json& a, std::int64_t jetzt_ms) {
    const auto art = mailschreibart(name);
    const bool senden = art == Mailschreiben::Senden;
    if (art == Mailschreiben::Ueberarbeitung) {
        // The loaded draft serves only as a check. The new version is built from the arguments
        // alone, so attachments of the old one would be lost, and such drafts are refused.
        KELVO_VERSUCH(auto entwurf, entwurf_aus_argumenten_laden(store, a));
        if (!entwurf.anhaenge.empty())
            return meldung(
                "Entwürfe mit vorhandenen Anhängen bitte im Desktop-Mitarbeiter oder "
                "Verfassen-Fenster überarbeiten; Anhänge werden nicht still entfernt.");
    }
    // Only a filled array is refused. A missing field, null, an empty array or a value of another
    // kind passes.
    if (auto anhaenge = a.find("anhaenge");
        anhaenge != a.end() && anhaenge->is_array() && !anhaenge->empty())
        return meldung(
            "Anhangverweise werden im Desktop-Mitarbeiter vor der Vorschau aufgelöst. Über "
            "diesen Zugang bitte die Mail im Verfassen-Fenster vorbereiten.");
    KELVO_VERSUCH(auto auftrag,
                  senden ? auftrag_lesen<true>(a, jetzt_ms) : auftrag_lesen<false>(a, jetzt_ms));

    // Under the reader the caller already holds.
    const Aufrufer gehalten{aufrufer.laufzeit, &store};
    if (senden) {
        KELVO_VERSUCH(auto eingereiht, mail_senden(b, std::move(auftrag), gehalten));
        return json{{"eingereiht", true},
                    {"hinweis", "Zum Versand eingereiht; noch keine Zustellbestätigung."},
                    {"marke", std::move(eingereiht.marke)}};
    }
    // New drafts and revisions are filed by the same call, which is not told about the original.
    KELVO_VERSUCH(auto eingereiht, entwurf_speichern(b, std::move(auftrag), gehalten));
    // The token appears under two keys, so it is copied here and not moved as in the sending
    // branch.
    const auto& marke = eingereiht.marke;
    // The id is echoed as the call gave it, null if there was none. For a revision it is a string
    // that is not blank, since loading the draft required that.
    auto id = a.find("id");
    return json{{"eingereiht", true},
                {"entwurf", marke},
                {"hint", art == Mailschreiben::Ueberarbeitung
                             ? "Neue Version zur Ablage eingereiht; Original bleibt bis zur "
                               "bestätigten Ablage erhalten."
                             : "Entwurf zur Ablage eingereiht; noch keine Serverbestätigung."},
                {"marke", marke},
                {"originalDraft", id != a.end() ? *id : json(nullptr)}};
}

}  // namespace kelvo::app::werkzeugruf
