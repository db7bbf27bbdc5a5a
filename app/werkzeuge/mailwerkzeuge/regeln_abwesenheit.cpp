// The inbox rule and out-of-office tools. Deleting a rule and changing the reply re-check the
// state the approved preview showed when it left its marker; without a marker they go ahead.

#include <utility>

#include "app/mail/regeln/abwesenheit.hpp"
#include "app/mail/regeln/regeln.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/json.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

constexpr std::string_view kRegelMarke = "_kelvoPreviousRule";
constexpr std::string_view kAbwesenheitMarke = "_kelvoPreviousAutoReply";

namespace j = core::json;

struct Regelwahl {
    std::optional<std::string> id;
    static constexpr auto json_fields() {
        return j::record("Regelwahl", j::field("id", &Regelwahl::id)).lenient();
    }
};

struct Regelargumente {
    std::optional<std::string> subjectContains;
    std::string name;
    std::string sender;
    std::string folder;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Regelargumente;
        return j::record("Regelargumente", j::field("subjectContains", &A::subjectContains),
                         j::field("name", &A::name, pflichtfeld),
                         j::field("sender", &A::sender, pflichtfeld),
                         j::field("folder", &A::folder, pflichtfeld), j::field("konto", &A::konto))
            .lenient();
    }
};

// The id is required only once the rule is found.
struct Regelkennung {
    std::string id;
    static constexpr auto json_fields() {
        return j::record("Regelkennung", j::field("id", &Regelkennung::id, pflichtfeld)).lenient();
    }
};

// `startMs`, `endMs`: JSON integers that fit 64 signed bits; a fraction or a larger number
// counts as absent.
struct Abwesenheitsargumente {
    std::optional<bool> enabled;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<std::string> internalText;
    std::optional<std::string> externalText;
    std::optional<std::string> audience;
    static constexpr auto json_fields() {
        using A = Abwesenheitsargumente;
        return j::record("Abwesenheitsargumente", j::field("enabled", &A::enabled),
                         j::field("startMs", &A::startMs), j::field("endMs", &A::endMs),
                         j::field("internalText", &A::internalText),
                         j::field("externalText", &A::externalText),
                         j::field("audience", &A::audience))
            .lenient();
    }
};

// The state the approved preview showed, when it left its marker (a marker of null too).
std::optional<json> vorschaumarke(const json& a, std::string_view schluessel) {
    if (!j::has_argument(a, schluessel)) return std::nullopt;
    return j::argument<json>(a, schluessel).value_or(json());
}

}  // namespace

json regel_als_json(const core::Posteingangsregel& regel) {
    return json{{"id", regel.id},
                {"name", regel.name},
                {"aktiv", regel.aktiv},
                {"von", regel.von},
                {"ziel", regel.ziel ? json(*regel.ziel) : json(nullptr)},
                {"subjectContains", regel.subjectContains}};
}

std::optional<core::Posteingangsregel> regel_nach_id_finden(
    std::vector<core::Posteingangsregel> regeln, const json& argumente) {
    const auto wahl = argumente_lesen<Regelwahl>(argumente);
    if (!wahl || !wahl->id) return std::nullopt;
    for (auto& r : regeln)
        if (r.id == *wahl->id) return std::move(r);
    return std::nullopt;
}

Mailwerkzeugantwort regeln_auflisten_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(const auto wahl, argumente_lesen<Kontoangabe>(a));
    KELVO_VERSUCH(auto regeln, regeln_abrufen(kern, wahl.konto));
    json liste = json::array();
    for (const auto& r : regeln) liste.push_back(regel_als_json(r));
    return json{{"rules", std::move(liste)}};
}

Mailwerkzeugantwort regel_anlegen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto r, argumente_lesen<Regelargumente>(a));
    Regelentwurf entwurf;
    entwurf.subjectContains = std::move(r.subjectContains);
    entwurf.name = std::move(r.name);
    entwurf.von = std::move(r.sender);
    entwurf.ziel = std::move(r.folder);
    KELVO_SCHRITT(regel_beim_anbieter_anlegen(kern, r.konto, entwurf));
    return json{{"created", true}};
}

Mailwerkzeugantwort regel_loeschen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(const auto wahl, argumente_lesen<Kontoangabe>(a));
    const auto& konto = wahl.konto;
    KELVO_VERSUCH(auto regeln, regeln_abrufen(kern, konto));
    auto regel = regel_nach_id_finden(std::move(regeln), a);
    if (!regel) return meldung("Die Regel ist in diesem Postfach nicht mehr vorhanden.");
    if (const auto marke = vorschaumarke(a, kRegelMarke);
        marke && !core::json::gleich(regel_als_json(*regel), *marke))
        return meldung("Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten.");
    KELVO_VERSUCH(auto kennung, argumente_lesen<Regelkennung>(a));
    KELVO_SCHRITT(regel_beim_anbieter_loeschen(kern, konto, kennung.id));
    return json{{"deleted", true}};
}

Werkzeugergebnis<AbwesenheitDto> abwesenheit_argumente_lesen(AbwesenheitDto aktuell,
                                                             const json& a) {
    KELVO_VERSUCH(auto w, argumente_lesen<Abwesenheitsargumente>(a));
    const auto an = w.enabled;
    if (an) aktuell.stand = *an ? "an" : "aus";
    if (w.startMs) {
        aktuell.vonMs = *w.startMs;
        aktuell.stand = "geplant";
    }
    if (w.endMs) {
        aktuell.bisMs = *w.endMs;
        aktuell.stand = "geplant";
    }
    // An explicit "off" wins over a given period; the times stay all the same.
    if (an == false) aktuell.stand = "aus";
    if (aktuell.stand == "geplant" &&
        (!aktuell.vonMs || !aktuell.bisMs || *aktuell.vonMs >= *aktuell.bisMs))
        return meldung("Ein geplanter Zeitraum braucht Anfang und späteres Ende.");
    if (w.internalText) aktuell.innen = std::move(*w.internalText);
    if (w.externalText) aktuell.aussen = std::move(*w.externalText);
    if (const auto& kreis = w.audience) {
        if (*kreis == "all")
            aktuell.aussenkreis = "alle";
        else if (*kreis == "contacts")
            aktuell.aussenkreis = "bekannte";
        else if (*kreis == "none")
            aktuell.aussenkreis = "niemand";
        else
            return meldung("Ungültiger Empfängerkreis.");
    }
    return aktuell;
}

Mailwerkzeugantwort abwesenheit_lesen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(const auto wahl, argumente_lesen<Kontoangabe>(a));
    KELVO_VERSUCH(auto stand, abwesenheit_abrufen(kern, wahl.konto));
    return json{{"autoReply", core::json::to_value(stand)}};
}

Mailwerkzeugantwort abwesenheit_setzen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(const auto wahl, argumente_lesen<Kontoangabe>(a));
    const auto& konto = wahl.konto;
    KELVO_VERSUCH(auto aktuell, abwesenheit_abrufen(kern, konto));
    if (const auto marke = vorschaumarke(a, kAbwesenheitMarke);
        marke && !core::json::gleich(core::json::to_value(aktuell), *marke))
        return meldung(
            "Die Abwesenheitsantwort wurde seit der Vorschau verändert. Bitte neu vorbereiten.");
    KELVO_VERSUCH(auto neu, abwesenheit_argumente_lesen(std::move(aktuell), a));
    KELVO_SCHRITT(abwesenheit_beim_anbieter_setzen(kern, konto, neu));
    return json{{"saved", true}, {"autoReply", core::json::to_value(neu)}};
}

}  // namespace kelvo::app::werkzeugruf
