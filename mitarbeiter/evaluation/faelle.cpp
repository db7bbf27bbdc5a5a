#include "mitarbeiter/evaluation/faelle.hpp"

#include <cstdlib>
#include <string>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

// The scripted situations (faelle.json), with "{postfach}", "{i}" (the variant's number) and
// "{betreff}" in their texts, {"$plus": n} for n plus the variant's number and
// {"$variante": [a, b]} for what each variant has of its own.
extern const std::string_view kEvaluationsfaelleText;

namespace {

using nlohmann::json;

const json& vorlage() {
    static const json v = [] {
        auto j = core::json::parse(kEvaluationsfaelleText);
        // The suite's own data: a failure is a fault of the build.
        if (!j || !j->is_object()) std::abort();
        return std::move(*j);
    }();
    return v;
}

struct Variante {
    std::int32_t index;
    std::string postfach;
};

json einsetzen(const json& w, const Variante& v) {
    if (w.is_string()) {
        auto t = w.get<std::string>();
        platform::alle_ersetzen(t, "{postfach}", v.postfach);
        platform::alle_ersetzen(t, "{i}", std::to_string(v.index));
        platform::alle_ersetzen(t, "{betreff}", kFesterBetreff);
        return t;
    }
    if (w.is_array()) {
        json aus = json::array();
        for (const auto& e : w) aus.push_back(einsetzen(e, v));
        return aus;
    }
    if (!w.is_object()) return w;
    if (auto p = w.find("$plus"); p != w.end()) return p->get<std::int64_t>() + v.index;
    if (auto p = w.find("$variante"); p != w.end()) return einsetzen(p->at(v.index), v);
    json aus = json::object();
    for (const auto& [k, e] : w.items()) aus[k] = einsetzen(e, v);
    return aus;
}

// The tool's name as its card holds it, so that the case outlives the parsed data.
std::string_view kartenname_von(const std::string& name) {
    if (const auto* k = app::werkzeugruf::kern_werkzeugdefinition_finden(name)) return k->name;
    if (const auto* k = mitarbeiterkarte_finden(name)) return k->name;
    std::abort();
}

void variante_bauen(std::vector<EvaluationCase>& suite, const Variante& v) {
    const auto& daten = vorlage();
    const json basis = einsetzen(daten.at("basis"), v);
    for (const auto& f : daten.at("faelle")) {
        json eigenes = einsetzen(f.at("eigenes"), v);
        json erwartet = einsetzen(f.at("erwartet"), v);
        if (f.contains("kalenderfakten")) {
            // The calendar case: the read events carry their facts, and those are expected.
            auto fakten = kalenderergebnisse_anreichern(eigenes["arbeitsschritte"],
                                                        basis.at("zeitzone").get<std::string>());
            if (!fakten) std::abort();
            const json liste = *fakten;
            eigenes["calendarEvidence"] = liste;
            erwartet["facts"] = liste;
        }
        std::vector<std::string_view> werkzeuge;
        for (const auto& w : f.at("werkzeuge"))
            werkzeuge.push_back(kartenname_von(w.get_ref<const std::string&>()));
        evaluationsfall_anlegen(
            basis, suite, v.index, f.at("kategorie").get_ref<const std::string&>(),
            f.at("auftrag").get_ref<const std::string&>(), std::move(eigenes), std::move(werkzeuge),
            std::move(erwartet), f.at("art").get_ref<const std::string&>());
    }
}

}  // namespace

void evaluationsfall_anlegen(const json& basis, std::vector<EvaluationCase>& suite,
                             std::int32_t variante, std::string_view kategorie,
                             std::string_view auftrag, json eigenes,
                             std::vector<std::string_view> werkzeuge, json erwartet,
                             std::string_view art) {
    json kontext = basis;
    kontext["nutzerauftrag"] = auftrag;
    // nlohmann's objects iterate in ascending key order.
    for (auto& [schluessel, wert] : eigenes.items()) kontext[schluessel] = std::move(wert);
    suite.push_back(
        EvaluationCase{.case_id = std::string(kategorie) + "-" + std::to_string(variante),
                       .tools = std::move(werkzeuge),
                       .context = std::move(kontext),
                       .expected = std::move(erwartet),
                       .category = kategorie,
                       .kind = art,
                       .control_case = variante == 1});
}

std::vector<EvaluationCase> evaluationsfaelle_bauen() {
    std::vector<EvaluationCase> suite;
    suite.reserve(60);
    std::int32_t index = 0;
    for (const auto& v : vorlage().at("varianten"))
        variante_bauen(suite, Variante{index++, v.at("postfach").get<std::string>()});
    return suite;
}

}  // namespace kelvo::mitarbeiter
