/*
 * Carries out an approved mail by working out again what its preview recorded under the `_kelvo…`
 * keys and comparing the two. The checks run in a fixed order and the first mismatch returns, so a
 * mail with several faults reports the earliest. Attachments are loaded under the core lock, which
 * is released before a reader is taken for the stored settings. That second reader stays held
 * through queueing and the marking of the source mail. Up to the queueing a failure ends the call;
 * after it, a failure only adds a warning to the result.
 */
#include "mitarbeiter/mail/ausfuehren.hpp"

#include "app/komposition/kel_hinweis.hpp"
#include "app/komposition/signatur_wahl.hpp"
#include "app/mail/entwurf_vermerk.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "app/werkzeugruf/entwurf_laden.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

Werkzeugausgang nein(std::string_view text) { return Werkzeugausgang::ohne_art(std::string(text)); }

// The view points into the arguments and holds only as long as they do. A field that textfeld does
// not find gives nullopt, which the caller can tell from an empty text.
std::optional<std::string_view> text_von(const json& a, std::string_view schluessel) {
    const auto* t = core::json::textfeld(a, schluessel);
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

// Borrows from the given string, so that string must outlive the view; `konto` below lives to the
// end of its function.
std::optional<std::string_view> als_sicht(const std::optional<std::string>& t) {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

}  // namespace

std::vector<std::string> argument_textliste_lesen(const json& argumente,
                                                  std::string_view schluessel) {
    std::vector<std::string> aus;
    const json& w = argumentwert(argumente, schluessel);
    if (!w.is_array()) return aus;
    for (const auto& x : w)
        if (x.is_string()) aus.push_back(x.get<std::string>());
    return aus;
}

// Only the sender name is compared, and `aktuell` is empty when the block is switched off.
// Recorded "A" against a current "Anders" is refused, and so is recorded "A" against nothing; none
// on both sides matches.
std::expected<std::optional<app::Disclosure>, std::string> kel_hinweis_pruefen(
    const json& argumente, const std::optional<std::string>& aktuell) {
    auto erfasst = app::hinweis_aus_argumenten_lesen(argumente);
    if (!erfasst) return std::unexpected(std::move(erfasst.error()));
    if (!argumente.is_object() || !argumente.contains("_kelvoMailDisclosure")) return erfasst;
    const bool gleich =
        (!*erfasst && !aktuell) || (*erfasst && aktuell && (*erfasst)->senderName == *aktuell);
    if (!gleich) return std::unexpected(std::string(kHinweisGeaendert));
    return erfasst;
}

Werkzeugausgang vorbereitete_mail_ausfuehren(Mailauftrag& auftrag, app::Betrieb& b,
                                             const app::Aufrufer& aufrufer,
                                             std::string_view werkzeug, const json& a) {
    // 1. The source mail as the preview saw it.
    auto bezug = mailbezug_bauen(b, a);
    if (!bezug) return Werkzeugausgang::ohne_art(std::move(bezug.error()));
    const bool vermerkt = a.is_object() && a.contains("_kelvoBezug");
    // With a source mail the recorded reference must be there and equal. Without one the key must
    // be missing altogether: a recorded null is refused as well.
    if (*bezug ? !(vermerkt && a["_kelvoBezug"] == **bezug) : vermerkt)
        return nein(kBezugGeaendert);

    // 2. The attachments as approved.
    auto geladen = anhaenge_vorbereiten(auftrag, b, a);
    if (auto* t = std::get_if<std::string>(&geladen))
        return Werkzeugausgang::ohne_art(std::move(*t));
    if (std::holds_alternative<KernBesetzt>(geladen)) return Werkzeugausgang::kern_besetzt();
    auto& anhaenge = std::get<GeladeneAnhaenge>(geladen);
    // The descriptions hold name, size and SHA-256 in list order, so changed content of the same
    // length is noticed, and so is a different order.
    if (anhaenge.vermerke != argumentwert(a, "_kelvoAnhaenge")) return nein(kAnhangGeaendert);

    // 3. The draft being revised, unchanged since.
    const auto art = app::werkzeugruf::mailschreibart(werkzeug);
    if (art == app::werkzeugruf::Mailschreiben::Ueberarbeitung) {
        // This reader lives only inside the block and is given back before the next one is taken
        // for the signature.
        auto s = leser_sperren(b);
        if (!s) return Werkzeugausgang::fehler(std::move(s.error()));
        auto entwurf = app::werkzeugruf::entwurf_aus_argumenten_laden(**s, a);
        if (!entwurf) return Werkzeugausgang::fehler(als_mitarbeiterfehler(entwurf.error()));
        // mailstand condenses the draft to one string, so a single comparison covers all that goes
        // into it.
        if (json(mailstand(*entwurf)) != argumentwert(a, "_kelvoDraft"))
            return nein(kEntwurfVeraendert);
    }

    // 4.
    const auto text = text_von(a, "text");
    if (!text) return nein(kMailtextFehlt);

    // 5. to 7. The signature and Kel's block as the settings stand now.
    auto s = leser_sperren(b);
    if (!s) return Werkzeugausgang::fehler(std::move(s.error()));
    auto signaturen = app::signaturen_laden(**s);
    if (!signaturen) return Werkzeugausgang::fehler(als_mitarbeiterfehler(signaturen.error()));
    const auto konto = core::json::textkopie(a, "konto");
    // Whether the mail has a source mail takes part in the choice, as does a signature named in
    // the arguments. A missing account is passed as an empty string.
    auto signatur =
        app::signatur_waehlen(*signaturen, konto.value_or(std::string()),
                              app::quellmail_kennung(a).has_value(), text_von(a, "signature"));
    if (!signatur) return Werkzeugausgang::ohne_art(std::move(signatur.error()));
    // No signature becomes JSON null, so having none is compared like any other state.
    const json signatur_jetzt = *signatur ? core::json::to_value(**signatur) : json(nullptr);
    if (signatur_jetzt != argumentwert(a, "_kelvoSignature")) return nein(kSignaturGeaendert);

    auto hinweis = app::hinweis_aus_argumenten_lesen(a);
    if (!hinweis) return Werkzeugausgang::ohne_art(std::move(hinweis.error()));
    if (a.contains("_kelvoMailDisclosure")) {
        auto e = app::mitarbeiter_mail_absender(**s, als_sicht(konto));
        if (!e) return Werkzeugausgang::fehler(als_mitarbeiterfehler(e.error()));
        // A block that has been switched off is passed as nullopt, which makes a recorded sender
        // name fail the comparison.
        auto geprueft =
            kel_hinweis_pruefen(a, e->enabled ? std::optional(e->senderName) : std::nullopt);
        if (!geprueft) return Werkzeugausgang::ohne_art(std::move(geprueft.error()));
    }

    // 8. The body exactly as the preview's `_kelvoBodyHtml` was built.
    const auto koerper =
        app::mitarbeitermail_koerper(*text, text_von(a, "html"), *signatur ? &**signatur : nullptr,
                                     *hinweis ? &**hinweis : nullptr, hinweisfall(werkzeug));
    if (!koerper) return Werkzeugausgang::ohne_art(koerper.error());

    // 9.
    const auto betreff = text_von(a, "betreff");
    if (!betreff) return nein(kBetreffFehlt);
    // The body is the one the preview showed, so the entry puts in no signature.
    app::Versandauftrag versand;
    versand.konto = konto;
    auto& mail = versand.nachricht;
    mail.an = argument_textliste_lesen(a, "an");
    mail.cc = argument_textliste_lesen(a, "kopie");
    mail.bcc = argument_textliste_lesen(a, "blindkopie");
    mail.betreff = std::string(*betreff);
    mail.html = koerper->html;
    // Only the bytes are moved out; the descriptions in `anhaenge.vermerke` are still needed for
    // the result.
    mail.anhaenge = std::move(anhaenge.anhaenge);
    // A reply threads under the mail it answers; a forward does not.
    if (const auto quelle = core::json::nichtleerer_text(a, "antwortAuf"))
        versand.antwort_auf = app::Antwortquelle{konto, std::string(*quelle)};

    // 10.
    // Still under the reader taken for the signature, so the entry queues on it.
    const app::Aufrufer unter_leser{aufrufer.laufzeit, &**s};
    const bool senden = art == app::werkzeugruf::Mailschreiben::Senden;
    // Only the sending tool sends. A revision is saved as a further draft, and no call here
    // touches the original.
    auto eingereiht = senden ? app::mail_senden(b, std::move(versand), unter_leser)
                             : app::entwurf_speichern(b, std::move(versand), unter_leser);
    // The last return that reports a failure: from here on the mail is in the queue.
    if (!eingereiht) return Werkzeugausgang::fehler(als_mitarbeiterfehler(eingereiht.error()));
    const auto& marke = eingereiht->marke;

    json ergebnis;
    if (senden) {
        ergebnis = {{"anhaenge", anhaenge.vermerke},
                    {"eingereiht", true},
                    {"hinweis", kZumVersandEingereiht},
                    {"marke", marke}};
    } else {
        const bool neu = art == app::werkzeugruf::Mailschreiben::Ueberarbeitung;
        // `entwurf` and `marke` carry the same token. `originalDraft` names the old draft for a
        // revision and is null for a new one.
        ergebnis = {{"anhaenge", anhaenge.vermerke},
                    {"eingereiht", true},
                    {"entwurf", marke},
                    {"hint", neu ? kNeueVersionEingereiht : kEntwurfEingereiht},
                    {"marke", marke},
                    {"originalDraft", neu ? argumentwert(a, "id") : json(nullptr)}};
    }

    // 11. The mail is queued and goes out whatever happens here: a failure
    // becomes a warning beside the token, so that its receipt follows and no
    // second send is invited.
    const auto antwort = core::json::nichtleerer_text(a, "antwortAuf");
    const auto weiter = core::json::nichtleerer_text(a, "weiterleitungVon");
    if (antwort || weiter) {
        const std::string& quelle = antwort ? *antwort : *weiter;
        app::AppResult<void> r;
        // A new draft has not answered anything yet, so its source mail gets a note with subject
        // and text instead of an answered mark.
        if (art == app::werkzeugruf::Mailschreiben::Entwurf) {
            r = app::entwurf_vermerk_speichern(**s, als_sicht(konto), quelle, std::string(*betreff),
                                               std::string(*text), core::jetzt_ms());
        } else {
            r = app::mail_als_beantwortet_markieren(
                **s, als_sicht(konto), quelle,
                weiter ? core::Antwortstatus::weitergeleitet : core::Antwortstatus::geantwortet,
                core::jetzt_ms());
        }
        if (!r) ergebnis["warnung"] = app::appfehler_text(r.error());
    }
    return Werkzeugausgang::wert(std::move(ergebnis));
}

}  // namespace kelvo::mitarbeiter
