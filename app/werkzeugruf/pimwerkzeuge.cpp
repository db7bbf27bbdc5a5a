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
namespace j = core::json;

struct Zeitfenster {
    std::optional<std::string> konto;
    std::int64_t vonMs = 0;
    std::int64_t bisMs = 0;
    std::string ausser;
    static constexpr auto json_fields() {
        using A = Zeitfenster;
        return j::record("Zeitfenster", j::field("konto", &A::konto, j::empty_is_none),
                         j::field("vonMs", &A::vonMs, pflichtzahl),
                         j::field("bisMs", &A::bisMs, pflichtzahl),
                         j::field("ausser", &A::ausser, j::trimmed))
            .lenient();
    }
};

struct Eintragswahl {
    std::optional<std::string> konto;
    std::string kennung;
    static constexpr auto json_fields() {
        using A = Eintragswahl;
        return j::record("Eintragswahl", j::field("konto", &A::konto, j::empty_is_none),
                         j::field("kennung", &A::kennung, j::trimmed, pflichttext))
            .lenient();
    }
};

struct Kontaktliste {
    std::optional<std::string> konto;
    std::optional<std::string> ordner;
    std::uint32_t grenze = 50;
    static constexpr auto json_fields() {
        using A = Kontaktliste;
        return j::record("Kontaktliste", j::field("konto", &A::konto, j::empty_is_none),
                         j::field("ordner", &A::ordner),
                         j::field("grenze", &A::grenze, grenze_1_bis_100))
            .lenient();
    }
};

// A search; `Pflicht`: the question must be given.
template <bool Pflicht>
struct Suche {
    std::optional<std::string> konto;
    std::string frage;
    std::uint32_t grenze = 20;
    static constexpr auto json_fields() {
        using A = Suche;
        constexpr auto frage = j::required(Pflicht ? pflichttext.text : "");
        return j::record("Suche", j::field("konto", &A::konto, j::empty_is_none),
                         j::field("frage", &A::frage, j::trimmed, frage),
                         j::field("grenze", &A::grenze, grenze_1_bis_100))
            .lenient();
    }
};

struct Aufgabenliste {
    std::optional<std::string> konto;
    std::optional<bool> offen;
    static constexpr auto json_fields() {
        using A = Aufgabenliste;
        return j::record("Aufgabenliste", j::field("konto", &A::konto, j::empty_is_none),
                         j::field("offen", &A::offen))
            .lenient();
    }
};

json oder_null(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

template <class T>
json werte(const std::vector<T>& liste) {
    json out = json::array();
    for (const auto& e : liste) out.push_back(core::json::to_value(e));
    return out;
}

Werkzeugergebnis<Zeitfenster> fenster_lesen(const json& a, std::string_view ungueltig) {
    KELVO_VERSUCH(auto f, argumente_lesen<Zeitfenster>(a));
    if (f.vonMs >= f.bisMs) return meldung(std::string(ungueltig));
    return f;
}

Werkzeugantwort kalender_termine(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto f, fenster_lesen(a, "„bisMs“ liegt vor „vonMs“."));
    KELVO_VERSUCH(auto termine, termine_zeitraum_laden(store, f.konto, f.vonMs, f.bisMs));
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

Werkzeugantwort kalender_konflikte(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto f, fenster_lesen(a, "Das Zeitfenster ist ungültig."));
    KELVO_VERSUCH(auto termine, termine_zeitraum_laden(store, f.konto, f.vonMs, f.bisMs));
    json konflikte = json::array();
    for (const auto& t : termine) {
        // Touching the window at either end is no conflict.
        if (t.id != f.ausser && t.beginnMs < f.bisMs && t.endeMs > f.vonMs)
            konflikte.push_back(core::json::to_value(t));
    }
    return json{{"hinweis",
                 "Nur bekannte, synchronisierte Termine dieses Postfachs. Verfügbarkeit anderer "
                 "Personen oder nicht abgeglichener Kalender ist unbekannt."},
                {"konflikte", std::move(konflikte)}};
}

// The call's `konto` untrimmed, as the lookups take it.
std::optional<std::string_view> konto_sicht(const std::optional<std::string>& konto) {
    return konto ? std::optional<std::string_view>(*konto) : std::nullopt;
}

// The form of one stored item by the call's `kennung`.
Werkzeugantwort eintrag_lesen(store::Store& store, const json& a, Pimart art) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Eintragswahl>(a));
    KELVO_VERSUCH(auto eintrag, pim_eintrag_laden(store, wahl.konto, art, wahl.kennung));
    return json{{"eintrag", std::move(eintrag)}};
}

}  // namespace

Werkzeugantwort kalender_termine_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                         std::string_view, const json& a, std::int64_t) {
    return kalender_termine(store, a);
}

Werkzeugantwort kalender_konflikte_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                           std::string_view, const json& a, std::int64_t) {
    return kalender_konflikte(store, a);
}

Werkzeugantwort kontakte_liste_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kontaktliste>(a));
    KELVO_VERSUCH(auto kontakte, kontakte_auflisten(store, konto_sicht(wahl.konto), wahl.ordner));
    if (kontakte.size() > wahl.grenze) kontakte.resize(wahl.grenze);
    return json{{"kontakte", werte(kontakte)}};
}

Werkzeugantwort kontakte_suchen_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                        std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Suche<true>>(a));
    KELVO_VERSUCH(auto kontakte, kontakte_durchsuchen(store, konto_sicht(wahl.konto), wahl.frage,
                                                      std::nullopt, wahl.grenze));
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

Werkzeugantwort kontakte_ordner_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                        std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kontowahl>(a));
    KELVO_VERSUCH(auto ordner, kontaktordner_auflisten(store, konto_sicht(wahl.konto)));
    json out = json::array();
    for (const auto& o : ordner) {
        out.push_back(core::json::to_value(KontaktordnerDto{o.id, o.account, o.name, o.standard}));
    }
    return json{{"ordner", std::move(out)}};
}

Werkzeugantwort aufgaben_liste_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Aufgabenliste>(a));
    const auto kv = konto_sicht(wahl.konto);
    const bool alle = wahl.offen == false;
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

Werkzeugantwort aufgaben_ordner_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                        std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kontowahl>(a));
    KELVO_VERSUCH(auto ordner, aufgabenordner_auflisten(store, konto_sicht(wahl.konto)));
    return json{{"ordner", werte(ordner)}};
}

Werkzeugantwort notizen_ordner_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kontowahl>(a));
    KELVO_VERSUCH(auto ordner, notizordner_auflisten(store, konto_sicht(wahl.konto)));
    return json{{"ordner", werte(ordner)}};
}

Werkzeugantwort notizen_suchen_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Suche<false>>(a));
    const auto kv = konto_sicht(wahl.konto);
    const auto grenze = static_cast<std::int32_t>(wahl.grenze);
    KELVO_VERSUCH(auto notizen, wahl.frage.empty() ? notizen_auflisten(store, kv, grenze)
                                                   : notizen_suchen(store, kv, wahl.frage, grenze));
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

Werkzeugantwort kontakte_lesen_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    return eintrag_lesen(store, a, Pimart::Kontakt);
}

Werkzeugantwort aufgaben_lesen_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    return eintrag_lesen(store, a, Pimart::Aufgabe);
}

Werkzeugantwort notizen_lesen_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                      std::string_view, const json& a, std::int64_t) {
    return eintrag_lesen(store, a, Pimart::Notiz);
}

}  // namespace kelvo::app::werkzeugruf
