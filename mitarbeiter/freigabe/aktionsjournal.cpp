#include "mitarbeiter/freigabe/aktionsjournal.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

std::string bezug(const json& args, const json& ergebnis) {
    std::vector<std::string> zeilen;
    if (const auto* k = json_textfeld(args, "konto"))
        zeilen.push_back("Postfach: " + journaltext_bereinigen(*k));
    if (const auto* o = json_feld(ergebnis, "ordner"))
        if (const auto* n = json_textfeld(*o, "name"))
            zeilen.push_back("Ordner: " + journaltext_bereinigen(*n));
    for (auto s : {"betreff", "titel", "title"})
        if (const auto* t = json_textfeld(args, s)) {
            zeilen.push_back(journaltext_bereinigen(*t));
            break;
        }
    if (const auto* vorschau = json_feld(args, "_kelvoMailPreview"))
        for (auto [s, name] :
             std::array<std::pair<const char*, const char*>, 4>{{{"subject", "E-Mail"},
                                                                 {"sender", "Von"},
                                                                 {"sourceFolder", "Aus Ordner"},
                                                                 {"targetFolder", "Zielordner"}}})
            if (const auto* t = json_textfeld(*vorschau, s))
                zeilen.push_back(std::string(name) + ": " + journaltext_bereinigen(*t));
    if (const auto* vorgang = json_feld(args, "_kelvoOperationPreview"))
        if (const auto* reihen = json_feld(*vorgang, "rows"); reihen && reihen->is_array())
            for (const auto& r : *reihen)
                if (const auto* v = json_textfeld(r, "value")) {
                    const auto* l = json_textfeld(r, "label");
                    zeilen.push_back(journaltext_bereinigen(l ? *l : std::string("Bezug")) + ": " +
                                     journaltext_bereinigen(*v));
                }
    if (zeilen.empty())
        return "Siehe ursprünglichen Auftrag; keine weiteren geprüften Bezeichnungen gespeichert";
    std::string text = zeilen.front();
    for (std::size_t i = 1; i < zeilen.size(); ++i) text += " · " + zeilen[i];
    return text;
}

std::optional<std::string> kalenderzeit(std::int64_t ms) {
    using namespace std::chrono;
    // The four-digit years 0000 to 9999 of the pattern.
    if (ms < -62'167'219'200'000 || ms > 253'402'300'799'999) return std::nullopt;
    const sys_time<milliseconds> t{milliseconds(ms)};
    const auto tag = floor<days>(t);
    const year_month_day ymd{tag};
    const hh_mm_ss<milliseconds> uhr{t - tag};
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", static_cast<unsigned>(ymd.day()),
                       static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                       uhr.hours().count(), uhr.minutes().count(), uhr.seconds().count());
}

}  // namespace

std::string journalzeit(std::int64_t ms) {
    return kalenderzeit(ms).value_or("Zeit nicht verfügbar");
}

std::string journaltext_bereinigen(std::string_view text) {
    std::string aus(text);
    for (auto& c : aus) {
        if (c == '\n' || c == '\r' || c == '|')
            c = ' ';
        else if (c == '`')
            c = '\'';
    }
    return aus;
}

std::string_view werkzeug_bezeichnung(std::string_view w) {
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(w))
        return karte->journal.empty() ? "Protokollierter Arbeitsschritt" : karte->journal;
    if (const auto* karte = mitarbeiterkarte_finden(w); karte && !karte->journal.empty())
        return karte->journal;
    return "Protokollierter Arbeitsschritt";
}

