/*
 * Rewrites the arguments of a mail tool call in place until they are the record an approval card
 * can show. mitarbeitermail_vorbereiten first pins the source mail and completes recipients and
 * text from it or from the draft, then chooses the signature, names the recipients, composes the
 * body and turns to the attachments last. Store reads happen under the reader lock, which is
 * released before the attachments try the core. A refusal comes back as text, a busy core as
 * KernBesetzt. antwortbezug_ergaenzen is a separate step that only has an effect on the record
 * when it runs beforehand, because mailbezug_bauen reads the reference it adds.
 */
#include "mitarbeiter/mail/vorbereitung.hpp"

#include <optional>

#include "app/komposition/kel_hinweis.hpp"
#include "app/komposition/signatur_wahl.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/mailansicht.hpp"
#include "app/werkzeugruf/entwurf_laden.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/docs.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "store/pim/kontakte.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Searched as substrings of the lowered request, so entries must be lower case. "antworte" also
// hits inside "Beantworten", but a bare "Antwort" does not count as a request to reply.
constexpr std::string_view kAntwortwoerter[] = {"antworte", "antworten", "beantworte",
                                                "antwortentwurf"};

const json& wert(const json& o, std::string_view schluessel) { return argumentwert(o, schluessel); }

using core::json::text_oder_leer;

// The same mail gives the same block, which is what lets the preparation recognise a block that
// already ends the text. Paragraphs are joined by a blank line, with none after the last.
std::string weiterleitungsblock(const app::MailDto& mail) {
    std::string block = "\n\n--- Weitergeleitete Nachricht ---\nVon: " + mail.zeile.fromEmail +
                        "\n\nBetreff: " + mail.zeile.subject + "\n\n";
    for (std::size_t i = 0; i < mail.body.size(); ++i) {
        if (i > 0) block += "\n\n";
        block += mail.body[i];
    }
    return block;
}

// Returns nothing on success and the refusal text otherwise. Recipients are filled in before the
// attachment ids are checked, so a refusal can leave the arguments partly completed.
std::optional<std::string> entwurf_ueberarbeiten(store::Store& s, json& a) {
    auto entwurf = app::werkzeugruf::entwurf_aus_argumenten_laden(s, a);
    // The loader's error comes first; kNurFuerEntwuerfe begins with a space so that it can follow
    // directly.
    if (!entwurf)
        return app::werkzeugruf::werkzeugfehler_text(entwurf.error()) +
               std::string(kNurFuerEntwuerfe);
    const auto adressen = [](const std::vector<app::AdresseDto>& liste) {
        json aus = json::array();
        for (const auto& x : liste) aus.push_back(x.email);
        return aus;
    };
    // Only a value that is no array is taken from the draft. An empty array given by the model
    // stays empty, so recipients can be cleared on purpose.
    if (!wert(a, "an").is_array()) a["an"] = adressen(entwurf->anListe);
    if (!wert(a, "kopie").is_array()) a["kopie"] = adressen(entwurf->ccListe);
    std::vector<std::string> weg;
    if (const json& r = wert(a, "removeAttachments"); r.is_array())
        for (const auto& x : r)
            if (x.is_string()) weg.push_back(x.get<std::string>());
    // One id that is not among the draft's attachments refuses the whole call before any
    // attachment list is built. Entries that are no strings were already passed over above.
    for (const auto& id : weg) {
        const bool da = std::any_of(entwurf->anhaenge.begin(), entwurf->anhaenge.end(),
                                    [&](const app::AnhangDto& x) { return x.id == id; });
        if (!da) return std::string(kFremderEntwurfsanhang);
    }
    const json konto = wert(a, "konto");
    json anhaenge = json::array();
    // Kept attachments become references to the draft message and stand before those the call
    // names: a draft with x1 and x2, x1 to be removed and y given, results in x2, y.
    for (const auto& x : entwurf->anhaenge) {
        if (std::find(weg.begin(), weg.end(), x.id) != weg.end()) continue;
        anhaenge.push_back({{"anhang", x.id}, {"kennung", entwurf->zeile.id}, {"konto", konto}});
    }
    if (const json& gegeben = wert(a, "anhaenge"); gegeben.is_array())
        for (const auto& x : gegeben) anhaenge.push_back(x);
    a["anhaenge"] = std::move(anhaenge);
    a["_kelvoOriginalDraft"] = {{"account", konto}, {"subject", entwurf->zeile.subject}};
    // Fingerprint of the draft as it was loaded here, so that a later comparison can tell whether
    // it has changed since.
    a["_kelvoDraft"] = mailstand(*entwurf);
    return std::nullopt;
}

}  // namespace

