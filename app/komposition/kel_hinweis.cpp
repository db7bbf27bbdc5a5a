/*
 * Builds the notice that a mail was written by the AI assistant and places it in the body together
 * with the signature. mitarbeitermail_koerper cleans the HTML first;
 * hinweis_und_signatur_einsetzen then drops the blocks of an earlier run, builds a new one and
 * puts it before the first quote. Without a quote, the block goes through signatur_einfuegen in
 * place of the signature. The functions at the end find the sender's name in the store and fill
 * the setting with it and a ready block.
 */
#include "app/komposition/kel_hinweis.hpp"

#include <cctype>

#include "app/komposition/html_dokument.hpp"
#include "app/komposition/signatur_angaben.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

namespace {

// The prefix shared by both block attributes, so one text search tells whether old blocks can be
// present.
constexpr std::string_view kMarkeAttribut = "data-kel-mail-";
// Blocks inside a quote belong to the quoted mail and must stay, hence the :not parts.
constexpr std::string_view kAlteBloecke =
    "[data-kel-mail-disclosure]:not(blockquote *, [data-kp-zitat] *), "
    "[data-kel-mail-signature]:not(blockquote *, [data-kp-zitat] *)";
constexpr std::string_view kZitat = "blockquote, [data-kp-zitat]";

const core::HtmlAuswahl& auswahl(std::string_view liste) {
    // Fixed lists: read once, checked by the tests.
    static const auto alte = core::HtmlAuswahl::lesen(kAlteBloecke);
    static const auto zitat = core::HtmlAuswahl::lesen(kZitat);
    static const auto koerper = core::HtmlAuswahl::lesen("body");
    // Any list other than the two constants gets the body selector, so a new list needs its own
    // branch here.
    if (liste == kAlteBloecke) return *alte;
    if (liste == kZitat) return *zitat;
    return *koerper;
}

}  // namespace

std::expected<std::optional<Disclosure>, std::string> hinweis_aus_argumenten_lesen(
    const nlohmann::json& argumente) {
    // No object, no key and null all mean a mail without a notice. A record that is there but
    // cannot be read is an error, so the notice does not vanish silently.
    if (!argumente.is_object()) return std::nullopt;
    const auto it = argumente.find("_kelvoMailDisclosure");
    if (it == argumente.end() || it->is_null()) return std::nullopt;
    auto hinweis = core::json::from_value<Disclosure>(*it);
    if (!hinweis) return std::unexpected(std::string(kHinweisUnlesbar));
    return std::move(*hinweis);
}

// Falls back to du unless a formal greeting or pronoun is found. Each cut below works on the
// already shortened text, so the earlier of the two markers decides, whatever their order.
Anrede anrede_erkennen(std::string_view text) {
    // The writer's own part: what a reply quotes or a forward carries says nothing of it.
    for (std::string_view ende : {std::string_view("\n>"), kWeiterleitungsMarke})
        if (const auto pos = text.find(ende); pos != std::string_view::npos)
            text = text.substr(0, pos);
    const auto anfang = core::utf8::trimmen_anfang(text);
    for (std::string_view gruss : {"Sehr geehrte", "Guten Tag Herr", "Guten Tag Frau", "Hallo Herr",
                                   "Hallo Frau", "Liebe Frau", "Lieber Herr"})
        if (anfang.starts_with(gruss)) return Anrede::sie;
    // "Sie" inside a sentence (no sentence end or line start before it) and "Ihnen" are the
    // polite form; a capital "Sie" opening a sentence may be "they".
    bool satzanfang = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        // Bytes from 0x80 up count as letters, which keeps UTF-8 words such as "für" in one piece.
        if (!std::isalpha(c) && c < 0x80) {
            // Spaces, commas and digits leave the flag alone. "Können Sie" finds "Sie" inside a
            // sentence and gives sie; in "Danke. Sie kommen" the full stop sets the flag again and
            // that "Sie" is passed over.
            if (c == '.' || c == '!' || c == '?' || c == ':' || c == '\n') satzanfang = true;
            ++pos;
            continue;
        }
        const auto start = pos;
        while (pos < text.size() && (std::isalpha(static_cast<unsigned char>(text[pos])) ||
                                     static_cast<unsigned char>(text[pos]) >= 0x80))
            ++pos;
        // Whole words are compared, so "Siegel" does not count as "Sie".
        const auto wort = text.substr(start, pos - start);
        if (wort == "Ihnen" || (wort == "Sie" && !satzanfang)) return Anrede::sie;
        satzanfang = false;
    }
    return Anrede::du;
}