std::string_view aktionsstatus_bezeichnung(std::string_view s) {
    if (s == "erledigt") return "Bestätigt ausgeführt";
    if (s == "bestaetigt") return "Freigegeben – Ausführung ausstehend";
    if (s == "laeuft") return "Ausführung läuft – Ergebnis ausstehend";
    if (s == "queued" || s == "waiting_user") return "Eingereiht – Ergebnis ausstehend";
    if (s == "freigabe") return "Deine Antwort fehlt – nicht ausgeführt";
    if (s == "abgelaufen") return "Abgelaufen – nicht ausgeführt";
    if (s == "abgelehnt" || s == "cancelled") return "Abgebrochen beziehungsweise abgelehnt";
    if (s == "failed") return "Fehlgeschlagen";
    if (s == "ausgang_pruefen" || s == "ausgang_unbekannt")
        return "Ergebnis unklar – keine Erfolgsbestätigung";
    return "Keine bestätigte Ausführung";
}

namespace {

// Why an action did not succeed, by its status and result; none for one that did or is under
// way on its own.
std::optional<std::string> grund(std::string_view status, const json& ergebnis) {
    if (status == "abgelehnt") return "abgelehnt.";
    if (status == "cancelled") return "abgebrochen.";
    if (status == "abgelaufen") return "die Freigabe ist abgelaufen.";
    if (status == "freigabe") return "deine Freigabe fehlt noch.";
    if (status == "bestaetigt") return "freigegeben, die Ausführung steht noch aus.";
    if (status == "nicht_ausgefuehrt") return "konnte gerade nicht laufen.";
    if (status == "ausgang_pruefen" || status == "ausgang_unbekannt")
        return "das Ergebnis ist unklar, es gibt keine Erfolgsbestätigung.";
    if (status != "failed") return std::nullopt;
    const auto* fehler = json_textfeld(ergebnis, "fehler");
    if (!fehler || core::utf8::ist_leer(*fehler)) return "fehlgeschlagen.";
    std::string text = journaltext_bereinigen(core::utf8::trimmen(*fehler));
    if (!text.ends_with('.')) text += '.';
    return text;
}

// The action's object as the line names it, and the words a sentence would name it by.
std::string gegenstand(const json& args, std::vector<std::string>& bezuege) {
    const auto merken = [&](const json& w) {
        if (auto t = kurztext_aus_wert(w)) bezuege.push_back(core::klein(*t));
    };
    for (auto s : {"an", "kopie", "blindkopie"})
        if (const auto* liste = json_feld(args, s); liste && liste->is_array())
            for (const auto& e : *liste) merken(e);
    std::string text = mailbezug_kurz(args);
    if (const auto* vorschau = json_feld(args, "_kelvoMailPreview")) {
        const auto feld = [&](std::string_view s) {
            const auto* w = json_feld(*vorschau, s);
            return kurztext_aus_wert(w ? *w : json());
        };
        const auto betreff = feld("subject");
        const auto ziel = feld("targetFolder");
        if (betreff) {
            merken(*betreff);
            if (text.empty()) text = "„" + *betreff + "“";
        }
        if (ziel) {
            merken(*ziel);
            text += (text.empty() ? "nach „" : " nach „") + *ziel + "“";
        }
    }
    for (auto s : {"betreff", "titel", "title", "name", "text"}) {
        const auto* t = json_feld(args, s);
        if (!t || (std::string_view(s) == "text" && !text.empty())) continue;
        merken(*t);
        if (auto k = kurztext_aus_wert(*t); k && text.empty()) text = "„" + *k + "“";
    }
    return journaltext_bereinigen(text);
}

// The words a sentence uses to say that a call of the tool went through, by its card.
std::span<const std::string_view> erledigtwoerter(std::string_view werkzeug) {
    namespace w = app::werkzeugruf;
    if (const auto* karte = w::kern_werkzeugdefinition_finden(werkzeug); karte && karte->worte)
        return karte->worte->woerter;
    if (const auto* karte = mitarbeiterkarte_finden(werkzeug); karte && karte->worte)
        return karte->worte->woerter;
    return w::kAllgemeinworte.woerter;
}

bool nennt_als_erledigt(std::string_view satz, const Unerledigt& f) {
    const auto t = core::klein(satz);
    for (const auto& b : f.bezuege)
        if (b.size() >= 3 && t.find(b) != std::string::npos) return true;
    for (const auto w : erledigtwoerter(f.werkzeug))
        if (t.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

std::optional<std::string> nicht_ausgefuehrt_zeile(std::string_view werkzeug,
                                                   std::string_view status, const json& argumente,
                                                   const json& ergebnis) {
    const auto warum = grund(status, ergebnis);
    if (!warum) return std::nullopt;
    return nicht_ausgefuehrt_satz(werkzeug, argumente, *warum);
}

std::string nicht_ausgefuehrt_satz(std::string_view werkzeug, const json& argumente,
                                   std::string_view grund) {
    std::vector<std::string> bezuege;
    const auto was = gegenstand(argumente, bezuege);
    return fmt::format("Nicht ausgeführt: {}{} — {}", werkzeug_bezeichnung(werkzeug),
                       was.empty() ? std::string() : " (" + was + ")", grund);
}

Ergebnis<std::vector<Unerledigt>> fehlschlaege_der_arbeit(MitarbeiterDb& db, std::int64_t arbeit) {
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<Unerledigt> aus;
    for (std::size_t i = 0; i < zeilen->size(); ++i) {
        const auto& z = (*zeilen)[i];
        if (eingebautes_werkzeug_ist_lesend(werkzeugregister(), z.werkzeug) ||
            z.werkzeug.starts_with("ablauf."))
            continue;
        const bool nachgeholt = std::any_of(zeilen->begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                            zeilen->end(), [&](const Aktionszeile& spaeter) {
                                                return spaeter.werkzeug == z.werkzeug &&
                                                       spaeter.status == "erledigt";
                                            });
        if (nachgeholt) continue;
        const auto args = json_oder_null(z.argumente);
        auto zeile = nicht_ausgefuehrt_zeile(z.werkzeug, z.status, args, json_oder_null(z.ergebnis));
        if (!zeile) continue;
        Unerledigt f{std::move(*zeile), {}, z.werkzeug};
        (void)gegenstand(args, f.bezuege);
        aus.push_back(std::move(f));
    }
    return aus;
}

std::string antwort_mit_fehlschlaegen(std::string_view antwort,
                                      const std::vector<Unerledigt>& fehlschlaege) {
    if (fehlschlaege.empty()) return std::string(antwort);
    // Blocks for the interface stay whole at the end.
    const auto block = antwort.find("```");
    const auto text = antwort.substr(0, block);
    const auto rest = block == std::string_view::npos ? std::string_view() : antwort.substr(block);
    std::string aus;
    std::size_t anfang = 0;
    const auto satz_nehmen = [&](std::size_t ende) {
        const auto satz = text.substr(anfang, ende - anfang);
        const bool erledigt = std::ranges::any_of(
            fehlschlaege, [&](const Unerledigt& f) { return nennt_als_erledigt(satz, f); });
        if (!erledigt) aus += satz;
        anfang = ende;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || ((c == '.' || c == '!' || c == '?') &&
                          (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n')))
            satz_nehmen(i + 1);
    }
    satz_nehmen(text.size());
    std::string zeilen;
    for (const auto& f : fehlschlaege)
        if (zeilen.find(f.zeile) == std::string::npos) zeilen += (zeilen.empty() ? "" : "\n") + f.zeile;
    std::string ergebnis(core::utf8::trimmen(aus));
    ergebnis += (ergebnis.empty() ? "" : "\n\n") + zeilen;
    if (!rest.empty()) ergebnis += "\n\n" + std::string(rest);
    return ergebnis;
}

Ergebnis<std::string> aktionsjournal_erstellen(MitarbeiterDb& db,
                                               std::optional<std::int64_t> arbeit,
                                               std::int64_t jetzt) {
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    const auto stand = kalenderzeit(jetzt);
    std::string text = "Aktionsprotokoll · Stand " +
                       (stand ? *stand + " UTC" : journalzeit(jetzt)) +
                       "\n\nNur tatsächlich protokollierte Aufrufe. Die Zeit bezeichnet den "
                       "Aufruf; der Status nennt den bestätigten Ausgang. Eine Serverannahme beim "
                       "Versand ist keine Zustell- oder Lesebestätigung.\n\n";
    for (const auto& z : *zeilen) {
        const auto args = json_oder_null(z.argumente);
        const auto ergebnis = json_oder_null(z.ergebnis);
        const auto* erstellt = json_feld(ergebnis, "created");
        const std::string_view titel =
            hat_weg(z.werkzeug, Weg::Thema) && erstellt && *erstellt == false
                ? std::string_view("Vorhandenes Thema wiederverwenden")
                : werkzeug_bezeichnung(z.werkzeug);
        text += fmt::format(
            "### {}\n\n**Zeitpunkt:** {} UTC\n\n**Status:** {}\n\n**Bezug:** {}\n\n**Referenz:** "
            "{}\n\n",
            titel, journalzeit(z.zeit), aktionsstatus_bezeichnung(z.status), bezug(args, ergebnis),
            z.id);
    }
    if (zeilen->empty()) text += "\n" + std::string(kJournalLeer) + "\n";
    return text;
}

bool behauptet_erledigung(std::string_view antwort) {
    static constexpr std::array<std::string_view, 14> kWoerter{
        "verschoben",     "angelegt",      "erstellt",  "gespeichert", "gelöscht",
        "entfernt",       "gesendet",      "versendet", "umbenannt",   "abgesagt",
        "weitergeleitet", "abgeschlossen", "erledigt",  "bestätigt"};
    const std::string t = core::klein(antwort);
    bool wort = false;
    for (auto w : kWoerter) wort = wort || t.find(w) != std::string::npos;
    if (!wort) return false;
    for (std::string_view p : {"ich habe", "ich hab ", "die aktion", "der ordner", "die mail",
                               "die e-mail", "die nachricht"})
        if (t.find(p) != std::string::npos) return true;
    const auto anfang = core::utf8::trimmen_anfang(t);
    for (auto w : kWoerter)
        if (anfang.starts_with(w)) return true;
    if (anfang.starts_with("regel gespeichert")) return true;
    return t.find("alles erledigt") != std::string::npos;
}

Ergebnis<std::string> erledigungsbehauptung_belegen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view antwort,
    const Arbeitsbeschreibung& bestaetigte_arbeit_beschreiben) {
    if (core::utf8::ist_leer(antwort) ||
        core::utf8::trimmen_anfang(antwort).starts_with("Aktionsprotokoll"))
        return bestaetigte_arbeit_beschreiben(db, arbeit);
    if (!behauptet_erledigung(antwort)) return std::string(antwort);
    auto belegt = bestaetigte_arbeit_beschreiben(db, arbeit);
    if (!belegt) return belegt;
    // A job without actions confirms nothing; replacing its claim by nothing
    // would leave the user without any answer.
    if (core::utf8::ist_leer(*belegt)) *belegt = kKeineAktionBestaetigt;
    std::vector<std::string> absaetze;
    bool ersetzt = false;
    std::size_t pos = 0;
    while (true) {
        const auto ende = antwort.find("\n\n", pos);
        const auto absatz = antwort.substr(pos, ende == std::string_view::npos ? ende : ende - pos);
        if (!behauptet_erledigung(absatz))
            absaetze.emplace_back(absatz);
        else if (!ersetzt) {
            absaetze.push_back(*belegt);
            ersetzt = true;
        }
        if (ende == std::string_view::npos) break;
        pos = ende + 2;
    }
    std::string text;
    for (std::size_t i = 0; i < absaetze.size(); ++i) text += (i ? "\n\n" : "") + absaetze[i];
    return text;
}

}  // namespace kelvo::mitarbeiter