const json& argumentwert(const json& objekt, std::string_view schluessel) {
    // Static because a reference is returned and must outlive the call. A reference to a found
    // value stays usable only until that key is erased from the object.
    static const json null;
    if (!objekt.is_object()) return null;
    const auto it = objekt.find(schluessel);
    return it == objekt.end() ? null : *it;
}

// Only a boolean true in replyContext settles the matter. False, 1 or "true" do not rule a reply
// out; the words of the request then decide.
bool antwortabsicht(const json& inhalt) {
    const json& r = wert(wert(inhalt, "kontext"), "replyContext");
    if (r.is_boolean() && r.get<bool>()) return true;
    const std::string anfrage = core::klein(text_oder_leer(inhalt, "text"));
    return std::any_of(std::begin(kAntwortwoerter), std::end(kAntwortwoerter),
                       [&](std::string_view w) { return anfrage.find(w) != std::string::npos; });
}

bool ist_mitarbeitermail(std::string_view werkzeug) {
    return app::werkzeugruf::mailschreibart(werkzeug) != app::werkzeugruf::Mailschreiben::Keine;
}

// Everything that is not the sending kind is described as a draft, so a tool without a writing
// kind also yields entwurf.
app::Hinweisfall hinweisfall(std::string_view werkzeug) {
    return app::werkzeugruf::mailschreibart(werkzeug) == app::werkzeugruf::Mailschreiben::Senden
               ? app::Hinweisfall::versand
               : app::Hinweisfall::entwurf;
}

// The hash covers the exact JSON text, so stored fingerprints match only as long as
// mailansicht_json_text writes the same text for the same mail.
std::string mailstand(const app::MailDto& mail) {
    std::string text;
    app::mailansicht_json_text(mail, text);
    return core::sha256_hex(text);
}

std::expected<std::optional<json>, std::string> mailbezug_bauen(app::Betrieb& b,
                                                                const json& argumente) {
    // A blank reference is read as absent: "  " in antwortAuf beside "m1" in weiterleitungVon is a
    // plain forward, not a conflict.
    const auto antwort = core::json::nichtleerer_text(argumente, "antwortAuf");
    const auto weiter = core::json::nichtleerer_text(argumente, "weiterleitungVon");
    if (antwort && weiter) return std::unexpected(std::string(kAntwortOderWeiterleitung));
    // Success with an empty optional, not an error. It comes before the reader is locked and
    // before the account is demanded, so a new mail needs neither here.
    if (!antwort && !weiter) return std::nullopt;
    auto s = leser_sperren(b);
    if (!s) return std::unexpected(std::move(s.error().text));
    const json& konto = wert(argumente, "konto");
    if (!konto.is_string() || konto.get_ref<const std::string&>().empty())
        return std::unexpected(std::string(kZumMailbezugFehltPostfach));
    const std::string& id = antwort ? *antwort : *weiter;
    auto mail = app::mail_laden(**s, konto.get_ref<const std::string&>(), id);
    // Two layers: the outer one is a failed load, the inner one a load that worked but found no
    // such mail in this account.
    if (!mail) return std::unexpected(app::appfehler_text(mail.error()));
    if (!*mail) return std::unexpected(std::string(kBezugsnachrichtFort));
    return json{{"betreff", (*mail)->zeile.subject},
                {"kennung", id},
                {"konto", konto},
                {"stand", mailstand(**mail)}};
}

