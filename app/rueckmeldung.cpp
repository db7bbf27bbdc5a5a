/*
 * Gathers the facts that accompany a feedback report and turns a filled-in report into a mail with
 * recipient, subject and HTML body. rueckmeldung_umstaende_lesen collects version, system, mailbox
 * counts, log end and sender; rueckmeldung_mail_bauen checks a Rueckmeldung and then builds the
 * mail, without sending it. The two paths share no state, and both return their failures as text.
 * Lengths are counted in characters, not bytes, so an umlaut weighs the same as an ASCII letter.
 */
#include "app/rueckmeldung.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "app/komposition/signatur_einfuegen.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/leistung.hpp"
#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "platform/system.hpp"
#include "platform/utf8.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

// The mark comes on top of the limit, so a cut result can reach 4,012 characters: 12 for the mark
// with its line break and 4,000 of log. If those 4,000 hold no line break, nothing more is
// dropped.
std::string protokoll_ende(std::string_view log) {
    constexpr std::size_t grenze = 4000;
    const std::size_t zeichen = core::utf8::zeichen_zahl(log);
    if (zeichen <= grenze) return std::string(log);

    // The last 4,000 characters begin after the first (zeichen - grenze).
    std::string_view ende = log.substr(core::utf8::zeichen_anfang(log, zeichen - grenze).size());
    // Their first line is usually cut; it starts after the first line break.
    if (const std::size_t lf = ende.find('\n'); lf != std::string_view::npos) {
        ende.remove_prefix(lf + 1);
    }
    std::string aus = "\u2026 (gek\u00fcrzt)\n";
    aus.append(ende);
    return aus;
}

namespace {

// Must equal `grenze` in protokoll_ende, because protokoll_ende_getrimmt uses it to tell whether
// that function has cut the text.
constexpr std::size_t kProtokollZeichen = 4'000;

std::string_view ende_trimmen(std::string_view s) { return core::utf8::trimmen_ende(s); }

}  // namespace

std::expected<std::string, AppError> postfach_uebersicht(store::Store& store) {
    auto konten = store::store_list_accounts_overview(store);
    if (!konten) return std::unexpected(AppError::store(std::move(konten.error())));
    if (konten->empty()) return std::string("keins verbunden");
    std::map<std::string, int> zahl;  // byte order of the labels
    for (const auto& k : *konten) {
        const std::string& p = k.protokoll;
        // The match is exact: an empty protocol counts as "unbekannt", and any value besides ews,
        // eas and graph, such as imap, as "anderes".
        const char* wort = p.empty()                    ? "unbekannt"
                           : (p == "ews" || p == "eas") ? "Exchange"
                           : p == "graph"               ? "Microsoft 365"
                                                        : "anderes";
        ++zahl[wort];
    }
    std::string text;
    // Capitals sort before small letters in byte order, so Exchange and Microsoft 365 come ahead
    // of anderes and unbekannt.
    for (const auto& [wort, n] : zahl) {
        if (!text.empty()) text += ", ";
        text += fmt::format("{}× {}", n, wort);
    }
    return text;
}

std::string protokoll_ende_getrimmt(std::string_view text) {
    const auto ende = protokoll_ende(text);
    // The limit applies to the untrimmed text, so 4,001 characters are cut even if the last one is
    // a blank. A cut text begins with the mark, so trimming its end is enough.
    if (core::utf8::zeichen_zahl(text) <= kProtokollZeichen)
        return std::string(core::utf8::trimmen(ende));
    return std::string(ende_trimmen(ende));
}

// A missing path, a file that does not open and invalid UTF-8 all give an empty string, so the log
// can never make a report fail.
std::string protokoll_ende_lesen(const std::optional<std::filesystem::path>& pfad) {
    if (!pfad) return {};
    std::ifstream in(*pfad, std::ios::binary);
    if (!in) return {};
    std::stringstream s;
    s << in.rdbuf();
    const auto text = s.str();
    if (!platform::utf8_gueltig(text)) return {};
    return protokoll_ende_getrimmt(text);
}

