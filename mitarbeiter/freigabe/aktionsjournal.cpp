#include "mitarbeiter/freigabe/aktionsjournal.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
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
    if (status == "queued" || status == "waiting_user")
        return "übergeben, die Ausführung ist noch nicht bestätigt.";
    if (status != "failed") return std::nullopt;
    // The user's own text where a refusal has one beside the model's.
    const auto* fehler = json_textfeld(ergebnis, "nutzerfehler");
    if (!fehler) fehler = json_textfeld(ergebnis, "fehler");
    if (!fehler || core::utf8::ist_leer(*fehler)) return "fehlgeschlagen.";
    std::string text = journaltext_bereinigen(core::utf8::trimmen(*fehler));
    if (!text.ends_with('.') && !text.ends_with('?') && !text.ends_with('!')) text += '.';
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
const app::werkzeugruf::Erledigtworte& erledigtworte(std::string_view werkzeug) {
    namespace w = app::werkzeugruf;
    if (const auto* karte = w::kern_werkzeugdefinition_finden(werkzeug); karte && karte->worte)
        return *karte->worte;
    if (const auto* karte = mitarbeiterkarte_finden(werkzeug); karte && karte->worte)
        return *karte->worte;
    return w::kAllgemeinworte;
}

std::span<const std::string_view> erledigtwoerter(std::string_view werkzeug) {
    return erledigtworte(werkzeug).woerter;
}

bool nennt_als_erledigt(std::string_view satz, const Unerledigt& f) {
    const auto t = core::klein(satz);
    for (const auto& b : f.bezuege)
        if (b.size() >= 3 && t.find(b) != std::string::npos) return true;
    if (f.nur_bezug) return false;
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
    if (status == "queued" || status == "waiting_user") {
        std::vector<std::string> bezuege;
        const auto was = gegenstand(argumente, bezuege);
        const auto* beleg = json_feld(ergebnis, "receipt");
        const auto* zustand = beleg ? json_textfeld(*beleg, "state") : nullptr;
        if (zustand && *zustand == "running")
            return fmt::format(
                "Läuft noch: {}{} — der Auftrag wird gerade ausgeführt; das Ergebnis melde ich "
                "hier, sobald es feststeht.",
                werkzeug_bezeichnung(werkzeug), was.empty() ? std::string() : " (" + was + ")");
        const bool versand = &erledigtworte(werkzeug) == &app::werkzeugruf::kVersandworte;
        return fmt::format("Noch nicht bestätigt: {}{} — {}", werkzeug_bezeichnung(werkzeug),
                           was.empty() ? std::string() : " (" + was + ")",
                           versand ? "an den Postausgang übergeben, der Versand ist noch nicht "
                                     "bestätigt."
                                   : *warum);
    }
    return nicht_ausgefuehrt_satz(werkzeug, argumente, *warum);
}

std::string aktionsgegenstand(const json& argumente) {
    std::vector<std::string> bezuege;
    return gegenstand(argumente, bezuege);
}

std::string_view handlungsbezeichnung(std::string_view werkzeug) {
    // A send not yet run was never handed over, whatever the journal calls a send that was.
    return &erledigtworte(werkzeug) == &app::werkzeugruf::kVersandworte
               ? std::string_view("E-Mail senden")
               : werkzeug_bezeichnung(werkzeug);
}

std::string nicht_ausgefuehrt_satz(std::string_view werkzeug, const json& argumente,
                                   std::string_view grund) {
    std::vector<std::string> bezuege;
    const auto was = gegenstand(argumente, bezuege);
    return fmt::format("Nicht ausgeführt: {}{} — {}", handlungsbezeichnung(werkzeug),
                       was.empty() ? std::string() : " (" + was + ")", grund);
}

