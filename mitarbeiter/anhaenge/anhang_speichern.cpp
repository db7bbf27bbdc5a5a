#include "mitarbeiter/anhaenge/anhang_speichern.hpp"

#include "app/dateien/ablage.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<std::filesystem::path> mcp_anhang_speichern_ausfuehren(const Anhangspeicherung& a) {
    if (!a.zulassen) return kontext::ohne_art(std::string(kMcpFreigabeFort));
    if (auto z = a.zulassen(kartenname(Weg::AnhangSpeichern), true); !z)
        return std::unexpected(std::move(z.error()));
    if (!a.ordner_pruefen) return kontext::ohne_art(std::string(kZielordnerUngeprueft));
    auto ordner = a.ordner_pruefen(a.ordner_verlangt);
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    if (*ordner != a.ordner_bestaetigt) return kontext::ohne_art(std::string(kZielordnerGeaendert));
    return kontext::als_ergebnis(
        app::datei_in_ordner_ablegen(a.ordner_bestaetigt, a.dateiname, a.inhalt, false));
}

}  // namespace kelvo::mitarbeiter