// Blanks around `art` are ignored but case is not: " wunsch " is accepted, "Frage" is refused.
std::expected<std::string, std::string> rueckmeldung_betreff(std::string_view art) {
    const auto a = core::utf8::trimmen(art);
    const char* wort = a == "frage"    ? "Frage"
                       : a == "wunsch" ? "Wunsch"
                       : a == "fehler" ? "Fehler"
                                       : nullptr;
    if (!wort)
        return std::unexpected(
            std::string("Bitte wähle, ob es ein Fehler, ein Wunsch oder eine Frage ist."));
    return std::string("Fenra-Kelvo / ") + wort;
}

// The first failing check decides the message, so a report lacking both title and text hears about
// the title.
std::expected<void, std::string> rueckmeldung_pruefen(const Rueckmeldung& r) {
    if (core::utf8::ist_leer(r.titel))
        return std::unexpected(
            std::string("Ohne Überschrift lässt sich der Vorgang später nicht wiederfinden."));
    // Counts the title with its outer blanks: 160 letters and one leading blank make 161 and are
    // refused.
    if (core::utf8::zeichen_zahl(r.titel) > 160)
        return std::unexpected(
            std::string("Die Überschrift ist zu lang — sie soll in eine Zeile passen."));
    if (core::utf8::ist_leer(r.text))
        return std::unexpected(
            std::string("Ohne Beschreibung steht im Vorgang nur eine Überschrift."));
    if (auto b = rueckmeldung_betreff(r.art); !b) return std::unexpected(std::move(b.error()));
    return {};
}

// Does not validate. A blank version, system or mailbox entry shows as a dash, while a blank log
// drops its whole section, heading included.
std::string rueckmeldung_html(const Rueckmeldung& r) {
    std::string html = "<div><b>" + core::html_text_maskieren(core::utf8::trimmen(r.titel)) +
                       "</b></div><div><br></div>";
    html += zeilen_html_maskieren(core::utf8::trimmen(r.text));
    html += "<div><br></div>";
    const std::pair<const char*, const std::string*> angaben[] = {
        {"Fassung", &r.fassung}, {"System", &r.system}, {"Postfächer", &r.postfaecher}};
    for (const auto& [name, wert] : angaben) {
        const auto w = core::utf8::trimmen(*wert);
        html += std::string("<div>") + name + ": " +
                (w.empty() ? "—" : core::html_text_maskieren(w)) + "</div>";
    }
    if (!core::utf8::ist_leer(r.protokoll)) {
        html +=
            "<div><br></div><div>Leistungsprotokoll (letzte Zeilen):</div>"
            "<pre style=\"font-family:Consolas,monospace;font-size:12px;white-space:pre-wrap\">" +
            core::html_text_maskieren(ende_trimmen(r.protokoll)) + "</pre>";
    }
    return html;
}

std::expected<RueckmeldungMail, std::string> rueckmeldung_mail_bauen(const Rueckmeldung& r) {
    if (auto p = rueckmeldung_pruefen(r); !p) return std::unexpected(std::move(p.error()));
    // The dereference relies on the check above, which has already run rueckmeldung_betreff on the
    // same `art`.
    return RueckmeldungMail{std::string(kSupportAdresse), *rueckmeldung_betreff(r.art),
                            rueckmeldung_html(r)};
}

// A store error ends the reading with its text, whereas an unreadable log leaves `protokoll`
// empty.
std::expected<RueckmeldungUmstaendeDto, std::string> rueckmeldung_umstaende_lesen(
    store::Store& leser) {
    RueckmeldungUmstaendeDto u;
    u.fassung = std::string(kFassung);
    u.system = platform::systembeschreibung();
    auto postfaecher = postfach_uebersicht(leser);
    if (!postfaecher) return std::unexpected(postfaecher.error().text());
    u.postfaecher = std::move(*postfaecher);
    u.protokoll = protokoll_ende_lesen(perf_log_pfad());
    auto sender = hauptkonto_text(leser);
    if (!sender) return std::unexpected(sender.error().text());
    // Having no main account is not an error; the sender is then empty.
    u.sender = sender->value_or(std::string());
    u.recipient = std::string(kSupportAdresse);
    return u;
}

}  // namespace kelvo::app
