/*
 * Builds the context items for a turn to the Kel-Server and checks them before sending.
 * kel_anlagen_bauen takes the text files and loads the mail through the reader, with
 * kel_mail_anlage writing the mail as plain text. Its result goes to kel_anlagen_pruefen, which
 * decides by server version what may be sent and words the notice. kel_vorige_nachricht_kontext
 * works separately from the conversation's database. Lengths are counted in UTF-16 units
 * throughout, and problems come back as error texts for the user.
 */
#include "mitarbeiter/kel_server/anlagen.hpp"

#include <fmt/format.h>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/adressliste.hpp"
#include "app/mail/mail_laden.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/chateingang/textdateien.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"
#include "mitarbeiter/speicher/kel_server/kel_nachrichten.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"

namespace kelvo::mitarbeiter {

namespace {

// All three limits count UTF-16 units. Titles and the previous message are cut to their limit,
// whereas a source that is too long makes kel_anlagen_pruefen refuse the whole set.
constexpr std::size_t kTitelEinheiten = 256;
constexpr std::size_t kQuelleEinheiten = 2'048;
constexpr std::size_t kVorigeEinheiten = 8'000;
constexpr std::string_view kMailFort =
    "Die ausgewählte Mail ist nicht mehr vorhanden. Bitte öffne sie erneut; es wurde nichts an "
    "den Kel-Server geschickt.";

// For fields that are shown or compared: a missing field and a blank one both give an empty
// string, so callers only test for empty.
std::string getrimmt(const nlohmann::json& kontext, std::string_view schluessel) {
    const auto* t = core::json::textfeld(kontext, schluessel);
    return t ? std::string(core::utf8::trimmen(*t)) : std::string();
}

// Keeps the text exactly as it stands, because konto and kennung are used here to look the mail
// up, where trimming could change the key.
std::string roh(const nlohmann::json& kontext, std::string_view schluessel) {
    const auto* t = core::json::textfeld(kontext, schluessel);
    return t ? *t : std::string();
}

// "%d.%m.%Y %H:%M" in the computer's zone; none for a time outside the calendar we write.
std::optional<std::string> empfangen_text(const nlohmann::json& kontext) {
    const auto* w = core::json::feld(kontext, "receivedAt");
    // A fraction such as 1.5 or a number written as a string yields no time, and the mail text
    // then simply has no "Empfangen" line.
    if (!w || !w->is_number_integer()) return std::nullopt;
    const auto ms = json_ganzzahl(w);
    if (!ms) return std::nullopt;
    const auto zone = core::Zeitzone::des_rechners();
    // Without a known zone the time is written in UTC instead of being left out.
    const std::int64_t lokal = zone ? zone->lokal_aus_utc(*ms) : *ms;
    const std::int64_t tag_ms = 86'400'000;
    std::int64_t tage = lokal / tag_ms;
    std::int64_t rest = lokal % tag_ms;
    // C++ division rounds toward zero, so times before 1970 need a correction: -1 ms gives day 0
    // and rest -1, which becomes day -1 and rest 86'399'999, that is 31.12.1969 23:59.
    if (rest < 0) {
        rest += tag_ms;
        --tage;
    }
    // Civil date from days since 1970 (Howard Hinnant's algorithm).
    const std::int64_t z = tage + 719'468;
    // Traced for 1'700'000'000'000 ms in UTC: tage is 19'675 and rest 80'000'000, so z is 739'143,
    // era 5, doe 8'658, yoe 23 and doy 258. That leads to mp 8, d 14, m 11 and y 2023, written as
    // "14.11.2023 22:13".
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March here, so a leap day falls at the end of the counted year. January
    // and February are mp 10 and 11, which is why y gains one for them below.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // Keeps the year within the four digits the format pads to.
    if (y < 1 || y > 9'999) return std::nullopt;
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}", d, m, y, rest / 3'600'000,
                       rest / 60'000 % 60);
}

}  // namespace

// An emoji outside the basic plane counts as two units, and a missing source as none. The JSON
// around the texts is not part of the sum.
std::size_t kel_anlagen_groesse(std::span<const ContextItem> items) {
    std::size_t n = 0;
    for (const auto& i : items)
        n += kel_utf16_laenge(i.title) + kel_utf16_laenge(i.content) +
             (i.source ? kel_utf16_laenge(*i.source) : 0);
    return n;
}

std::string kel_anlagen_json(std::span<const ContextItem> items) {
    return core::json::to_json(std::vector<ContextItem>(items.begin(), items.end()));
}

// The reason for a failed read is dropped; the caller only learns that there is no usable list.
std::optional<std::vector<ContextItem>> kel_anlagen_lesen(std::string_view text) {
    auto r = core::json::from_json<std::vector<ContextItem>>(text);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// Works on its arguments alone, without reading the store. Header lines are collected first, then
// one blank line and the body, and everything is joined with line breaks. Optional facts leave out
// their line, while sender, subject and body have a substitute text.
ContextItem kel_mail_anlage(const nlohmann::json& kontext, const KelMailInhalt& mail) {
    auto betreff = getrimmt(kontext, "titel");
    if (betreff.empty()) betreff = "Ohne Betreff";
    const auto name = getrimmt(kontext, "senderName");
    const auto adresse = getrimmt(kontext, "senderEmail");
    std::string absender;
    // When name and address are the same, the address is written once and not as "x <x>".
    if (!name.empty() && !adresse.empty() && name != adresse)
        absender = name + " <" + adresse + ">";
    else if (!name.empty())
        absender = name;
    else if (!adresse.empty())
        absender = adresse;
    else
        absender = "unbekannt";

    std::vector<std::string> zeilen;
    if (const auto konto = getrimmt(kontext, "konto"); !konto.empty()) {
        auto z = "Postfach des Nutzers: " + konto;
        if (const auto ordner = getrimmt(kontext, "folder"); !ordner.empty())
            z += " (Ordner: " + ordner + ")";
        zeilen.push_back(std::move(z));
        // Tells the server whose words the mail holds. The comparison is exact after trimming, and
        // a mail without a sender address counts as received.
        zeilen.emplace_back(!adresse.empty() && adresse == konto
                                ? "Der Nutzer hat diese Mail selbst geschrieben."
                                : "Der Nutzer hat diese Mail erhalten; er ist nicht ihr Absender.");
    }
    zeilen.push_back("Von: " + absender);
    if (!mail.an.empty()) zeilen.push_back("An: " + app::adressliste_text(mail.an));
    if (!mail.cc.empty()) zeilen.push_back("Cc: " + app::adressliste_text(mail.cc));
    zeilen.push_back("Betreff: " + betreff);
    if (auto e = empfangen_text(kontext)) zeilen.push_back("Empfangen: " + *e);
    // The empty entry becomes the blank line between header and body.
    zeilen.emplace_back();
    std::string text;
    // Blank blocks are skipped before the separator is added, so {"a", " ", "b"} gives "a", one
    // blank line and "b".
    for (const auto& block : mail.body) {
        const auto t = core::utf8::trimmen(block);
        if (t.empty()) continue;
        if (!text.empty()) text += "\n\n";
        text += t;
    }
    zeilen.push_back(text.empty() ? "(Die Mail hat keinen lesbaren Text.)" : std::move(text));
    std::string inhalt;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (i > 0) inhalt += '\n';
        inhalt += zeilen[i];
    }
    // Only the title is cut to 256 units; the "Betreff" line in the content keeps the full
    // subject.
    return ContextItem{"mail", std::string(kel_utf16_kuerzen(betreff, kTitelEinheiten)),
                       std::move(inhalt), "Kelvo: einbezogene Mail"};
}

Ergebnis<KelAnlagen> kel_anlagen_bauen(app::Betrieb& b, std::span<const ChatTextFile> dateien,
                                       const std::optional<nlohmann::json>& kontext) {
    KelAnlagen anlagen;
    if (!dateien.empty()) {
        // textdateien_pruefen returns a text when it objects, so a value here means refusal, and
        // no mail is loaded then.
        if (auto f = textdateien_pruefen(dateien)) return kontext::ohne_art(std::move(*f));
        for (const auto& d : dateien)
            anlagen.dateien.push_back(ContextItem{
                "document",
                std::string(kel_utf16_kuerzen(core::utf8::trimmen(d.name), kTitelEinheiten)),
                d.text, "Kelvo: angehängte Textdatei"});
    }
    // Both an absent context and a JSON null mean that no mail is included.
    if (kontext && !kontext->is_null()) {
        const auto konto = roh(*kontext, "konto");
        const auto kennung = roh(*kontext, "kennung");
        // The result has two layers: an error when reading failed, and an empty optional when the
        // mail no longer exists. The second gets its own message, asking the user to open the mail
        // again.
        auto mail =
            app::im_leser(b, [&](store::Store& s) { return app::mail_laden(s, konto, kennung); });
        if (!mail) return std::unexpected(als_mitarbeiterfehler(mail.error()));
        if (!*mail) return kontext::ohne_art(std::string(kMailFort));
        // The braces fill KelMailInhalt by position: body, then An, then Cc.
        anlagen.mail =
            kel_mail_anlage(*kontext, {(*mail)->body, (*mail)->anListe, (*mail)->ccListe});
    }
    return anlagen;
}

// Checks run from version to single items, count and total size, and the first failure decides the
// message. An error means nothing may be sent; a result may still carry fewer items than were
// given, with the notice saying so.
Ergebnis<GepruefteAnlagen> kel_anlagen_pruefen(std::string_view version,
                                               const KelAnlagen& anlagen) {
    // A version that version_text_lesen does not accept, including an empty one, gets no items.
    // Files are then an error, even alongside a mail, whereas a mail alone is dropped with a
    // notice and the turn can go on.
    if (!version_text_lesen(version)) {
        if (!anlagen.dateien.empty())
            return kontext::ohne_art(fmt::format(
                "Dieser Kel-Server (Version {}) nimmt noch keine Dateien an. Bitte die Datei "
                "entfernen oder den Kel-Server in den Einstellungen trennen.",
                version.empty() ? std::string_view("unbekannt") : version));
        if (anlagen.mail)
            return GepruefteAnlagen{{},
                                    "Die einbezogene Mail wurde nicht mitgeschickt. Dieser "
                                    "Kel-Server sieht nur den Text der Nachricht."};
        return GepruefteAnlagen{};
    }
    GepruefteAnlagen g;
    // The mail comes before the files, the same order the notice names them in.
    if (anlagen.mail) g.items.push_back(*anlagen.mail);
    g.items.insert(g.items.end(), anlagen.dateien.begin(), anlagen.dateien.end());
    // With nothing attached there is no notice, and the wording below can rely on a mail or at
    // least one file.
    if (g.items.empty()) return g;
    for (const auto& i : g.items)
        if (core::utf8::trimmen(i.title).empty() || i.content.empty() ||
            (i.source && kel_utf16_laenge(*i.source) > kQuelleEinheiten))
            return kontext::ohne_art(std::string(
                "Eine Anlage hat keinen Namen oder keinen Inhalt. Es wurde nichts an den "
                "Kel-Server geschickt."));
    // Exactly 16 items and exactly 128'000 units still pass; the mail counts as one of the items.
    if (g.items.size() > kKelAnlagenHoechst)
        return kontext::ohne_art(fmt::format(
            "Der Kel-Server nimmt höchstens {} Anlagen je Auftrag an. Diese Nachricht hat {}.",
            kKelAnlagenHoechst, g.items.size()));
    if (const auto n = kel_anlagen_groesse(g.items); n > kKelAnlagenZeichen)
        return kontext::ohne_art(fmt::format(
            "Die Anlagen haben zusammen {} Zeichen. Der Kel-Server nimmt höchstens {} je Auftrag "
            "an.",
            n, kKelAnlagenZeichen));
    std::string dateiteil;
    if (anlagen.dateien.size() == 1)
        dateiteil = "eine Textdatei";
    else if (anlagen.dateien.size() > 1)
        dateiteil = fmt::format("{} Textdateien", anlagen.dateien.size());
    std::string phrase;
    if (anlagen.mail) phrase = "die einbezogene Mail „" + anlagen.mail->title + "“";
    // " und " is added only after a mail, so files alone start the phrase directly.
    if (!dateiteil.empty()) phrase += (phrase.empty() ? "" : " und ") + dateiteil;
    g.notice = "Mit an den Kel-Server ging " + phrase + ".";
    return g;
}

// Looks only at the latest message of the conversation and does not search further back. An empty
// optional is the normal answer when there is nothing to add; errors are kept for failed database
// reads.
Ergebnis<std::optional<ContextItem>> kel_vorige_nachricht_kontext(MitarbeiterDb& db) {
    auto z = letzte_nachricht_lesen(db);
    if (!z) return std::unexpected(z.error());
    if (!*z) return std::optional<ContextItem>{};
    auto beantwortet = kel_nachricht_beantwortet(db, db.gespraech, (*z)->id);
    if (!beantwortet) return std::unexpected(beantwortet.error());
    // A message that was posted as a server run's answer is left out, since the server already
    // knows it.
    if (*beantwortet) return std::optional<ContextItem>{};
    std::string_view titel;
    const auto& rolle = (*z)->rolle;
    // The role decides both whether the message counts as Kel's and which title it gets. Other
    // roles, the user's own among them, yield no item.
    if (rolle == "assistent" || rolle == "briefing" || rolle == "wiedervorlagen")
        titel = "Vorige Nachricht von Kel, auf die der Nutzer antwortet";
    else if (rolle == "thema")
        titel = "Themenkarte von Kel, auf die der Nutzer antwortet";
    else
        return std::optional<ContextItem>{};
    const auto text = core::utf8::trimmen((*z)->text);
    if (text.empty()) return std::optional<ContextItem>{};
    return std::optional<ContextItem>{ContextItem{
        "text", std::string(titel), std::string(kel_utf16_kuerzen(text, kVorigeEinheiten)),
        "Kelvo: dieses Gespräch, vor dieser Nachricht"}};
}

}  // namespace kelvo::mitarbeiter