// Each condition that does not hold leaves the arguments untouched. Revising is excluded by kind,
// since its id names the draft and not the mail being answered.
void antwortbezug_ergaenzen(std::string_view werkzeug, const json& inhalt, json& argumente) {
    using app::werkzeugruf::Mailschreiben;
    const auto art = app::werkzeugruf::mailschreibart(werkzeug);
    if (art != Mailschreiben::Senden && art != Mailschreiben::Entwurf) return;
    if (!argumente.is_object()) return;
    const json& kontext = wert(inhalt, "kontext");
    if (!antwortabsicht(inhalt)) return;
    const json& kennung = wert(kontext, "kennung");
    if (!kennung.is_string() || kennung.get_ref<const std::string&>().empty()) return;
    if (wert(kontext, "art") != json("mail")) return;
    if (wert(kontext, "konto") != wert(argumente, "konto")) return;
    if (core::json::nichtleerer_text(argumente, "antwortAuf") ||
        core::json::nichtleerer_text(argumente, "weiterleitungVon"))
        return;
    // An id equal to the job's mail is taken as the reference in the wrong field: it moves to
    // antwortAuf and is erased below. With m1 as the job's mail, the id "m2" stops the step
    // instead.
    if (const json& id = wert(argumente, "id"); id.is_string() && id != kennung) return;
    argumente["antwortAuf"] = kennung;
    argumente.erase("id");
}

namespace {

// A bare address that the account keeps as a contact goes out under the contact's name, as the
// card shows it; a name the model wrote stays.
Ergebnis<void> empfaenger_benennen(store::Store& s, std::string_view konto, json& a) {
    // Contacts are looked up per account, so without one the addresses stay as they are.
    if (konto.empty()) return {};
    for (const char* feld : {"an", "kopie", "blindkopie"}) {
        const auto liste = a.find(feld);
        if (liste == a.end() || !liste->is_array()) continue;
        for (auto& e : *liste) {
            // This also keeps a second run from changing anything, because an entry named by the
            // first run already has a name.
            if (!e.is_string() || core::name_aus_adresstext(e.get_ref<const std::string&>()))
                continue;
            const auto adresse = core::adresse_aus_text(e.get_ref<const std::string&>());
            if (!adresse) continue;
            auto kontakt = store::store_find_kontakt_by_adresse(s, konto, adresse->email);
            if (!kontakt) return std::unexpected(kontakt.error());
            if (!*kontakt) continue;
            const auto name = core::utf8::trimmen((*kontakt)->display_name);
            if (name.empty()) continue;
            e = std::string(name) + " <" + adresse->email + ">";
        }
    }
    return {};
}

}  // namespace

