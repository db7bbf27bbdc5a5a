/*
 * Ends the editor work that belongs to a set of session keys and conversation ids. Windows are
 * matched by the key in their address and destroyed first, then the working copies go, then the
 * office entries and last the desktop requests. The small helpers compare loosely typed JSON
 * fields with the typed lists, so that a missing or wrongly typed field counts as no match.
 */
#include "shell/mitarbeiter/editorarbeit.hpp"

#include <algorithm>
#include <limits>

#include "auth/formular.hpp"

namespace kelvo::shell {

namespace {

bool enthaelt(const std::vector<std::string>& liste, const nlohmann::json* wert) {
    return wert && wert->is_string() &&
           std::ranges::find(liste, wert->get_ref<const std::string&>()) != liste.end();
}

// Only whole numbers match: neither the string "1" nor 1.5 equals id 1.
bool enthaelt(const std::vector<std::int64_t>& liste, const nlohmann::json* wert) {
    if (!wert || !wert->is_number_integer()) return false;
    // A value above the signed maximum would turn negative when read as int64;
    // 18446744073709551615 would become -1 and could match a wrong id.
    if (wert->is_number_unsigned() &&
        wert->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    return std::ranges::find(liste, wert->get<std::int64_t>()) != liste.end();
}

// The pointer leads into the given object and is valid only while that entry exists.
const nlohmann::json* feld(const nlohmann::json& o, std::string_view name) {
    if (!o.is_object()) return nullptr;
    const auto f = o.find(name);
    return f == o.end() ? nullptr : &*f;
}

}  // namespace

std::optional<std::string> abfrageparameter(std::string_view adresse, std::string_view name) {
    const auto frage = adresse.find('?');
    if (frage == std::string_view::npos) return std::nullopt;
    auto abfrage = adresse.substr(frage + 1);
    // Without a "#" find gives npos and the query stays whole.
    abfrage = abfrage.substr(0, abfrage.find('#'));
    for (auto& [schluessel, wert] : auth::formular_dekodieren(abfrage))
        if (schluessel == name) return std::move(wert);
    return std::nullopt;
}

std::expected<void, std::string> editorarbeit_schliessen(
    platform::Fensterhost* host, app::Bearbeitungsablage& bearbeitungen, app::Bueroablage& buero,
    mitarbeiter::Oberflaechenauftraege& auftraege, const std::vector<std::string>& schluessel,
    const std::vector<std::int64_t>& gespraeche) {
    if (host)
        for (const auto& label : host->fenster()) {
            if (!label.starts_with(kEditorfensterPraefix)) continue;
            const auto adresse = host->fenster_adresse(label);
            // Gone meanwhile: nothing left to close.
            if (!adresse && !host->gibt_es(label)) continue;
            if (!adresse)
                return std::unexpected("Die Adresse des Fensters " + label + " ist nicht lesbar.");
            const auto wert = abfrageparameter(*adresse, "schluessel");
            // A window without a key, or with a foreign one, stays open.
            if (!wert || std::ranges::find(schluessel, *wert) == schluessel.end()) continue;
            if (auto r = host->zerstoeren(label); !r)
                return std::unexpected("Die Arbeitskopie konnte nicht geschlossen werden: " +
                                       r.error());
        }
    for (const auto& s : schluessel) app::bearbeitung_entfernen(bearbeitungen, s);
    // A poisoned registry is left as it is; the deletion goes on.
    if (auto z = buero.sperren()) {
        auto& anfragen = (*z)->anfragen;
        // The export shares its request's id and is erased first, while the iterator still points
        // to that id. Erasing the request invalidates it, so the loop continues with the iterator
        // erase returns.
        for (auto it = anfragen.begin(); it != anfragen.end();) {
            if (enthaelt(schluessel, feld(it->second, "session")) ||
                enthaelt(gespraeche, feld(it->second, "conversation"))) {
                (*z)->exporte.erase(it->first);
                it = anfragen.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if((*z)->sitzungen, [&](const auto& s) {
            return enthaelt(schluessel, feld(s.second, "session"));
        });
        std::erase_if((*z)->diagrammkopien, [&](const auto& k) {
            return enthaelt(schluessel, feld(k.second, "sourceSession")) ||
                   enthaelt(gespraeche, feld(k.second, "conversation"));
        });
    }
    // The office lock ended with the block above, so the two locks are not held together.
    auto liste = auftraege.liste.sperren();
    if (!liste) return std::unexpected(std::string(mitarbeiter::kAuftraegeNichtVerfuegbar));
    mitarbeiter::desktop_auftraege_vergessen(**liste, gespraeche);
    return {};
}

}  // namespace kelvo::shell
