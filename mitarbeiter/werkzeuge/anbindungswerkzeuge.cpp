/*
 * Connects the co-worker's tool handling to the user's configured connections. One group of
 * functions works on a configuration the caller has already loaded; the other takes the data
 * folder and loads the stored configuration on each call. Lookup and argument preparation are left
 * to the `app` layer, and plain string errors from there are turned into this module's `Ergebnis`.
 * The read-only question has a single rule, which the folder variant reaches by building the
 * predicate and calling it once.
 */
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"

#include <algorithm>
#include <memory>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/katalog.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "app/anbindungen/werkzeugaufruf.hpp"
#include "core/utf8.hpp"

namespace kelvo::mitarbeiter {

std::vector<Werkzeugdefinition> anbindungsdefinitionen(const app::Konfiguration& k) {
    std::vector<Werkzeugdefinition> aus;
    // The collected entries are temporaries owned by this loop, so each schema can be moved out
    // rather than copied.
    for (auto& d : app::anbindungen_werkzeugdefinitionen_sammeln(k))
        aus.push_back({d["name"].get<std::string>(), d["beschreibung"].get<std::string>(),
                       std::move(d["schema"])});
    return aus;
}

std::vector<std::string> anbindungsbeschreibungen_von_aussen(const app::Konfiguration& k) {
    std::vector<std::string> aus;
    for (const auto& v : k.verbindungen) {
        if (!v.aktiv || v.protokoll != app::Protokoll::mcp) continue;
        // `none_of` is true for an empty range, so a connection without tools is skipped just like
        // one whose tools are all switched off.
        if (std::ranges::none_of(v.werkzeuge, [](const app::Werkzeug& w) { return w.aktiv; }))
            continue;
        aus.push_back("Werkzeugbeschreibung der Anbindung „" +
                      std::string(core::utf8::zeichen_anfang(v.name, 200)) + "“");
    }
    return aus;
}

Anbindungslesend anbindung_lesend_pruefer(app::Konfiguration k) {
    // The predicate can be copied freely: copies share this one immutable configuration through
    // the pointer. Later changes to the settings do not reach it, so it fits one pass of work and
    // has to be rebuilt afterwards.
    auto konfiguration = std::make_shared<const app::Konfiguration>(std::move(k));
    return [konfiguration](std::string_view name) {
        const auto t = app::anbindung_werkzeug_finden(*konfiguration, name);
        return t && t->werkzeug->wirkung == app::Wirkung::lesen;
    };
}

Ergebnis<nlohmann::json> anbindung_argumente_pruefen(const std::filesystem::path& datenordner,
                                                     std::string_view name,
                                                     const nlohmann::json& argumente) {
    auto konfiguration = app::anbindungen_laden(datenordner);
    if (!konfiguration) return kontext::ohne_art(konfiguration.error());
    auto treffer = app::anbindung_werkzeug_finden(*konfiguration, name);
    if (!treffer) return kontext::ohne_art(treffer.error());
    // Preparation changes its argument in place, so it runs on a copy. The caller's JSON stays as
    // it was, and the returned object can hold more than was passed in, such as the
    // `kStandschluessel` entry.
    nlohmann::json vorbereitet = argumente;
    if (auto r = app::anbindung_argumente_vorbereiten(*treffer->verbindung, *treffer->werkzeug,
                                                      vorbereitet);
        !r)
        return kontext::ohne_art(r.error());
    return vorbereitet;
}

bool anbindung_werkzeug_ist_lesend(const std::filesystem::path& datenordner,
                                   std::string_view name) {
    auto konfiguration = app::anbindungen_laden(datenordner);
    // The load error is dropped on purpose of the bool result: a failure to read can only lead to
    // the stricter answer.
    if (!konfiguration) return false;
    return anbindung_lesend_pruefer(std::move(*konfiguration))(name);
}

namespace {

// Bridges the `app` layer's string errors to `Ergebnis`. Value and error are both moved out, which
// is why the parameter is taken by value.
template <class T>
Ergebnis<T> als_ergebnis(std::expected<T, std::string> r) {
    if (!r) return kontext::ohne_art(std::move(r.error()));
    return std::move(*r);
}

}  // namespace

// Sets three delegates and leaves the others in `d` alone. The lambdas capture nothing; folder,
// runtime and context arrive with each call, so setting them once is enough.
void anbindungsdelegaten_setzen(Werkzeugdelegaten& d) {
    d.anbindung = [](Verteilerkontext& k, std::string_view name, const nlohmann::json& a) {
        return als_ergebnis(app::anbindung_werkzeug_ausfuehren(
            k.betrieb, app::Aufrufer{.laufzeit = k.laufzeit}, name, a));
    };
    d.anbindungen_liste = [](Verteilerkontext& k, std::string_view, const nlohmann::json&) {
        return als_ergebnis(app::anbindungen_liste(k.betrieb.datenordner));
    };
    d.anbindungen_definitionen = [](const std::filesystem::path& datenordner) {
        return als_ergebnis(app::anbindungen_werkzeugdefinitionen_laden(datenordner));
    };
}

nlohmann::json anbindungen_uebersicht(const std::vector<app::Verbindung>& liste) {
    // Starting from an explicit array makes an empty list come out as `[]`; a default-constructed
    // value would be null.
    auto uebersicht = nlohmann::json::array();
    for (const auto& v : liste)
        uebersicht.push_back({{"aktiv", v.aktiv},
                              {"art", app::anbindung_art_text(v.art)},
                              {"kennung", v.kennung},
                              {"name", v.name}});
    return uebersicht;
}

}  // namespace kelvo::mitarbeiter
