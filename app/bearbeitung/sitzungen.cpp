/*
 * Keeps the editor's working copies in a locked map from random key to session. A session begins
 * in bearbeitung_anlegen, the only place where age, count and total size are enforced; a save
 * fills ergebnis, and bearbeitung_entnehmen needs one before it gives the session away. Access by
 * key runs through mit_sitzung, which works under the sessions lock, except for putting back and
 * removing. A session dropped by a limit leaves its reason in a second, bounded list, which a
 * later failed lookup reads to choose its error text; one that is taken out or removed leaves
 * none.
 */
#include "app/bearbeitung/sitzungen.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "platform/zufall.hpp"

namespace kelvo::app {

namespace {

using Karte = std::unordered_map<std::string, Bearbeitung>;

constexpr std::string_view kUnlesbar =
    "Die Ablage der Editor-Sitzungen ist nicht mehr lesbar — bitte das Editor-Fenster neu öffnen.";
constexpr std::uint64_t kMiB = 1'048'576;

// Returns the bare std::unexpected, so the same helper serves functions whose results hold
// different types.
std::unexpected<AppError> ablagefehler(std::string text) {
    return std::unexpected(AppError::ablage(std::move(text)));
}

// Counts both texts, because a saved session keeps its original document beside the result: a 60
// MiB document with a 61 MiB result weighs 121 MiB against the total limit.
std::uint64_t groesse(const Bearbeitung& b) {
    return b.inhalt.size() + (b.ergebnis ? b.ergebnis->size() : 0);
}

// Every key is compared in full, in a time that does not tell how close a
// guess came; there are at most 64 sessions.
Karte::iterator finden(Karte& karte, std::string_view schluessel) {
    // There is no break after a match: leaving early would make the time depend on where the key
    // sits in the map.
    auto treffer = karte.end();
    for (auto it = karte.begin(); it != karte.end(); ++it) {
        if (platform::gleich_konstant(it->first, schluessel)) treffer = it;
    }
    return treffer;
}

// Runs `f` on the session under the sessions lock; the lock and an unknown
// key give their texts.
template <class F>
auto mit_sitzung(Bearbeitungsablage& ablage, std::string_view schluessel, F&& f)
    -> decltype(f(std::declval<Karte&>(), std::declval<Karte::iterator>())) {
    {
        auto karte = ablage.sitzungen.sperren();
        if (!karte) return ablagefehler(std::string(kUnlesbar));
        auto it = finden(**karte, schluessel);
        // The iterator and the session behind it are protected only until this block ends, so f
        // must return copies or moved-out values, not references into the map.
        if (it != (*karte)->end()) return f(**karte, it);
    }
    // The recent ends are taken alone, after the sessions lock is released.
    return std::unexpected(
        editor_sitzung_fehler(schluessel, editor_sitzung_ende_suchen(ablage, schluessel)));
}

// The size reported is that of one text, the result once there is one and the document before
// that, unlike groesse, which adds both.
BearbeitungStand stand_aus(const std::string& schluessel, const Bearbeitung& b) {
    return BearbeitungStand{schluessel,
                            b.name,
                            b.art,
                            b.ergebnis.has_value(),
                            b.ergebnis ? b.ergebnis->size() : b.inhalt.size(),
                            b.nachricht,
                            b.konto};
}

}  // namespace

// Only the part after the last dot counts, so "a.b.pdf" gives "pdf". A name without a dot, with
// its only dot in front (".docx") or ending in one gives nullopt.
std::optional<std::string> dateiendung(std::string_view name) {
    name = core::utf8::trimmen(name);
    const auto punkt = name.rfind('.');
    if (punkt == std::string_view::npos || punkt == 0) return std::nullopt;
    const auto endung = name.substr(punkt + 1);
    if (endung.empty() || endung.size() > 8) return std::nullopt;
    // Compares bytes against plain ASCII ranges, so the result does not depend on the locale, and
    // the bytes of a UTF-8 letter such as "ö" fail.
    const bool alnum = std::ranges::all_of(endung, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!alnum) return std::nullopt;
    return platform::klein_ascii(endung);
}

std::string_view dokument_mime_typ(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kArten[] = {
        {"pdf", "application/pdf"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"odp", "application/vnd.oasis.opendocument.presentation"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    if (const auto endung = dateiendung(name)) {
        for (const auto& [e, art] : kArten) {
            if (e == *endung) return art;
        }
    }
    return "application/octet-stream";
}

// The entries of endungen must be lower case without a dot, because the extension is lowered
// before this exact comparison and the list is not.
bool dateiendung_unterstuetzt(std::span<const std::string> endungen, std::string_view name) {
    const auto endung = dateiendung(name);
    return endung && std::ranges::find(endungen, *endung) != endungen.end();
}

AppResult<std::string> bearbeitung_anlegen(Bearbeitungsablage& ablage, std::string name,
                                           std::string art, std::string inhalt,
                                           std::optional<std::string> nachricht,
                                           std::optional<std::string> konto,
                                           std::uint64_t angelegt_ms) {
    if (inhalt.empty())
        return ablagefehler(fmt::format("„{}“ ist leer — da gibt es nichts zu bearbeiten.", name));
    // Checked before anything is dropped, so a refused document costs no other session its place.
    // It also ensures that a new document alone fits the total limit.
    if (inhalt.size() > kBearbeitungHoechstBytes) {
        // The division rounds down, so one byte over the limit is still shown as 60 MB. The {:18}
        // pads the empty last argument to 18 spaces.
        return ablagefehler(fmt::format(
            "„{}“ ist {} MB gross — der eingebaute Editor nimmt bis 60 MB.{:18}Öffne die Datei im "
            "Standardprogramm.",
            name, inhalt.size() / kMiB, ""));
    }
    // Drawn before the lock: the system's random source may be slow.
    auto schluessel = platform::zufallsschluessel_erzeugen();
    if (!schluessel) return ablagefehler(schluessel.error().text());

    std::vector<Bearbeitung> weg;  // freed after the lock is released
    auto karte = ablage.sitzungen.sperren();
    if (!karte) return ablagefehler(std::string(kUnlesbar));
    Karte& k = **karte;
    std::vector<std::pair<std::string, Sitzungsende>> notiert;
    for (auto it = k.begin(); it != k.end();) {
        // The first test guards the unsigned subtraction: with a session from 1000 and a new one
        // at 900, the difference would wrap to a huge number and the session would count as
        // expired. At exactly 12 hours it goes.
        if (angelegt_ms >= it->second.angelegt_ms &&
            angelegt_ms - it->second.angelegt_ms >= kBearbeitungHoechstalterMs) {
            notiert.emplace_back(it->first, Sitzungsende::abgelaufen);
            weg.push_back(std::move(it->second));
            it = k.erase(it);
        } else {
            ++it;
        }
    }
    std::uint64_t summe = 0;
    for (const auto& [_, b] : k) summe += groesse(b);
    // Drops the oldest until the newcomer fits both limits; with 64 sessions one has to go even if
    // they are tiny. The empty() test keeps min_element from yielding end(), which must not be
    // dereferenced.
    while (!k.empty() && (inhalt.size() + summe > kBearbeitungenHoechstBytes ||
                          k.size() >= kBearbeitungenHoechstens)) {
        auto aeltester = std::ranges::min_element(
            k, {}, [](const auto& eintrag) { return eintrag.second.angelegt_ms; });
        // Has to come before the move below, which would leave texts whose sizes no longer match
        // what was added to summe.
        summe -= groesse(aeltester->second);
        notiert.emplace_back(aeltester->first, Sitzungsende::verdraengt);
        weg.push_back(std::move(aeltester->second));
        k.erase(aeltester);
    }
    if (!notiert.empty()) {
        // Taken while the sessions lock is still held, so a lookup that misses a dropped session
        // finds its reason already noted. If this list cannot be locked, the reasons are lost but
        // the new session is still created.
        if (auto enden = ablage.enden.sperren()) {
            for (auto& n : notiert) (*enden)->push_back(std::move(n));
            while ((*enden)->size() > kSitzungsendenHoechstens) (*enden)->pop_front();
        }
    }
    k.insert_or_assign(*schluessel, Bearbeitung{std::move(name), std::move(art), std::move(inhalt),
                                                std::move(nachricht), std::move(konto),
                                                std::nullopt, angelegt_ms});
    // The map got its own copy of the key, so this one can be moved out to the caller.
    return std::move(*schluessel);
}

AppResult<BearbeitungStand> bearbeitung_holen(Bearbeitungsablage& ablage,
                                              std::string_view schluessel) {
    return mit_sitzung(ablage, schluessel,
                       [](Karte&, Karte::iterator it) -> AppResult<BearbeitungStand> {
                           return stand_aus(it->first, it->second);
                       });
}

AppResult<Arbeitskopie> bearbeitung_dokument(Bearbeitungsablage& ablage,
                                             std::string_view schluessel) {
    return mit_sitzung(ablage, schluessel,
                       [](Karte&, Karte::iterator it) -> AppResult<Arbeitskopie> {
                           return Arbeitskopie{it->second.name, it->second.art, it->second.inhalt};
                       });
}

AppResult<void> bearbeitung_ergebnis_setzen(Bearbeitungsablage& ablage, std::string_view schluessel,
                                            std::string bytes) {
    std::optional<std::string> alt;  // freed after the lock is released
    return mit_sitzung(ablage, schluessel, [&](Karte&, Karte::iterator it) -> AppResult<void> {
        // Tested inside the lambda because the message needs the session's name. An earlier result
        // stays in place when an empty one is refused.
        if (bytes.empty()) {
            return ablagefehler(fmt::format(
                "Der Editor hat für „{}“ eine leere Datei abgeliefert — das wird nicht angehängt.",
                it->second.name));
        }
        // A further save replaces the previous result, while inhalt stays untouched. No limit is
        // checked here; the new size counts when the next session is created.
        alt = std::exchange(it->second.ergebnis, std::move(bytes));
        return {};
    });
}

AppResult<Bearbeitung> bearbeitung_entnehmen(Bearbeitungsablage& ablage,
                                             std::string_view schluessel) {
    return mit_sitzung(
        ablage, schluessel, [](Karte& k, Karte::iterator it) -> AppResult<Bearbeitung> {
            // Must be tested before the move, so that an unsaved session stays whole and the user
            // can still save and try again.
            if (!it->second.ergebnis) {
                return ablagefehler(fmt::format(
                    "„{}“ wurde im Editor noch nicht gespeichert — erst speichern, dann anhängen.",
                    it->second.name));
            }
            // Moved out before the erase, which destroys the entry. With the session gone, a
            // second call with the same key gets the missing-session error, so one save cannot be
            // taken twice.
            Bearbeitung b = std::move(it->second);
            k.erase(it);
            return b;
        });
}

AppResult<std::pair<std::string, std::string>> bearbeitung_ergebnis_kopieren(
    Bearbeitungsablage& ablage, std::string_view schluessel) {
    return mit_sitzung(
        ablage, schluessel,
        [](Karte&, Karte::iterator it) -> AppResult<std::pair<std::string, std::string>> {
            if (!it->second.ergebnis) {
                return ablagefehler(fmt::format(
                    "„{}“ wurde im Editor noch nicht gespeichert — erst dort speichern, dann "
                    "ablegen.",
                    it->second.name));
            }
            // Copies both strings under the lock; the session can still be saved again or taken
            // out afterwards.
            return std::pair{it->second.name, *it->second.ergebnis};
        });
}

// The session keeps its angelegt_ms and so its old place in the order of age. Neither count nor
// size is checked here; the next bearbeitung_anlegen counts it in again.
void bearbeitung_zuruecklegen(Bearbeitungsablage& ablage, std::string schluessel, Bearbeitung b) {
    if (auto karte = ablage.sitzungen.sperren())
        (*karte)->insert_or_assign(std::move(schluessel), std::move(b));
}

void bearbeitung_entfernen(Bearbeitungsablage& ablage, std::string_view schluessel) {
    std::optional<Bearbeitung> weg;  // freed after the lock is released
    auto karte = ablage.sitzungen.sperren();
    if (!karte) return;
    auto it = finden(**karte, schluessel);
    // An unknown key is no error, so removing a session twice does nothing the second time.
    if (it == (*karte)->end()) return;
    weg = std::move(it->second);
    (*karte)->erase(it);
}

std::optional<Sitzungsende> editor_sitzung_ende_suchen(Bearbeitungsablage& ablage,
                                                       std::string_view schluessel) {
    auto enden = ablage.enden.sperren();
    if (!enden) return std::nullopt;
    // Searches from the newest end backwards. Nullopt stands both for a key that is not listed and
    // for a list that cannot be locked.
    for (auto it = (*enden)->rbegin(); it != (*enden)->rend(); ++it) {
        if (platform::gleich_konstant(it->first, schluessel)) return it->second;
    }
    return std::nullopt;
}

AppError editor_sitzung_fehler(std::string_view schluessel, std::optional<Sitzungsende> ende) {
    // Stands when ende is empty, since an empty optional equals neither value below. That covers
    // sessions taken out or removed, keys never issued and reasons already pushed out of the list.
    std::string_view grund = "Vielleicht wurde sie schon angehängt oder verworfen.";
    if (ende == Sitzungsende::abgelaufen) {
        grund =
            "Es stand länger als 12 Stunden offen, und so lange wird eine Bearbeitung nicht "
            "aufgehoben.";
    } else if (ende == Sitzungsende::verdraengt) {
        grund =
            "Es waren zu viele Editor-Fenster gleichzeitig offen — zusammen mehr als 400 MB, und "
            "dann weicht das älteste. Mit weniger offenen Fenstern passiert das nicht.";
    }
    return AppError::ablage(fmt::format(
        "Zu diesem Editor-Fenster liegt keine Sitzung mehr vor ({}). {} Schliesse das Fenster und "
        "öffne die Datei neu.",
        schluessel, grund));
}

}  // namespace kelvo::app
