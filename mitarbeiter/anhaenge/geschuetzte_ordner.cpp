/*
 * Decides whether a named folder may receive attachments. protected_path_kind first refuses by the
 * text alone (blank, network form, relative), then resolves the folder through the file system and
 * compares its components with name sequences that count at any depth and with a list of protected
 * roots. That list is built anew for each check from fixed system folders, the environment, the
 * running program and the data folder. The roots are resolved the same way as the folder, because
 * the comparison is byte for byte.
 */
#include "mitarbeiter/anhaenge/geschuetzte_ordner.hpp"

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace kelvo::mitarbeiter {

namespace fs = std::filesystem;

namespace {

// These phrases are inserted into the refusal "„path“ ist ….", so each needs its article and no
// closing full stop.
constexpr std::string_view kSystemordner = "ein Systemordner";
constexpr std::string_view kAutostart =
    "ein Autostart-Ordner — was dort liegt, startet bei der nächsten Anmeldung";
constexpr std::string_view kWindowsAutostart =
    "ein Autostart-Ordner — was dort liegt, startet Windows bei der nächsten Anmeldung";
constexpr std::string_view kOfficeStart =
    "ein Startordner von Office — was dort liegt, lädt Word oder Excel bei jedem Start mit";

struct Eintrag {
    Pfadteile teile;
    std::string_view beschreibung;
};

// Set, valid UTF-8 and not blank; the value itself, untrimmed.
std::optional<std::string> umgebung(const char* name) {
    const char* w = std::getenv(name);
    if (w == nullptr) return std::nullopt;
    std::string wert(w);
    if (core::utf8::reparieren(wert) != wert || core::utf8::trimmen(wert).empty())
        return std::nullopt;
    return wert;
}

// Compares whole components, so /a/autostart-alt does not begin with /a/autostart, while a folder
// does begin with itself. An empty root would match every path.
bool beginnt_mit(const Pfadteile& pfad, const Pfadteile& wurzel) {
    if (wurzel.size() > pfad.size()) return false;
    for (std::size_t i = 0; i < wurzel.size(); ++i) {
        if (pfad[i] != wurzel[i]) return false;
    }
    return true;
}

// A folder that does not exist or resolve leaves no entry. The description is kept as a view, so
// the text behind it must outlive the list.
void eintragen(std::vector<Eintrag>& liste, const std::string& pfad,
               std::string_view beschreibung) {
    if (auto teile = pfad_kanonisch_komponenten(pfad))
        liste.push_back({std::move(*teile), beschreibung});
}

std::vector<Eintrag> geschuetzte_eintraege(const fs::path& datenordner) {
    std::vector<Eintrag> liste;
    for (const char* system : {"/etc", "/boot", "/usr", "/bin", "/sbin", "/lib", "/lib64", "/opt"})
        eintragen(liste, system, kSystemordner);
    std::optional<std::string> konfiguration = umgebung("XDG_CONFIG_HOME");
    const auto heim = umgebung("HOME");
    if (!konfiguration && heim) konfiguration = *heim + "/.config";
    if (konfiguration) eintragen(liste, *konfiguration + "/autostart", kAutostart);
    // Normally this lies below /etc, whose earlier entry then supplies the description. The entry
    // matters when the folder is a link to a place outside /etc.
    eintragen(liste, "/etc/xdg/autostart", kAutostart);
    if (konfiguration) {
        eintragen(liste, *konfiguration + "/systemd/user", kAutostart);
        eintragen(liste, *konfiguration + "/environment.d", kAutostart);
    }

    // The program's and the data folder, unless the home folder lies at or below them:
    // protecting them would protect the whole home folder.
    std::optional<Pfadteile> heimteile;
    if (heim) heimteile = pfad_kanonisch_komponenten(*heim);
    auto eigener = [&](const std::string& pfad, std::string_view beschreibung) {
        auto teile = pfad_kanonisch_komponenten(pfad);
        if (!teile) return;
        // With home /d/heim and data folder /d, {"/", "d"} begins {"/", "d", "heim"} and no entry
        // is made. Without a resolvable HOME this exception does not apply.
        if (heimteile && beginnt_mit(*heimteile, *teile)) return;
        liste.push_back({std::move(*teile), beschreibung});
    };
    std::error_code e;
    const auto programm = fs::read_symlink("/proc/self/exe", e);
    if (!e) eigener(programm.parent_path().string(), "der Programmordner von Fenra Kelvo");
    if (!datenordner.empty()) eigener(datenordner.string(), "der Datenordner von Fenra Kelvo");
    return liste;
}

// The three sequences that protect wherever they stand (folders of Windows disks mounted here).
std::optional<std::string_view> geschuetzte_folge(const Pfadteile& teile) {
    struct Folge {
        std::array<std::string_view, 3> namen;
        std::string_view beschreibung;
    };
    static constexpr std::array<Folge, 3> folgen{{
        {{"start menu", "programs", "startup"}, kWindowsAutostart},
        {{"microsoft", "word", "startup"}, kOfficeStart},
        {{"microsoft", "excel", "xlstart"}, kOfficeStart},
    }};
    // Only these copies are lowercased, since Windows names ignore case; the components compared
    // with the roots keep theirs.
    std::vector<std::string> klein;
    klein.reserve(teile.size());
    for (const auto& t : teile) klein.push_back(core::klein(t));
    for (const auto& f : folgen) {
        // Written as i + 3 <= size because size - 3 would wrap around for paths with fewer than
        // three components.
        for (std::size_t i = 0; i + 3 <= klein.size(); ++i) {
            if (klein[i] == f.namen[0] && klein[i + 1] == f.namen[1] && klein[i + 2] == f.namen[2])
                return f.beschreibung;
        }
    }
    return std::nullopt;
}

}  // namespace

Pfadteile pfad_komponenten(std::string_view pfad) {
    Pfadteile teile;
    if (pfad.starts_with('/')) teile.emplace_back("/");
    std::size_t pos = 0;
    while (pos <= pfad.size()) {
        const auto ende = std::min(pfad.find('/', pos), pfad.size());
        const auto name = pfad.substr(pos, ende - pos);
        if (name == "..") {
            // The first entry stays, so "/../../x" becomes {"/", "x"} and ".." cannot climb above
            // the root.
            if (teile.size() >= 2) teile.pop_back();
        } else if (!name.empty() && name != ".") {
            teile.emplace_back(name);
        }
        pos = ende + 1;
    }
    return teile;
}

std::optional<Pfadteile> pfad_kanonisch_komponenten(std::string_view pfad) {
    if (!pfad.starts_with('/')) return std::nullopt;
    std::error_code e;
    const auto echt = fs::canonical(fs::path(std::string(pfad)), e);
    if (e) return std::nullopt;
    auto teile = pfad_komponenten(echt.string());
    // "/" alone has one component. As a protected root it would begin every absolute path and
    // block all folders.
    if (teile.size() < 2) return std::nullopt;
    return teile;
}

std::string pfad_anzeigen(std::string_view pfad) { return core::utf8::reparieren(pfad); }

Ergebnis<std::string> protected_path_kind(std::string_view ordner, const fs::path& datenordner) {
    const auto text = core::utf8::trimmen(ordner);
    if (text.empty()) return kontext::ohne_art("Zielordner fehlt.");
    auto trenner = [](char c) { return c == '/' || c == '\\'; };
    // Must come before the check for a leading "/", which "//server/frei" would pass as if it were
    // a local path.
    if (text.size() >= 2 && trenner(text[0]) && trenner(text[1]))
        return kontext::ohne_art(
            "Anhänge werden auf diesem Weg nur in lokalen Ordnern gespeichert. Bitte für "
            "Netzwerkablagen den Dateimanager verwenden.");
    if (!text.starts_with('/'))
        return kontext::ohne_art(fmt::format(
            "„{}“ ist kein vollständiger Pfad. Bitte den Zielordner ab „/“ angeben.", text));
    const fs::path pfad{std::string(text)};
    std::error_code e;
    // Follows links, and a failed query also counts as no folder, so a missing path gets this
    // answer too.
    if (!fs::is_directory(pfad, e))
        return kontext::ohne_art(fmt::format("„{}“ ist kein Ordner.", text));
    const auto echt = fs::canonical(pfad, e);
    if (e)
        return kontext::ohne_art(
            fmt::format("„{}“ liess sich nicht aufloesen: {}", text, e.message()));
    const auto anzeige = pfad_anzeigen(echt.string());
    // Split from the raw resolved path, not from the display text, whose replaced bytes could no
    // longer match a root.
    const auto teile = pfad_komponenten(echt.string());

    std::optional<std::string_view> beschreibung = geschuetzte_folge(teile);
    if (!beschreibung) {
        // The first matching entry gives the reason, so the order in which the list was filled
        // decides the wording when roots are nested.
        for (const auto& eintrag : geschuetzte_eintraege(datenordner)) {
            if (beginnt_mit(teile, eintrag.teile)) {
                beschreibung = eintrag.beschreibung;
                break;
            }
        }
    }
    if (beschreibung)
        return kontext::ohne_art(fmt::format(
            "„{}“ ist {}. Dorthin wird auf diesem Weg nichts gespeichert; bitte einen anderen "
            "Ordner wählen.",
            anzeige, *beschreibung));
    return anzeige;
}

}  // namespace kelvo::mitarbeiter