// The arguments are a complete record only when MailVorbereitet is returned. On a refusal or
// KernBesetzt they may already be partly rewritten, the composed text included.
Mailvorbereitung mitarbeitermail_vorbereiten(Mailauftrag& auftrag, app::Betrieb& b,
                                             std::string_view werkzeug, json& a) {
    app::html_und_text_angleichen(a);
    if (!a.is_object()) return std::string(kArgumenteFehlen);
    // These keys belong to the preparation, but a call can bring them along. _kelvoBezug is set
    // below only when there is a source mail, so a supplied one would otherwise stay in the
    // record.
    a.erase("_kelvoAnhaenge");
    a.erase("_kelvoBezug");

    auto bezug = mailbezug_bauen(b, a);
    if (!bezug) return std::move(bezug.error());
    if (*bezug) {
        a["_kelvoBezug"] = **bezug;
        // mailbezug_bauen has given its lock back by now, so the mail is loaded again and may be
        // gone in between; that is why its absence is checked a second time.
        auto s = leser_sperren(b);
        if (!s) return std::move(s.error().text);
        auto quelle = app::mail_laden(**s, text_oder_leer(a, "konto"),
                                      (**bezug)["kennung"].get<std::string>());
        if (!quelle) return app::appfehler_text(quelle.error());
        if (!*quelle) return std::string(kBezugsnachrichtFehlt);
        if (core::json::nichtleerer_text(a, "antwortAuf")) {
            const json& an = wert(a, "an");
            const bool hat_adresse =
                an.is_array() &&
                std::any_of(an.begin(), an.end(), [](const json& x) { return x.is_string(); });
            if (!hat_adresse) a["an"] = json::array({(*quelle)->zeile.fromEmail});
        }
        if (core::json::nichtleerer_text(a, "weiterleitungVon")) {
            const std::string block = weiterleitungsblock(**quelle);
            const std::string text = text_oder_leer(a, "text");
            // Prepared twice, the block still stands once.
            if (!text.ends_with(block)) a["text"] = text + block;
        }
    }

    // Released before the attachments, which try the core.
    std::optional<Leserzugriff> s;
    // Kept in an optional so that the lock can be given back in the middle of the function.
    if (auto gesperrt = leser_sperren(b))
        s.emplace(std::move(*gesperrt));
    else
        return std::move(gesperrt.error().text);
    // Has to come before the recipients are named and the attachments looked at, because it adds
    // those of the draft to the arguments.
    if (app::werkzeugruf::mailschreibart(werkzeug) ==
        app::werkzeugruf::Mailschreiben::Ueberarbeitung)
        if (auto nein = entwurf_ueberarbeiten(**s, a)) return std::move(*nein);
    auto signaturen = app::signaturen_laden(**s);
    if (!signaturen) return app::appfehler_text(signaturen.error());
    const json& gewuenscht = wert(a, "signature");
    // Three outcomes: a refusal, no signature, or the chosen one. A wish that is no string is
    // treated as if none had been given.
    auto signatur = app::signatur_waehlen(
        *signaturen, text_oder_leer(a, "konto"), app::quellmail_kennung(a).has_value(),
        gewuenscht.is_string()
            ? std::optional<std::string_view>(gewuenscht.get_ref<const std::string&>())
            : std::nullopt);
    if (!signatur) return std::move(signatur.error());
    if (auto r = empfaenger_benennen(**s, text_oder_leer(a, "konto"), a); !r)
        return std::move(r.error().text);
    const json& konto = wert(a, "konto");
    auto einstellung = app::mitarbeiter_mail_absender(
        **s, konto.is_string()
                 ? std::optional<std::string_view>(konto.get_ref<const std::string&>())
                 : std::nullopt);
    s.reset();
    if (!einstellung) return app::appfehler_text(einstellung.error());
    std::optional<app::Disclosure> hinweis;
    if (einstellung->enabled) hinweis = app::Disclosure{einstellung->senderName};
    a["_kelvoMailDisclosure"] = hinweis ? json{{"senderName", hinweis->senderName}} : json(nullptr);

    const json& html = wert(a, "html");
    const bool mit_html = html.is_string();
    // The pointers refer to the local signature and disclosure, null standing for none; both
    // locals must live until the body is composed.
    const auto koerper = app::mitarbeitermail_koerper(
        text_oder_leer(a, "text"),
        mit_html ? std::optional<std::string_view>(html.get_ref<const std::string&>())
                 : std::nullopt,
        *signatur ? &**signatur : nullptr, hinweis ? &*hinweis : nullptr, hinweisfall(werkzeug),
        app::Kelbild::verweis);
    if (!koerper) return koerper.error();
    // Erased first so that HTML supplied under this key cannot remain. Composed HTML is recorded
    // only with a disclosure or when the call brought HTML; a signature alone leaves a text mail.
    a.erase("_kelvoBodyHtml");
    if (hinweis || mit_html) a["_kelvoBodyHtml"] = koerper->html;
    a["text"] = koerper->text;
    a["_kelvoSignature"] = *signatur ? core::json::to_value(**signatur) : json(nullptr);

    // The card of a mail without attachments needs nothing of the core (a sync may hold it).
    if (!anhaenge_genannt(a)) {
        a["_kelvoAnhaenge"] = json::array();
        return MailVorbereitet{};
    }
    // Last, because only this step can be put off for a busy core; refusals found earlier are
    // reported without waiting for it.
    auto anhaenge = anhaenge_vorbereiten(auftrag, b, a);
    if (auto* nein = std::get_if<std::string>(&anhaenge)) return std::move(*nein);
    if (std::holds_alternative<KernBesetzt>(anhaenge)) return KernBesetzt{};
    a["_kelvoAnhaenge"] = std::move(std::get<GeladeneAnhaenge>(anhaenge).vermerke);
    return MailVorbereitet{};
}

}  // namespace kelvo::mitarbeiter