Ergebnis<std::vector<Unerledigt>> fehlschlaege_der_arbeit(MitarbeiterDb& db, std::int64_t arbeit,
                                                          const Werkzeugregister& register_) {
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<Unerledigt> aus;
    for (std::size_t i = 0; i < zeilen->size(); ++i) {
        const auto& z = (*zeilen)[i];
        if (eingebautes_werkzeug_ist_lesend(register_, z.werkzeug) ||
            z.werkzeug.starts_with("ablauf."))
            continue;
        const auto args = json_oder_null(z.argumente);
        std::vector<std::string> bezuege;
        const auto was = gegenstand(args, bezuege);
        // A later success stands in only for the same call: the same tool on the same object.
        const bool nachgeholt =
            std::any_of(zeilen->begin() + static_cast<std::ptrdiff_t>(i) + 1, zeilen->end(),
                        [&](const Aktionszeile& spaeter) {
                            if (spaeter.werkzeug != z.werkzeug || spaeter.status != "erledigt")
                                return false;
                            std::vector<std::string> andere;
                            return gegenstand(json_oder_null(spaeter.argumente), andere) == was &&
                                   andere == bezuege;
                        });
        if (nachgeholt) continue;
        const auto ergebnis = json_oder_null(z.ergebnis);
        // Done with a receipt that is only queued: handed over, not confirmed.
        const auto status = z.status == "erledigt" && ergebnis.is_object()
                                ? receipt_action_status(ergebnis)
                                : z.status;
        auto zeile = nicht_ausgefuehrt_zeile(z.werkzeug, status, args, ergebnis);
        if (!zeile) continue;
        // Beside a confirmed call of the same tool, a sentence is about this one only by what
        // sets it apart: its done words and a shared target name the confirmed one as well.
        bool nur_bezug = false;
        for (const auto& andere : *zeilen) {
            if (andere.werkzeug != z.werkzeug || andere.status != "erledigt") continue;
            nur_bezug = true;
            std::vector<std::string> geteilt;
            (void)gegenstand(json_oder_null(andere.argumente), geteilt);
            std::erase_if(bezuege, [&](const std::string& b) {
                return std::ranges::find(geteilt, b) != geteilt.end();
            });
        }
        aus.push_back(Unerledigt{std::move(*zeile), std::move(bezuege), z.werkzeug, nur_bezug});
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
        if (zeilen.find(f.zeile) == std::string::npos)
            zeilen += (zeilen.empty() ? "" : "\n") + f.zeile;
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

namespace {

namespace w = app::werkzeugruf;

// The kinds of change the cards name, the general one last.
const std::vector<const w::Erledigtworte*>& arten() {
    static const std::vector<const w::Erledigtworte*> liste = [] {
        std::vector<const w::Erledigtworte*> a;
        const auto dazu = [&](const w::Erledigtworte* x) {
            if (x && x != &w::kAllgemeinworte && std::ranges::find(a, x) == a.end()) a.push_back(x);
        };
        for (const auto& k : w::KERN_WERKZEUGE) dazu(k.worte);
        for (const auto& k : mitarbeiterkarten()) dazu(k.worte);
        a.push_back(&w::kAllgemeinworte);
        return a;
    }();
    return liste;
}

// The words of a text: runs of letters and digits (every byte of a multi-byte UTF-8 letter
// counts as one), as written.
std::vector<std::string_view> woerter(std::string_view text) {
    std::vector<std::string_view> aus;
    std::size_t anfang = std::string_view::npos;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        const bool teil = c >= 0x80 || std::isalnum(c) || c == '-';
        if (teil && anfang == std::string_view::npos) anfang = i;
        if (!teil && anfang != std::string_view::npos) {
            aus.push_back(text.substr(anfang, i - anfang));
            anfang = std::string_view::npos;
        }
    }
    return aus;
}

bool ist_verneinung(std::string_view wort) {
    static constexpr std::string_view kVerneint[] = {
        "nicht", "nichts", "kein", "keine", "keinen", "keinem", "keiner", "keines", "nie"};
    return std::ranges::find(kVerneint, wort) != std::end(kVerneint);
}

// Whether a negation stands in the sentence before byte `pos` (of its lower-case form).
bool verneint_vor(std::string_view klein, std::size_t pos) {
    return std::ranges::any_of(woerter(klein.substr(0, pos)), ist_verneinung);
}

// What the user's request asks for: the kinds of change by their stems, and the targets it
// names (the capitalised words after a verb of such a change or a preposition of place).
struct Nutzerauftrag {
    std::vector<const w::Erledigtworte*> arten;
    std::vector<std::string> ziele;  // lower case
};

Nutzerauftrag auftrag_lesen(std::string_view text) {
    static constexpr std::string_view kOrt[] = {"in", "ins", "nach", "an", "unter",
                                                "zu", "zum", "zur",  "im", "auf"};
    static constexpr std::string_view kArtikel[] = {"der",   "die",   "das",    "den",   "dem",
                                                    "des",   "ein",   "eine",   "einen", "einem",
                                                    "einer", "beide", "beiden", "meine", "meinen"};
    Nutzerauftrag a;
    bool sammeln = false;
    for (const auto wort : woerter(text)) {
        const auto klein = core::klein(wort);
        bool verb = false;
        for (const auto* art : arten())
            for (const auto stamm : art->auftrag)
                if (klein.starts_with(stamm)) {
                    verb = true;
                    if (std::ranges::find(a.arten, art) == a.arten.end()) a.arten.push_back(art);
                }
        const bool gross = static_cast<unsigned char>(wort.front()) < 0x80
                               ? std::isupper(static_cast<unsigned char>(wort.front())) != 0
                               : klein != wort;
        if (verb || std::ranges::find(kOrt, klein) != std::end(kOrt)) {
            sammeln = true;
            continue;
        }
        if (!sammeln) continue;
        if (gross && klein.size() >= 3)
            a.ziele.push_back(klein);
        else if (std::ranges::find(kArtikel, klein) == std::end(kArtikel))
            sammeln = false;
    }
    return a;
}

// The first done word of the kind in the sentence that no negation precedes.
bool nennt_wort(std::string_view klein, const w::Erledigtworte& art) {
    for (const auto wort : art.woerter)
        for (auto pos = klein.find(wort); pos != std::string_view::npos;
             pos = klein.find(wort, pos + 1))
            if (!verneint_vor(klein, pos)) return true;
    return false;
}

bool mit_sprecher(std::string_view klein, const w::Erledigtworte& art) {
    for (std::string_view p : {"ich habe", "ich hab ", "die aktion", "der ordner", "die mail",
                               "die e-mail", "die nachricht", "alles erledigt"})
        if (klein.find(p) != std::string_view::npos) return true;
    const auto anfang = core::utf8::trimmen_anfang(klein);
    if (anfang.starts_with("regel gespeichert")) return true;
    return std::ranges::any_of(art.woerter,
                               [&](std::string_view w) { return anfang.starts_with(w); });
}

// The kind of change the sentence states as done, by the cards' words and the targets the user
// named; none for a question, a negated statement or one that states no change.
const w::Erledigtworte* behauptete_art(std::string_view satz, const Nutzerauftrag& auftrag) {
    const auto klein = core::klein(satz);
    if (klein.find('?') != std::string::npos) return nullptr;
    const auto gefragt = [&](const w::Erledigtworte* art) {
        return std::ranges::find(auftrag.arten, art) != auftrag.arten.end();
    };
    const auto worte = woerter(klein);
    const bool nennt_ziel = std::ranges::any_of(auftrag.ziele, [&](const std::string& z) {
        return std::ranges::find(worte, std::string_view(z)) != worte.end();
    });
    for (const auto* art : arten())
        if (nennt_wort(klein, *art) && (mit_sprecher(klein, *art) || gefragt(art) || nennt_ziel))
            return art;
    if (!nennt_ziel || std::ranges::any_of(worte, ist_verneinung)) return nullptr;
    for (const auto* art : auftrag.arten)
        if (art != &w::kAllgemeinworte) return art;
    return nullptr;
}

// The sentences of a text, each with what follows it up to the next.
std::vector<std::string_view> saetze(std::string_view text) {
    std::vector<std::string_view> aus;
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || ((c == '.' || c == '!' || c == '?') &&
                          (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n'))) {
            std::size_t ende = i + 1;
            while (ende < text.size() && text[ende] == ' ') ++ende;
            aus.push_back(text.substr(anfang, ende - anfang));
            anfang = ende;
            i = ende - 1;
        }
    }
    if (anfang < text.size()) aus.push_back(text.substr(anfang));
    return aus;
}

}  // namespace

bool behauptet_erledigung(std::string_view antwort) {
    const Nutzerauftrag ohne;
    return std::ranges::any_of(
        saetze(antwort), [&](std::string_view s) { return behauptete_art(s, ohne) != nullptr; });
}

Ergebnis<std::string> erledigungsbehauptung_belegen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view antwort,
    const Arbeitsbeschreibung& bestaetigte_arbeit_beschreiben, const Werkzeugregister& register_) {
    if (core::utf8::ist_leer(antwort) ||
        core::utf8::trimmen_anfang(antwort).starts_with("Aktionsprotokoll"))
        return bestaetigte_arbeit_beschreiben(db, arbeit);
    auto auftragstext = auftragstext_laden(db, arbeit);
    if (!auftragstext) return std::unexpected(auftragstext.error());
    const auto auftrag = auftrag_lesen(*auftragstext);
    // Blocks for the interface stay whole at the end.
    const auto block = antwort.find("```");
    const auto text = antwort.substr(0, block);
    const auto rest = block == std::string_view::npos ? std::string_view() : antwort.substr(block);
    std::vector<std::pair<std::string_view, const w::Erledigtworte*>> teile;
    bool behauptet = false;
    for (const auto s : saetze(text)) {
        teile.emplace_back(s, behauptete_art(s, auftrag));
        behauptet = behauptet || teile.back().second;
    }
    if (!behauptet) return std::string(antwort);
    // The kinds of change the job's journal confirms, and those it has only handed over.
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<const w::Erledigtworte*> bestaetigt, uebergeben;
    for (const auto& z : *zeilen) {
        if (eingebautes_werkzeug_ist_lesend(register_, z.werkzeug)) continue;
        const auto status =
            z.status == "erledigt" ? receipt_action_status(json_oder_null(z.ergebnis)) : z.status;
        auto* liste = status == "erledigt"                             ? &bestaetigt
                      : status == "queued" || status == "waiting_user" ? &uebergeben
                                                                       : nullptr;
        if (!liste) continue;
        liste->push_back(&erledigtworte(z.werkzeug));
        liste->push_back(&w::kAllgemeinworte);
    }
    const auto enthalten = [](const std::vector<const w::Erledigtworte*>& v,
                              const w::Erledigtworte* art) {
        return std::ranges::find(v, art) != v.end();
    };
    // A sentence about a change only handed over stands where it names no done word ("ist im
    // Ausgang"); one that calls it done gives way to what the journal holds.
    behauptet = false;
    for (auto& [satz, art] : teile) {
        if (art && !enthalten(bestaetigt, art) && enthalten(uebergeben, art) &&
            !nennt_wort(core::klein(satz), *art))
            art = nullptr;
        behauptet = behauptet || art;
    }
    if (!behauptet) return std::string(antwort);
    auto belegt = bestaetigte_arbeit_beschreiben(db, arbeit);
    if (!belegt) return belegt;
    // A kind the journal holds no confirmed change of is said to be untouched where the user
    // asked for it or nothing at all is confirmed; a job without any confirmed action would
    // otherwise be left without an answer.
    const bool nur_nichts = core::utf8::ist_leer(*belegt) || *belegt == kKeineAktionBestaetigt;
    std::string ersatz;
    std::vector<const w::Erledigtworte*> genannt;
    for (const auto& [satz, art] : teile)
        if (art && !art->nichts.empty() &&
            (nur_nichts || std::ranges::find(auftrag.arten, art) != auftrag.arten.end()) &&
            !enthalten(bestaetigt, art) && !enthalten(uebergeben, art) &&
            std::ranges::find(genannt, art) == genannt.end()) {
            genannt.push_back(art);
            ersatz += (ersatz.empty() ? "" : " ") + std::string(art->nichts);
        }
    if (!nur_nichts) ersatz = *belegt + (ersatz.empty() ? "" : " " + ersatz);
    if (ersatz.empty()) ersatz = kKeineAktionBestaetigt;
    std::string aus;
    bool ersetzt = false;
    for (const auto& [satz, art] : teile) {
        if (!art) {
            aus += satz;
            continue;
        }
        if (ersetzt) continue;
        ersetzt = true;
        aus += ersatz;
        // The separator the dropped sentence carried.
        const auto ende = satz.find_last_not_of(" \n");
        aus += satz.substr(ende == std::string_view::npos ? satz.size() : ende + 1);
    }
    // A dropped paragraph leaves no gap.
    for (auto pos = aus.find("\n\n\n"); pos != std::string::npos; pos = aus.find("\n\n\n"))
        aus.erase(pos, 1);
    std::string ergebnis(core::utf8::trimmen(aus));
    if (!rest.empty()) ergebnis += (ergebnis.empty() ? "" : "\n\n") + std::string(rest);
    return ergebnis;
}

}  // namespace kelvo::mitarbeiter
