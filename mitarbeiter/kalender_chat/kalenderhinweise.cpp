/*
 * Turns the appointments named in a job's `ereignisse` into local-time facts and later builds the
 * chat answer from them. kalenderhinweise_vorbereiten has to run first: it loads the stored
 * appointments and writes `calendarFacts` into the same JSON that kalenderhinweis_antwort reads
 * afterwards. The two arrays are compared by length, so an appointment that was skipped while
 * preparing keeps the model's answer in place.
 */
#include "mitarbeiter/kalender_chat/kalenderhinweise.hpp"

#include <algorithm>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/vorschau/ortszeit.hpp"
#include "mitarbeiter/vorschau/pim_vorschau.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// At most `n` bytes, whole characters only.
std::string bytes_kappen(std::string t, std::size_t n) {
    if (t.size() <= n) return t;
    // `t[n]` is readable because the text is longer than `n`. If that byte continues a character,
    // the cut moves back to the character's first byte: with two-byte letters and n = 181, byte
    // 181 is a second half, so 180 bytes stay.
    std::size_t i = n;
    while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
    t.resize(i);
    return t;
}

bool ist_termin(const json& e) {
    const auto* art = core::json::textfeld(e, "art");
    return art && *art == "termin";
}

}  // namespace

// Errors end the call before `calendarFacts` is written, though events handled earlier in the loop
// may already carry `calendarTime`.
Ergebnis<void> kalenderhinweise_vorbereiten(app::Betrieb& b, json& inhalt,
                                            std::string_view zone_name, std::int64_t jetzt_ms) {
    const auto zone = core::Zeitzone::nach_name(zone_name);
    if (!zone) return kontext::ohne_art(std::string("Die Kalenderzeitzone ist ungültig."));
    const auto heute = lokalzeit(*zone, jetzt_ms);
    if (!heute) return kontext::ohne_art(std::string("Ungültige aktuelle Zeit."));
    auto speicher = leser_sperren(b);
    if (!speicher) return std::unexpected(std::move(speicher.error()));
    json fakten = json::array();
    // A missing or non-array `ereignisse` is no error; the facts are then an empty array.
    if (auto it = inhalt.find("ereignisse"); it != inhalt.end() && it->is_array())
        for (auto& e : *it) {
            const auto* konto = core::json::textfeld(e, "konto");
            const auto* kennung = core::json::textfeld(e, "kennung");
            if (!ist_termin(e) || !konto || !kennung) continue;
            auto termin = eintrag_uebersicht_laden(**speicher, *konto, "kalender", *kennung);
            if (!termin) return kontext::ohne_art(app::appfehler_text(termin.error()));
            // An appointment that is no longer stored gives no fact, which later makes the counts
            // differ.
            if (!*termin) continue;
            const json& t = **termin;
            const auto beginn = json_ganzzahl(t, "startMs");
            const auto lokal = beginn ? lokalzeit(*zone, *beginn) : std::nullopt;
            if (!lokal) continue;
            // Counts local calendar days, not spans of 24 hours: at 10:00 on the 21st, a start at
            // 09:00 on the 22nd is 23 hours away but gives 1, "morgen".
            const auto abstand = lokal->tage - heute->tage;
            json fakt = {{"account", *konto},
                         {"allDay", t.value("allDay", json())},
                         {"endMs", t.value("endMs", json())},
                         {"id", *kennung},
                         {"relativeDay", abstand == 0    ? "heute"
                                         : abstand == 1  ? "morgen"
                                         : abstand == -1 ? "gestern"
                                                         : ""},
                         {"startLocal", datum_text(*lokal)},
                         {"startMs", *beginn},
                         {"timeLocal", uhrzeit_text(*lokal)},
                         {"timezone", zone->name()},
                         {"title", t.value("title", json())}};
            // The event gets its copy first, because the next line moves `fakt` away.
            e["calendarTime"] = fakt;
            fakten.push_back(std::move(fakt));
        }
    inhalt["calendarFacts"] = std::move(fakten);
    return {};
}

json kalenderhinweis_eintrag(const json& fakt) {
    const std::string tag = core::json::text_oder_leer(fakt, "relativeDay");
    const std::string zusatz = tag.empty() ? std::string() : " (" + tag + ")";
    // Only a JSON `true` counts; with null or a missing field the notice shows time and zone.
    const bool ganztaegig =
        core::json::feld(fakt, "allDay") && *core::json::feld(fakt, "allDay") == true;
    const std::string datum = core::json::text_oder_leer(fakt, "startLocal");
    const std::string zeile =
        ganztaegig ? datum + zusatz + " · ganztägig"
                   : datum + zusatz + " · " + core::json::text_oder_leer(fakt, "timeLocal") +
                         " Uhr · " + core::json::text_oder_leer(fakt, "timezone");
    const auto* titel = core::json::textfeld(fakt, "title");
    // Notices carry short titles; the cut never splits a character.
    constexpr std::size_t kTitelBytes = 180;
    // The fallback "Termin" covers a missing or non-text title; an empty title stays empty.
    return {{"account", fakt.value("account", json())},
            {"body", zeile},
            {"category", "info"},
            {"title", bytes_kappen(titel ? *titel : std::string("Termin"), kTitelBytes)}};
}

std::optional<std::string> kalenderhinweis_antwort(const json& inhalt, std::string_view antwort) {
    const auto* ereignisse = core::json::feld(inhalt, "ereignisse");
    const auto* fakten = core::json::feld(inhalt, "calendarFacts");
    if (!ereignisse || !ereignisse->is_array() || !fakten || !fakten->is_array())
        return std::nullopt;
    // A blank answer, or one that behauptet_erledigung matches, is not replaced.
    if (core::utf8::ist_leer(antwort) || behauptet_erledigung(antwort)) return std::nullopt;
    if (ereignisse->empty() || !std::all_of(ereignisse->begin(), ereignisse->end(), ist_termin))
        return std::nullopt;
    // With two events and one fact, the block would silently drop an appointment, so the model's
    // text is kept.
    if (fakten->size() != ereignisse->size()) return std::nullopt;
    json hinweise = json::array();
    for (const auto& f : *fakten) hinweise.push_back(kalenderhinweis_eintrag(f));
    // JSON strings cannot hold raw line breaks, so backticks in a title cannot start a line and
    // close the block early.
    std::string text = "Kalenderhinweis\n```notices\n" + json_kompakt(hinweise) + "\n```";
    // Nothing of the model's wording is taken over; a question mark in it merely adds this fixed
    // question.
    if (antwort.find('?') != std::string_view::npos)
        text += "\nMöchtest du dazu etwas vorbereiten?";
    return text;
}

}  // namespace kelvo::mitarbeiter
