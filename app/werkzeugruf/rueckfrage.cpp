#include "app/werkzeugruf/rueckfrage.hpp"

#include "core/json_felder.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace kelvo::app::werkzeugruf {

std::string argument_wortlaut(const nlohmann::json& argumente, std::string_view schluessel) {
    return core::json::text_oder_leer(argumente, schluessel);
}

std::string postfach_zusatz(const nlohmann::json& argumente) {
    const auto konto = argument_wortlaut(argumente, "konto");
    return konto.empty() ? std::string() : " aus dem Postfach " + konto;
}

std::string argument_text_oder_liste(const nlohmann::json& argumente, std::string_view schluessel) {
    if (!argumente.is_object()) return {};
    auto w = argumente.find(schluessel);
    if (w == argumente.end()) return {};
    if (w->is_string()) return w->get<std::string>();
    if (!w->is_array()) return {};
    std::string aus;
    for (const auto& e : *w) {
        if (!e.is_string()) continue;
        if (!aus.empty()) aus += ", ";
        aus += e.get<std::string>();
    }
    return aus;
}

std::string titel_argument(const nlohmann::json& argumente) {
    return argument_wortlaut(argumente, "titel");
}

std::string kalenderkennung_text(const nlohmann::json& argumente) {
    return argument_wortlaut(argumente, "calendarId");
}

std::string werkzeug_rueckfrage_text(std::string_view name, const nlohmann::json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte && karte->rueckfrage) return karte->rueckfrage(argumente);
    return fmt::format("„{}“ ausführen.", name);
}

std::expected<const KernWerkzeug*, Rechtfehler> werkzeug_recht_pruefen(
    std::string_view name, std::span<const Werkzeugrecht> rechte) {
    const auto* zeile = kern_werkzeugdefinition_finden(name);
    if (!zeile) return std::unexpected(Rechtfehler{std::string(name), std::nullopt});
    if (std::find(rechte.begin(), rechte.end(), zeile->recht) == rechte.end())
        return std::unexpected(Rechtfehler{std::string(name), zeile->recht});
    return zeile;
}

std::string werkzeug_recht_fehler_text(const Rechtfehler& f) {
    if (!f.recht)
        return fmt::format("Das Werkzeug „{}\" gibt es in dieser Fassung von Fenra Kelvo nicht.",
                           f.name);
    return fmt::format(
        "„{}\" braucht das Recht „{}\", und dieses Plugin hat es nicht verlangt. Es steht im "
        "Manifest, und du müsstest ihm beim Einspielen zustimmen.",
        f.name, recht_name(*f.recht));
}

}  // namespace kelvo::app::werkzeugruf
