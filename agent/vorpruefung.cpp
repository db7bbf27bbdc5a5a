/*
 * Decides from a mail's sender, subject and body whether it gets a reason to be held back, and
 * words that reason as a German sentence. vorpruefung_mail runs its checks in a fixed order and
 * returns at the first match, so the order settles which reason wins. The mass mail check adds up
 * the weights from massenpost_merkmale and needs a sum of 2. Sender, subject and body are
 * lower-cased before they meet the word tables, so the table entries have to be lower case too.
 * The body phrases go through one static RE2 set, whose result bits follow the order of the
 * tables.
 */
#include "agent/vorpruefung.hpp"

#include <re2/re2.h>
#include <re2/set.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <span>

#include "agent/woerter.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zitat.hpp"
#include "platform/text.hpp"

namespace kelvo::agent {

namespace {

namespace utf8 = core::utf8;
using Liste = std::span<const std::string_view>;

// Searched as substrings of the local part, weight 2. With several hits the earlier entry in this
// list is the one named.
constexpr std::string_view kAbsenderStark[] = {
    "noreply",    "no-reply",     "no_reply",      "donotreply",    "do-not-reply", "do_not_reply",
    "newsletter", "notification", "notifications", "mailer-daemon", "bounce"};
// Compared with whole labels of the domain, weight 2: "mailer" matches mailer.x.de but not
// mymailer.de.
constexpr std::string_view kDomaenenteile[] = {"mailer",   "bounce",     "bounces",
                                               "mailing",  "mailings",   "noreply",
                                               "no-reply", "newsletter", "newsletters"};
// Weight 1, and looked at only when neither a strong sender word nor a domain label has matched.
constexpr std::string_view kAbsenderSchwach[] = {"mailer", "mailing", "automat", "notify"};
constexpr std::string_view kBetreffStark[] = {
    "newsletter",     "[werbung]",       "[anzeige]",    "angebot der woche", "angebote der woche",
    "deal der woche", "deals der woche", "black friday", "cyber monday"};
// "% rabatt" leaves out the number, so it is found in "20% rabatt" as well as in "20 % rabatt".
constexpr std::string_view kBetreffSchwach[] = {"% rabatt",  "jetzt sparen",    "jetzt sichern",
                                                "nur heute", "nicht verpassen", "gratis"};
// Serves twice: as phrases searched in the whole body, and as whole words when a single line is
// judged by ist_abmeldezeile.
constexpr std::string_view kAbmeldewoerter[] = {"abmelden",   "abmeldung",   "abmeldelink",
                                                "abzumelden", "abbestellen", "unsubscribe"};
// Words that may surround an unsubscribe word without spoiling the line. "e" and "mail" stand
// apart because ist_alnum does not accept the hyphen of "e-mail".
constexpr std::string_view kFuellwoerter[] = {
    "hier",       "klicken",   "klick",     "link",        "vom",     "von",   "diesem",
    "dieser",     "diese",     "der",       "die",         "das",     "den",   "sich",
    "sie",        "um",        "e",         "mail",        "mails",   "email", "emails",
    "newsletter", "verteiler", "impressum", "datenschutz", "kontakt", "abo",   "webansicht",
    "browser",    "jederzeit", "oder",      "und",         "view",    "this",  "in",
    "your",       "here",      "click",     "to",          "from",    "list",  "preferences"};
// Weight 2 for each phrase found. "unsubscribe" is also in kAbmeldewoerter, so a body with it gets
// two markers, at least 1 + 2 = 3, and passes the threshold without further help.
constexpr std::string_view kTextStark[] = {"unsubscribe",
                                           "diese e-mail wurde automatisch",
                                           "diese nachricht wurde automatisch",
                                           "nicht auf diese e-mail antworten",
                                           "antworten sie nicht auf diese",
                                           "view this email in your browser",
                                           "im browser ansehen",
                                           "sie erhalten diese e-mail, weil",
                                           "sie erhalten diese nachricht, weil"};
// Weight 1 for each phrase found, so two different ones in a body are enough for a sum of 2.
constexpr std::string_view kTextSchwach[] = {
    "vom newsletter",       "webansicht",          "newsletter-anmeldung", "automatisch generiert",
    "automatisch erstellt", "automatisch erzeugt", "automatisch versendet"};

// Counts visible characters only up to `grenze`: the pre-check asks "fewer than 20?".
std::size_t sichtbare_zeichen_bis(std::string_view text, std::size_t grenze) {
    std::size_t n = 0;
    std::size_t pos = 0;
    // naechstes moves pos past the character it returns. With a limit of 0 the loop never starts,
    // which happens when the subject alone has filled the quota.
    while (pos < text.size() && n < grenze)
        if (!platform::ist_leerraum(utf8::naechstes(text, pos))) ++n;
    return n;
}

bool enthaelt(std::string_view t, std::string_view p) {
    return t.find(p) != std::string_view::npos;
}
bool eines_von(std::string_view w, Liste l) { return std::find(l.begin(), l.end(), w) != l.end(); }

// The order of the list decides, not the position in the text: "newsletter-noreply" yields
// "noreply" from kAbsenderStark.
std::optional<std::string_view> erstes_enthaltenes(std::string_view t, Liste l) {
    for (const auto p : l)
        if (enthaelt(t, p)) return p;
    return std::nullopt;
}

// Which of the body's phrases (unsubscribe words, then strong, then weak
// phrases, in list order) the lower-cased body contains: one pass over the
// body for all of them.
constexpr std::size_t kTextphrasen =
    std::size(kAbmeldewoerter) + std::size(kTextStark) + std::size(kTextSchwach);

std::bitset<kTextphrasen> enthaltene_textphrasen(std::string_view text) {
    // Built at the first call and kept from then on; the language guarantees that concurrent first
    // calls initialise it once.
    static const auto satz = [] {
        re2::RE2::Options o;
        // Phrases are taken as plain text, so a new one with "." or "[" needs no escaping.
        o.set_literal(true);
        o.set_log_errors(false);
        auto s = std::make_unique<re2::RE2::Set>(o, re2::RE2::UNANCHORED);
        // Add numbers the phrases in this order, starting at 0, and massenpost_merkmale reads the
        // bits in the same order. A further table has to be added here, there and in kTextphrasen;
        // an index beyond the bitset makes set() throw.
        for (const auto l : {Liste(kAbmeldewoerter), Liste(kTextStark), Liste(kTextSchwach)})
            for (const auto p : l) s->Add(p, nullptr);
        // RE2 requires Compile after the last Add and before the first Match.
        s->Compile();
        return s;
    }();
    // A bitset makes the order in which Match reports its hits irrelevant; with no hit it stays
    // all zero.
    std::bitset<kTextphrasen> enthalten;
    std::vector<int> treffer;
    if (satz->Match(text, &treffer))
        for (const int i : treffer) enthalten.set(static_cast<std::size_t>(i));
    return enthalten;
}

std::string zitiert(std::string_view s) { return "„" + std::string(s) + "“"; }

struct Absender {
    std::string adresse;
    std::string_view lokal;
    std::string_view domaene;
};

// Without an "@" the whole address counts as the local part and the domain stays empty, so no
// domain entry can match it.
Absender zerlegen(std::string_view text) {
    Absender a{absender_normalisieren(text), {}, {}};
    const std::string_view adr = a.adresse;
    // The last "@" separates, so a quoted local part may contain one itself: "a@b"@x.de has the
    // domain x.de.
    const auto at = adr.rfind('@');
    a.lokal = at == std::string_view::npos ? adr : adr.substr(0, at);
    a.domaene = at == std::string_view::npos ? std::string_view() : adr.substr(at + 1);
    return a;
}

bool ist_alnum(char32_t c) {
    // Setting bit 0x20 turns "A" to "Z" into lower case, so one range check covers both cases.
    // Beyond ASCII, ICU decides, which keeps words with umlauts in one piece.
    if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9');
    return u_isUAlphabetic(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

// A line of nothing but unsubscribe and filler words, with at least one of the former.
bool ist_abmeldezeile(std::string_view zeile) {
    bool abmelden = false;
    for (const auto& w : woerter(zeile, ist_alnum)) {
        // One word from neither list rejects the line: "bitte hier abmelden, danke" already fails
        // at "bitte". A line without words returns false because the flag was never set.
        if (eines_von(w.text, kAbmeldewoerter))
            abmelden = true;
        else if (!eines_von(w.text, kFuellwoerter))
            return false;
    }
    return abmelden;
}

// Expects lower-cased text, since the words are compared as they stand.
bool hat_abmeldezeile(std::string_view text) {
    std::size_t anfang = 0;
    // The last line needs no line break: ende then becomes text.size(), and anfang ends up one
    // past it, which stops the loop.
    while (anfang <= text.size()) {
        auto ende = text.find('\n', anfang);
        if (ende == std::string_view::npos) ende = text.size();
        auto zeile = text.substr(anfang, ende - anfang);
        // With CRLF line ends the split at "\n" leaves a "\r" behind.
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        // A qualifying line holds an unsubscribe word; only those are split into words.
        if (erstes_enthaltenes(zeile, kAbmeldewoerter) && ist_abmeldezeile(zeile)) return true;
        anfang = ende + 1;
    }
    return false;
}

}  // namespace

std::string absender_normalisieren(std::string_view absender) {
    std::string_view adr = absender;
    const auto auf = absender.rfind('<');
    const auto zu = absender.rfind('>');
    // "<>" and brackets in the wrong order fail this test, and the whole text is used instead. The
    // comparison also keeps the length in the next line from wrapping below zero.
    if (auf != std::string_view::npos && zu != std::string_view::npos && auf + 1 < zu)
        adr = absender.substr(auf + 1, zu - auf - 1);
    return core::klein(utf8::trimmen(adr));
}

bool domaene_passt(std::string_view domaene, std::string_view eintrag) {
    // Two empty strings would otherwise be equal, and a sender without a domain would match a
    // blank list entry.
    if (domaene.empty() || eintrag.empty()) return false;
    if (domaene == eintrag) return true;
    // The character before the suffix must be a dot. For "a.b.de" and "b.de" that is index 6 - 4 -
    // 1 = 1, a dot; for "ab.de" it is index 0, an "a", so no match. The size check comes first to
    // keep the index from wrapping.
    return domaene.size() > eintrag.size() && domaene.ends_with(eintrag) &&
           domaene[domaene.size() - eintrag.size() - 1] == '.';
}

std::size_t sichtbare_zeichen_zaehlen(std::string_view text) {
    // A text has no more characters than bytes, so this limit never cuts the count short.
    return sichtbare_zeichen_bis(text, text.size());
}

// Sender and domain together give at most one marker and the subject at most one, while body
// phrases add one each. The markers' order is the order in which the reason later lists them.
std::vector<Massenpostmerkmal> massenpost_merkmale(std::string_view absender,
                                                   std::string_view betreff,
                                                   std::string_view text) {
    std::vector<Massenpostmerkmal> m;
    const Absender a = zerlegen(absender);
    if (const auto s = erstes_enthaltenes(a.lokal, kAbsenderStark)) {
        m.push_back({2, "Absender " + zitiert(*s)});
    } else {
        std::optional<std::string_view> teil;
        std::size_t anfang = 0;
        // Goes through the labels from left to right and stops at the first hit:
        // news.bounces.shop.de gives "bounces" on the second round.
        while (!teil && anfang <= a.domaene.size()) {
            auto ende = a.domaene.find('.', anfang);
            if (ende == std::string_view::npos) ende = a.domaene.size();
            const auto label = a.domaene.substr(anfang, ende - anfang);
            if (eines_von(label, kDomaenenteile)) teil = label;
            anfang = ende + 1;
        }
        if (teil)
            m.push_back({2, "Domäne " + zitiert(*teil)});
        else if (const auto w = erstes_enthaltenes(a.lokal, kAbsenderSchwach))
            m.push_back({1, "Absender " + zitiert(*w)});
    }

    const std::string b = core::klein(betreff);
    if (const auto s = erstes_enthaltenes(b, kBetreffStark))
        m.push_back({2, "Betreff " + zitiert(*s)});
    else if (const auto w = erstes_enthaltenes(b, kBetreffSchwach))
        m.push_back({1, "Betreff " + zitiert(*w)});

    const std::string t = core::klein(text);
    const auto enthalten = enthaltene_textphrasen(t);
    // Runs on through the three loops below and has to stay in step with the order in which the
    // set was filled.
    std::size_t i = 0;
    std::optional<std::string_view> abmeldewort;
    // i++ stands left of && so that it advances even after a word was found. Swapping the operands
    // or leaving the loop early would shift the bits for the phrases that follow.
    for (const auto w : kAbmeldewoerter)
        if (enthalten[i++] && !abmeldewort) abmeldewort = w;
    // The body is searched line by line only when the set has already found an unsubscribe word.
    // In a line of its own the word weighs 2, within other text 1.
    if (abmeldewort && hat_abmeldezeile(t))
        m.push_back({2, "Abmelden-Link"});
    else if (abmeldewort)
        m.push_back({1, zitiert(*abmeldewort) + " im Text"});
    for (const auto p : kTextStark)
        if (enthalten[i++]) m.push_back({2, zitiert(p) + " im Text"});
    for (const auto p : kTextSchwach)
        if (enthalten[i++]) m.push_back({1, zitiert(p) + " im Text"});
    return m;
}

std::optional<Vorpruefungsgrund> vorpruefung_mail(std::string_view absender,
                                                  std::string_view betreff, std::string_view text,
                                                  std::optional<core::Einladungsart> besprechung,
                                                  const std::vector<std::string>& sperrliste,
                                                  const std::vector<std::string>& eigene_adressen) {
    using Art = Vorpruefungsgrund::Art;
    const Absender a = zerlegen(absender);
    for (const auto& roh : sperrliste) {
        const auto eintrag = utf8::trimmen(roh);
        const std::string e = core::klein(eintrag);
        bool passt = false;
        if (e.starts_with('@'))
            passt = domaene_passt(a.domaene, std::string_view(e).substr(1));
        else if (enthaelt(e, "@"))
            passt = e == a.adresse;
        else
            passt = domaene_passt(a.domaene, e);
        if (passt) return Vorpruefungsgrund{Art::Sperrliste, std::string(eintrag), {}};
    }
    for (const auto& roh : eigene_adressen) {
        const auto eigene = utf8::trimmen(roh);
        if (core::klein(eigene) == a.adresse)
            return Vorpruefungsgrund{Art::EigenePost, std::string(eigene), {}};
    }
    // Comes before the text checks, so a meeting message with an empty body is named as such and
    // not as too short.
    if (besprechung) return Vorpruefungsgrund{Art::Besprechung, {}, *besprechung};
    // Ahead of the mass mail check, so an absence note sent from a noreply address is still
    // reported as an automatic reply.
    if (const auto m = core::ist_automatische_nachricht(betreff))
        return Vorpruefungsgrund{Art::AutomatischeAntwort, std::string(*m), {}};
    if (const auto m = core::ist_empfangsbestaetigung(betreff))
        return Vorpruefungsgrund{Art::Empfangsbestaetigung, std::string(*m), {}};

    const auto merkmale = massenpost_merkmale(absender, betreff, text);
    std::uint32_t gewicht = 0;
    std::string liste;
    for (const auto& m : merkmale) {
        gewicht += m.gewicht;
        if (!liste.empty()) liste += ", ";
        liste += m.text;
    }
    if (gewicht >= 2) return Vorpruefungsgrund{Art::Rundschreiben, std::move(liste), {}};
    constexpr std::size_t kMindestens = 20;
    const std::size_t im_betreff = sichtbare_zeichen_bis(betreff, kMindestens);
    // Subject and body share the quota: 9 visible characters in the subject leave 11 for the body
    // to supply. The subtraction cannot wrap, because the first count stops at kMindestens.
    if (im_betreff + sichtbare_zeichen_bis(text, kMindestens - im_betreff) < kMindestens)
        return Vorpruefungsgrund{Art::ZuWenigText, {}, {}};
    return std::nullopt;
}

std::string vorpruefungsgrund_text(const Vorpruefungsgrund& g) {
    using Art = Vorpruefungsgrund::Art;
    switch (g.art) {
        case Art::Sperrliste:
            return g.text + " steht auf der Sperrliste";
        case Art::Rundschreiben:
            return "Sieht nach Rundschreiben aus (" + g.text + ")";
        case Art::AutomatischeAntwort:
            return "Automatische Antwort — " + zitiert(g.text) + " steht im Betreff";
        case Art::Empfangsbestaetigung:
            return "Eine Bestätigung zur eigenen Post — " + zitiert(g.text) + " steht im Betreff";
        case Art::Besprechung:
            // A value that fits none of these cases leaves both switches and gets the last
            // sentence of the function.
            switch (g.einladung) {
                case core::Einladungsart::anfrage:
                    return "Eine Besprechungsanfrage — die Angaben stehen im Balken darüber";
                case core::Einladungsart::aktualisierung:
                    return "Eine geänderte Besprechung — die Angaben stehen im Balken darüber";
                case core::Einladungsart::absage:
                    return "Eine abgesagte Besprechung — mehr steht nicht darin";
                case core::Einladungsart::antwort:
                    return "Die Zu- oder Absage eines Teilnehmers — mehr steht nicht darin";
            }
            break;
        case Art::EigenePost:
            return "Von dir selbst (" + g.text + ") — an eigener Post ist nichts einzuschätzen";
        // Shares the closing return, so the function yields a sentence on every path.
        case Art::ZuWenigText:
            break;
    }
    return "Zu wenig Text für eine Zusammenfassung";
}

}  // namespace kelvo::agent
