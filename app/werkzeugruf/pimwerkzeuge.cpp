// The calendar, contact, task and note reading tools over the local store; they know only what
// synchronisation has stored. Every one takes `konto` untrimmed.

#include <string>
#include <utility>

#include "app/pim/kontaktlisten.hpp"
#include "app/pim/pim_json.hpp"
#include "app/pim/pimlisten.hpp"
#include "app/pim/termine.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "core/json.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

json oder_null(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

template <class T>
json werte(const std::vector<T>& liste) {
    json out = json::array();
    for (const auto& e : liste) out.push_back(core::json::to_value(e));
    return out;
}

struct Fenster {
    std::int64_t von;
    std::int64_t bis;
};

Werkzeugergebnis<Fenster> fenster_lesen(const json& a, std::string_view ungueltig) {
    KELVO_VERSUCH(auto von, argument_ganzzahl(a, "vonMs"));
    KELVO_VERSUCH(auto bis, argument_ganzzahl(a, "bisMs"));
    if (von >= bis) return meldung(std::string(ungueltig));
    return Fenster{von, bis};
}

Werkzeugantwort kalender_termine(store::Store& store, const json& a,
                                 const std::optional<std::string>& konto) {
    KELVO_VERSUCH(auto f, fenster_lesen(a, "„bisMs\" liegt vor „vonMs\"."));
    KELVO_VERSUCH(auto termine, termine_zeitraum_laden(store, konto, f.von, f.bis));
    json zeilen = json::array();
    for (const auto& t : termine) {
        zeilen.push_back({{"beginnMs", t.beginnMs},
                          {"endeMs", t.endeMs},
                          {"ganztaegig", t.ganztaegig},
                          {"kennung", t.id},
                          {"ort", oder_null(t.ort)},
                          {"titel", t.titel}});
    }
    return json{{"termine", std::move(zeilen)}};
}

Werkzeugantwort kalender_konflikte(store::Store& store, const json& a,
                                   const std::optional<std::string>& konto) {
    KELVO_VERSUCH(auto f, fenster_lesen(a, "Das Zeitfenster ist ungültig."));
    const std::string ausser = argument_text(a, "ausser");
    KELVO_VERSUCH(auto termine, termine_zeitraum_laden(store, konto, f.von, f.bis));
    json konflikte = json::array();
    for (const auto& t : termine) {
        // Touching the window at either end is no conflict.
        if (t.id != ausser && t.beginnMs < f.bis && t.endeMs > f.von)
            konflikte.push_back(core::json::to_value(t));
    }
    return json{{"hinweis",
                 "Nur bekannte, synchronisierte Termine dieses Postfachs. Verfügbarkeit anderer "
                 "Personen oder nicht abgeglichener Kalender ist unbekannt."},
                {"konflikte", std::move(konflikte)}};
}

}  // namespace

Werkzeugantwort pim_lesend_ausfuehren(Betrieb&, const Aufrufer&, store::Store& store,
                                      std::string_view name, const json& a, std::int64_t) {
    const auto konto = konto_ungetrimmt(a);
    const std::optional<std::string_view> kv =
        konto ? std::optional<std::string_view>(*konto) : std::nullopt;
    if (name == "kalender.termine") return kalender_termine(store, a, konto);
    if (name == "kalender.konflikte") return kalender_konflikte(store, a, konto);
    if (name == "kontakte.liste") {
        const auto ordner = argument_zeichenkette(a, "ordner");
        const std::uint32_t grenze = argument_grenze(a, 50);
        KELVO_VERSUCH(auto kontakte, kontakte_auflisten(store, kv, ordner));
        if (kontakte.size() > grenze) kontakte.resize(grenze);
        return json{{"kontakte", werte(kontakte)}};
    }
    if (name == "kontakte.suchen") {
        KELVO_VERSUCH(auto frage, argument_pflichttext(a, "frage"));
        const std::uint32_t grenze = argument_grenze(a, 20);
        KELVO_VERSUCH(auto kontakte, kontakte_durchsuchen(store, kv, frage, std::nullopt, grenze));
        json zeilen = json::array();
        for (const auto& k : kontakte) {
            zeilen.push_back({{"adressen", k.adressen},
                              {"firma", oder_null(k.firma)},
                              {"kennung", k.id},
                              {"name", k.name},
                              {"telefone", k.telefone}});
        }
        return json{{"kontakte", std::move(zeilen)}};
    }
    if (name == "kontakte.ordner") {
        KELVO_VERSUCH(auto ordner, kontaktordner_auflisten(store, kv));
        json out = json::array();
        for (const auto& o : ordner) {
            out.push_back(
                core::json::to_value(KontaktordnerDto{o.id, o.account, o.name, o.standard}));
        }
        return json{{"ordner", std::move(out)}};
    }
    if (name == "aufgaben.liste") {
        auto offen = a.find("offen");
        const bool alle = offen != a.end() && offen->is_boolean() && !offen->get<bool>();
        KELVO_VERSUCH(auto aufgaben, alle ? aufgaben_auflisten(store, kv, 50)
                                          : offene_aufgaben_auflisten(store, kv, 50));
        json zeilen = json::array();
        for (const auto& t : aufgaben) {
            zeilen.push_back({{"erledigt", t.erledigt},
                              {"faelligMs", t.faelligMs ? json(*t.faelligMs) : json(nullptr)},
                              {"kennung", t.id},
                              {"titel", t.titel}});
        }
        return json{{"aufgaben", std::move(zeilen)}};
    }
    if (name == "aufgaben.ordner") {
        KELVO_VERSUCH(auto ordner, aufgabenordner_auflisten(store, kv));
        return json{{"ordner", werte(ordner)}};
    }
    if (name == "notizen.ordner") {
        KELVO_VERSUCH(auto ordner, notizordner_auflisten(store, kv));
        return json{{"ordner", werte(ordner)}};
    }
    if (name == "notizen.suchen") {
        const std::string frage = argument_text(a, "frage");
        const auto grenze = static_cast<std::int32_t>(argument_grenze(a, 20));
        KELVO_VERSUCH(auto notizen, frage.empty() ? notizen_auflisten(store, kv, grenze)
                                                  : notizen_suchen(store, kv, frage, grenze));
        json zeilen = json::array();
        for (const auto& n : notizen) {
            zeilen.push_back({{"geaendertMs", n.geaendertMs},
                              {"kennung", n.id},
                              {"ordner", n.ordner},
                              {"text", n.text},
                              {"titel", n.titel}});
        }
        return json{{"notizen", std::move(zeilen)}};
    }
    // kontakte.lesen, aufgaben.lesen, notizen.lesen
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto eintrag, pim_eintrag_laden(store, konto, name, kennung));
    return json{{"eintrag", std::move(eintrag)}};
}

}  // namespace kelvo::app::werkzeugruf