std::expected<std::string, std::string> hinweis_html_bauen(const Disclosure& hinweis, Anrede anrede,
                                                           Hinweisfall fall, Kelbild bild) {
    // Views either the constant or the process-wide avatar text, so it stays valid until it is
    // appended below. An avatar that cannot be drawn fails the call only when the picture is to be
    // embedded.
    std::string_view quelle = kel_avatar_verweis;
    if (bild == Kelbild::eingebettet) {
        const auto& png = kel_avatar_png();
        if (!png) return std::unexpected(png.error());
        quelle = *png;
    }
    std::string name(core::utf8::trimmen(hinweis.senderName));
    // The substitute is worded to follow "der KI-Assistent von" in both greetings.
    if (name.empty()) name = "dem Absender dieser Nachricht";
    const std::string_view getan =
        fall == Hinweisfall::entwurf
            ? ". Ich habe die Nachricht als Entwurf vorbereitet; verschickt wird sie nur von Hand. "
            : ". Ich habe die Nachricht erst nach Bestätigung verschickt. ";
    const std::string gruss =
        anrede == Anrede::sie
            ? "Guten Tag, ich bin Kel, der KI-Assistent von " + name + std::string(getan) +
                  "Wenn Sie mehr über mich erfahren möchten, schreiben Sie mich gerne an."
            : "Hallo, ich bin Kel, der KI-Assistent von " + name + std::string(getan) +
                  "Wenn du mehr über mich erfahren willst, schreib mich gerne an.";
    std::string aus =
        "<div data-kel-mail-disclosure=\"1\" "
        "style=\"margin:16px 0;font-family:Arial,Helvetica,sans-serif;font-size:12px;line-height:1."
        "5;color:#484452\"><table role=\"presentation\" border=\"0\" cellpadding=\"0\" "
        "cellspacing=\"0\" style=\"border-collapse:collapse;width:100%\"><tr><td width=\"52\" "
        "valign=\"top\" style=\"padding:0 12px 0 0\"><img src=\"";
    aus += quelle;
    aus +=
        "\" width=\"40\" height=\"40\" alt=\"Kel\" "
        "style=\"display:block;width:40px;height:40px\"></td><td valign=\"top\">";
    // The greeting contains the sender's name, which is free text, so it passes through
    // zeilen_html_maskieren; the markup around it is fixed.
    aus += zeilen_html_maskieren(gruss);
    aus += "</td></tr></table></div>";
    return aus;
}

std::expected<MailKoerper, std::string> hinweis_und_signatur_einsetzen(
    std::string_view text, std::optional<std::string_view> html, const SignaturDto* signatur,
    const Disclosure* hinweis, Hinweisfall fall, Kelbild bild) {
    // Owns the rewritten HTML that html points to from here on, so it has to live until the
    // function returns.
    std::optional<std::string> bereinigt;
    // Without the prefix in the text there is no old block, and this parse and rewrite are
    // skipped.
    if (html && html->find(kMarkeAttribut) != std::string_view::npos) {
        auto dokument = HtmlDokument::lesen(*html);
        dokument.entfernen(auswahl(kAlteBloecke));
        bereinigt = dokument.schreiben();
        html = *bereinigt;
    }
    // Old blocks are already gone at this point, so preparing a mail again without a notice also
    // removes the earlier one.
    if (hinweis == nullptr) return signatur_einfuegen(text, html, signatur);

    auto gebaut = hinweis_html_bauen(*hinweis, anrede_erkennen(text), fall, bild);
    if (!gebaut) return std::unexpected(std::move(gebaut.error()));
    std::string block = std::move(*gebaut);
    // The marker lets the next run find and remove this signature; without it, each run would add
    // another.
    if (signatur != nullptr)
        block += "<div data-kel-mail-signature=\"1\">" + signatur->html + "</div>";
    if (html) {
        auto dokument = HtmlDokument::lesen(*html);
        // False means there is no quote; nothing was inserted then, and the code after this branch
        // places the block.
        if (dokument.vor_erstem_einfuegen(auswahl(kZitat), "<div><br></div>" + block)) {
            const auto marke = text.find(kWeiterleitungsMarke);
            // The forwarded part comes from the plain text, marker included, and goes to the end
            // of the body, behind the quote.
            if (marke != std::string_view::npos)
                dokument.anhaengen(auswahl("body"), zeilen_html_maskieren(text.substr(marke)));
            MailKoerper k;
            k.html = dokument.schreiben();
            // The text is derived from the finished HTML, so both versions carry the notice in the
            // same place.
            k.text = core::html_to_text(k.html);
            return k;
        }
    }
    // Stands in for the signature: its html holds the notice followed by the real signature, if
    // there is one.
    SignaturDto ersatz;
    ersatz.name = signatur != nullptr ? signatur->name : std::string();
    ersatz.html = std::move(block);
    return signatur_einfuegen(text, html, &ersatz);
}

