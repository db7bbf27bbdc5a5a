/*
 * Strips reserved keys from a planned call and books a refused preparation in the job's content,
 * both in place on what the caller passes in. The step cleaner parses the argument text, hands the
 * object to the key remover and writes text back only if that reports a removal. The refusal path
 * keeps its count inside the content itself, so it lasts as long as that JSON does.
 */
#include "mitarbeiter/vorschau/vorbereitung.hpp"

#include <limits>
#include <string>
#include <vector>

namespace kelvo::mitarbeiter {

using nlohmann::json;

bool kelvo_schluessel_entfernen(json& argumente) {
    if (!argumente.is_object()) return false;
    // Keys are collected first because erasing an object entry while iterating over it would
    // invalidate the iterator in use.
    std::vector<std::string> weg;
    for (const auto& [schluessel, wert] : argumente.items())
        if (schluessel.starts_with("_kelvo")) weg.push_back(schluessel);
    for (const auto& s : weg) argumente.erase(s);
    return !weg.empty();
}

void modellschritt_bereinigen(Entscheidung& schritt) {
    if (schritt.werkzeug.empty()) return;
    auto argumente = json_lesen(schritt.argumente);
    // Returning here when nothing was removed keeps the text byte for byte, spacing and key order
    // included.
    if (!argumente || !kelvo_schluessel_entfernen(*argumente)) return;
    schritt.argumente = json_kompakt(*argumente);
}

Ergebnis<void> vorbereitung_abgewiesen_vermerken(json& inhalt, std::string_view werkzeug,
                                                 const json& argumente, std::string_view text) {
    if (!inhalt.is_object()) return kontext::ohne_art(std::string("Auftragsinhalt fehlt."));
    const auto bisher = json_ganzzahl(inhalt, "operationPreparationErrors");
    // A missing, fractional or negative count restarts at 1 and a stored 2 becomes 3. The largest
    // int64 stays where it is, since adding 1 to it would be signed overflow.
    const std::int64_t anzahl =
        bisher && *bisher >= 0 ? *bisher + (*bisher < std::numeric_limits<std::int64_t>::max()) : 1;
    inhalt["operationPreparationErrors"] = anzahl;
    inhalt.erase("ausstehend");
    // The count and `ausstehend` are already changed at this point and stay so even when the
    // dialog turns out to be missing.
    auto it = inhalt.find("dialog");
    if (it == inhalt.end() || !it->is_array())
        return kontext::ohne_art(std::string("Arbeitsdialog fehlt."));
    it->push_back({{"werkzeug", werkzeug}, {"argumente", argumente}});
    it->push_back({{"ergebnis",
                    {{"ausgefuehrt", false},
                     {"fehler", text},
                     {"hint", kVorbereitungHinweis},
                     {"recoverable", true}}}});
    if (anzahl < 3) return {};
    return kontext::ohne_art(
        "Die Aktion konnte nach drei Korrekturversuchen nicht vorbereitet "
        "werden: " +
        std::string(text) + " Es wurde nichts ausgeführt.");
}

}  // namespace kelvo::mitarbeiter
