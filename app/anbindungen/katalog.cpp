/*
 * Turns a loaded configuration into the tool catalogue and status reports a model reads, and finds
 * the tool behind a name that comes back. Catalogue, status and lookup build names with the same
 * `qualifizierter_werkzeugname`, which is what lets a listed name be found again. The call and the
 * reference state load the configuration from the data folder themselves and hold it while they
 * use the pointers found in it. Failures travel as texts in `std::expected`.
 */
#include "app/anbindungen/katalog.hpp"

#include <algorithm>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/aufruf.hpp"
#include "app/anbindungen/namen.hpp"
#include "app/anbindungen/schluessel.hpp"
#include "app/anbindungen/vorbereitung.hpp"

namespace kelvo::app {

namespace {

using nlohmann::json;

// Sent along with the status entries, because a status such as "configured" comes from stored
// switches and does not show that the system answers.
constexpr std::string_view kStandHinweis =
    "Gespeicherter Einrichtungsstand, keine Erreichbarkeitsprobe. Eingerichtet ist nicht gleich "
    "nutzbar: Verbindung und gewünschte Werkzeuge müssen aktiviert sein. Deaktivierte Werkzeuge "
    "sind kein fehlendes System. Details über anbindungen.liste; Änderungen unter Einstellungen "
    "→ Anbindungen.";

// The kind is tested before the effect, so a tool of an internet connection gets the search hint
// whatever its `wirkung` is. The texts end without a full stop because the caller adds ". " after
// them.
std::string_view hinweis_fuer(const Verbindung& v, const Werkzeug& w) {
    if (v.art == Art::internet)
        return "Internetsuche: zuerst interne Quellen prüfen. Nur bei fehlenden ausreichenden "
               "Belegen aufrufen; Kelvo fragt vor der Anfrage im Chat nach. Keine vertraulichen "
               "Inhalte als Suchfrage weitergeben";
    if (w.wirkung == Wirkung::lesen) return "Liest Daten aus dem eingerichteten System";
    return "Ändert das externe System; konkrete Freigabe erforderlich";
}

}  // namespace

// The enum's numeric value is the index into its JSON names, so both must keep the same order.
std::string_view anbindung_art_text(Art art) {
    return json_names(art)[static_cast<std::size_t>(art)];
}

// Looks at the tools' switches but not at `v.aktiv`; skipping a switched-off connection is left to
// the collecting function below.
std::vector<json> anbindung_werkzeugdefinitionen(const Verbindung& v) {
    std::vector<json> aus;
    for (const auto& w : v.werkzeuge) {
        if (!w.aktiv) continue;
        // For a reading tool of "CRM" this gives "CRM · Liest Daten aus dem eingerichteten System.
        // " followed by the tool's own description.
        aus.push_back(json{{"beschreibung", v.name + " · " + std::string(hinweis_fuer(v, w)) +
                                                ". " + w.beschreibung},
                           {"name", qualifizierter_werkzeugname(v.kennung, w.kennung)},
                           {"schema", w.schema}});
    }
    return aus;
}

std::vector<json> anbindungen_werkzeugdefinitionen_sammeln(const Konfiguration& k) {
    std::vector<json> aus;
    for (const auto& v : k.verbindungen) {
        if (!v.aktiv) continue;
        auto d = anbindung_werkzeugdefinitionen(v);
        // `d` is a local list that is not used again, so its entries, schemas included, are moved
        // and not copied.
        aus.insert(aus.end(), std::make_move_iterator(d.begin()), std::make_move_iterator(d.end()));
    }
    return aus;
}

// The result points into `k`, so `k` must outlive it and its vectors must not change meanwhile.
// Names are compared exactly, without trimming or case folding. The first match in configuration
// order wins, which means a former name on an earlier tool is found before the current name of a
// later one.
std::expected<Anbindungstreffer, std::string> anbindung_werkzeug_finden(const Konfiguration& k,
                                                                        std::string_view name) {
    for (const auto& v : k.verbindungen) {
        if (!v.aktiv) continue;
        for (const auto& w : v.werkzeuge) {
            if (!w.aktiv) continue;
            if (qualifizierter_werkzeugname(v.kennung, w.kennung) == name)
                return Anbindungstreffer{&v, &w};
            for (const auto& alt : w.legacyNames)
                if (qualifizierter_werkzeugname(v.kennung, alt) == name)
                    return Anbindungstreffer{&v, &w};
        }
    }
    // An unknown name, a switched-off connection and a switched-off tool all end here with the
    // same text, so callers cannot tell them apart.
    return std::unexpected(std::string(kNichtEingerichtet));
}

std::expected<json, std::string> anbindung_aufruf_ausfuehren(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner, std::string_view name,
    const json& argumente, const Transportgrenzen& grenzen) {
    // `k` stays in scope until the call returns because `treffer` points into it.
    auto k = anbindungen_laden(datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    auto treffer = anbindung_werkzeug_finden(*k, name);
    if (!treffer) return std::unexpected(std::move(treffer.error()));
    // Stays empty when the connection names no key header; the keychain is then not read at all.
    // The lookup comes first, so an unknown tool name is refused without reading a key.
    std::optional<std::string> schluessel;
    if (!treffer->verbindung->schluesselHeader.empty()) {
        auto s = anbindungsschluessel_lesen(bund, datenordner, treffer->verbindung->kennung);
        if (!s) return std::unexpected(std::move(s.error()));
        schluessel = std::move(*s);
    }
    return anbindung_werkzeug_rufen(*treffer->verbindung, *treffer->werkzeug, argumente, schluessel,
                                    grenzen);
}

std::expected<Fachreferenz, std::string> fachreferenz_aus_text(std::string_view text) {
    auto r = core::json::from_json<Fachreferenz>(text);
    if (!r) return std::unexpected(r.error().text());
    // `*r` is an lvalue of a different `expected` type, so without the explicit move the whole
    // reference would be copied.
    return std::move(*r);
}

json fachreferenz_als_json(const Fachreferenz& referenz) { return core::json::to_value(referenz); }

std::expected<std::string, std::string> referenz_anbindungsstand(
    const std::filesystem::path& datenordner, const Fachreferenz& referenz) {
    auto k = anbindungen_laden(datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    // The reference goes through the same lookup as a call, so a former tool name still works and
    // a switched-off tool is refused.
    auto treffer = anbindung_werkzeug_finden(
        *k, qualifizierter_werkzeugname(referenz.anbindung, referenz.werkzeug));
    if (!treffer) return std::unexpected(std::move(treffer.error()));
    // An internet connection is refused even if its tool is marked as reading; otherwise the
    // effect decides.
    if (treffer->verbindung->art == Art::internet ||
        treffer->werkzeug->wirkung == Wirkung::schreiben)
        return std::unexpected(
            std::string("Quellenprüfung darf keine schreibende Funktion verwenden."));
    return anbindung_stand_berechnen(*treffer->verbindung);
}

std::vector<std::string> anbindung_aktive_werkzeugnamen(const Verbindung& v) {
    std::vector<std::string> namen;
    // Tools that are switched on stay unlisted while their connection is off, although
    // `enabledToolCount` still counts them.
    if (!v.aktiv) return namen;
    for (const auto& w : v.werkzeuge)
        if (w.aktiv) namen.push_back(qualifizierter_werkzeugname(v.kennung, w.kennung));
    return namen;
}

json anbindung_werkzeugstatus(const Verbindung& v, const Werkzeug& w) {
    // `aktiv` is the tool's own switch, `available` needs the connection's switch too: a tool that
    // is on in a connection that is off reports true and false.
    return json{{"aktiv", w.aktiv},
                {"available", v.aktiv && w.aktiv},
                {"name", qualifizierter_werkzeugname(v.kennung, w.kennung)},
                {"remoteName", w.remoteName},
                {"wirkung", w.wirkung == Wirkung::schreiben ? "schreiben" : "lesen"}};
}

json anbindung_stand_eintrag(const Verbindung& v) {
    const auto an = static_cast<std::size_t>(std::count_if(
        v.werkzeuge.begin(), v.werkzeuge.end(), [](const Werkzeug& w) { return w.aktiv; }));
    // The order decides when several cases hold: a switched-off connection without tools is
    // "disabled", not "no_tools". With three tools, two of them on, in a switched-off connection,
    // the entry says `toolCount` 3, `enabledToolCount` 2, `availableToolCount` 0.
    const char* status = !v.aktiv              ? "disabled"
                         : v.werkzeuge.empty() ? "no_tools"
                         : an == 0             ? "tools_disabled"
                                               : "configured";
    return json{{"aktiv", v.aktiv},
                {"art", anbindung_art_text(v.art)},
                {"availableToolCount", v.aktiv ? an : 0},
                {"enabledToolCount", an},
                {"kennung", v.kennung},
                {"name", v.name},
                {"status", status},
                {"toolCount", v.werkzeuge.size()},
                {"werkzeuge", anbindung_aktive_werkzeugnamen(v)}};
}

json anbindungen_stand_kontext(const Konfiguration& k) {
    // Starts as an array so that a configuration without connections yields [] and not null.
    auto verbindungen = json::array();
    for (const auto& v : k.verbindungen) verbindungen.push_back(anbindung_stand_eintrag(v));
    return json{{"hinweis", kStandHinweis}, {"verbindungen", std::move(verbindungen)}};
}

json anbindungen_stand_mit_werkzeugen(const Konfiguration& k) {
    auto stand = anbindungen_stand_kontext(k);
    // Entries are matched by position, which relies on `anbindungen_stand_kontext` writing one
    // entry per connection, in the same order and skipping none.
    for (std::size_t i = 0; i < k.verbindungen.size(); ++i) {
        auto werkzeuge = json::array();
        for (const auto& w : k.verbindungen[i].werkzeuge)
            werkzeuge.push_back(anbindung_werkzeugstatus(k.verbindungen[i], w));
        stand["verbindungen"][i]["toolStatus"] = std::move(werkzeuge);
    }
    return stand;
}

}  // namespace kelvo::app