std::expected<MailKoerper, std::string> mitarbeitermail_koerper(
    std::string_view text, std::optional<std::string_view> html, const SignaturDto* signatur,
    const Disclosure* hinweis, Hinweisfall fall, Kelbild bild) {
    std::optional<std::string> sauber;
    // Cleaning comes before the insertion, so the notice and the signature do not pass through
    // this cleaner. sauber owns the text that the view below refers to.
    if (html) sauber = mitarbeiter_html_bereinigen(*html);
    return hinweis_und_signatur_einsetzen(
        text, sauber ? std::optional<std::string_view>(*sauber) : std::nullopt, signatur, hinweis,
        fall, bild);
}

namespace {

// Tries the signature details, the sending name, a contact with the account's address and the
// account's own name, in that order, and ends with the address itself. A failed lookup ends the
// search with its error and does not fall through to the next source.
AppResult<std::string> absendername(store::Store& store, std::string_view konto,
                                    std::string_view hauptkonto) {
    auto angaben = signatur_angaben_laden(store);
    if (!angaben) return std::unexpected(std::move(angaben.error()));
    const auto email = core::utf8::trimmen(angaben->email);
    // Details without an address count for the main account only; otherwise its name would appear
    // in mails of the other accounts.
    const bool gehoert = email.empty() ? platform::gleich_ohne_ascii_gross(konto, hauptkonto)
                                       : platform::gleich_ohne_ascii_gross(email, konto);
    if (gehoert) {
        // An address in the name field was never typed as a name (older builds stored the
        // account's address there when the page was only opened): the account's name wins.
        const auto name = core::utf8::trimmen(angaben->name);
        if (!name.empty() && name.find('@') == std::string_view::npos) return std::string(name);
    }
    // The name the account sends under, as its From shows it.
    auto gesendet = absendername_lesen(store, konto);
    if (!gesendet) return std::unexpected(std::move(gesendet.error()));
    if (*gesendet) return std::move(**gesendet);
    auto kontakt = store::store_find_kontakt_by_adresse(store, konto, konto);
    if (!kontakt) return std::unexpected(AppError::store(std::move(kontakt.error())));
    if (*kontakt && !core::utf8::ist_leer((*kontakt)->display_name))
        return (*kontakt)->display_name;
    auto konten = konten_mit_hauptkonto_auflisten(store);
    if (!konten) return std::unexpected(std::move(konten.error()));
    for (const auto& k : *konten) {
        if (!platform::gleich_ohne_ascii_gross(k.adresse, konto)) continue;
        if (!core::utf8::ist_leer(k.name)) return k.name;
        // The account was found but has no name, so the address is used.
        break;
    }
    return std::string(konto);
}

}  // namespace

AppResult<HinweisEinstellung> mitarbeiter_mail_absender(store::Store& store,
                                                        std::optional<std::string_view> konto) {
    HinweisEinstellung e;
    auto an = kel_mail_disclosure_lesen(store);
    if (!an) return std::unexpected(std::move(an.error()));
    e.enabled = *an;
    auto haupt = hauptkonto_oder_leer(store);
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    // A blank konto is treated like none and means the main account. The view refers to konto or
    // to haupt, both of which live until the return.
    const std::string_view gewaehlt =
        konto && !core::utf8::ist_leer(*konto) ? *konto : std::string_view(*haupt);
    auto name = absendername(store, gewaehlt, *haupt);
    if (!name) return std::unexpected(std::move(name.error()));
    e.senderName = std::move(*name);
    return e;
}

AppResult<HinweisEinstellung> mitarbeiter_mail_aufbereiten(store::Store& store,
                                                           std::optional<std::string_view> konto) {
    auto e = mitarbeiter_mail_absender(store, konto);
    if (!e) return e;
    // Built even when the switch is off, with the default arguments for form of address, case and
    // picture; enabled tells the caller whether the mark applies.
    auto block = hinweis_html_bauen(Disclosure{e->senderName});
    if (!block) return std::unexpected(AppError::ungueltig(std::move(block.error())));
    e->html = std::move(*block);
    return e;
}

}  // namespace kelvo::app
