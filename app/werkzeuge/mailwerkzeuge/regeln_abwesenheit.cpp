// The inbox rule and out-of-office tools. Deleting a rule and changing the reply re-check the
// state the approved preview showed when it left its marker; without a marker they go ahead.

#include <limits>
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

// A JSON integer that fits 64 signed bits; a fraction or a larger number counts as absent.
std::optional<std::int64_t> zeitpunkt(const json& a, std::string_view feld) {
    const json* w = argumentwert(a, feld);
    if (w == nullptr) return std::nullopt;
    if (w->is_number_unsigned()) {
        const auto n = w->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (w->is_number_integer()) return w->get<std::int64_t>();
    return std::nullopt;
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
    const json* id = argumentwert(argumente, "id");
    if (id == nullptr || !id->is_string()) return std::nullopt;
    for (auto& r : regeln)
        if (r.id == id->get_ref<const std::string&>()) return std::move(r);
    return std::nullopt;
}

Mailwerkzeugantwort regeln_auflisten_werkzeug(Kern& kern, const json& a) {
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(auto regeln, regeln_abrufen(kern, konto));
    json liste = json::array();
    for (const auto& r : regeln) liste.push_back(regel_als_json(r));
    return json{{"rules", std::move(liste)}};
}

Mailwerkzeugantwort regel_anlegen_werkzeug(Kern& kern, const json& a) {
    Regelentwurf entwurf;
    entwurf.subjectContains = argument_zeichenkette(a, "subjectContains");
    KELVO_VERSUCH(entwurf.name, pflichtargument_text(a, "name"));
    KELVO_VERSUCH(entwurf.von, pflichtargument_text(a, "sender"));
    KELVO_VERSUCH(entwurf.ziel, pflichtargument_text(a, "folder"));
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_SCHRITT(regel_beim_anbieter_anlegen(kern, konto, entwurf));
    return json{{"created", true}};
}

Mailwerkzeugantwort regel_loeschen_werkzeug(Kern& kern, const json& a) {
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(auto regeln, regeln_abrufen(kern, konto));
    auto regel = regel_nach_id_finden(std::move(regeln), a);
    if (!regel) return meldung("Die Regel ist in diesem Postfach nicht mehr vorhanden.");
    if (const json* marke = argumentwert(a, kRegelMarke);
        marke != nullptr && !core::json::gleich(regel_als_json(*regel), *marke))
        return meldung("Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten.");
    KELVO_VERSUCH(auto id, pflichtargument_text(a, "id"));
    KELVO_SCHRITT(regel_beim_anbieter_loeschen(kern, konto, id));
    return json{{"deleted", true}};
}

Werkzeugergebnis<AbwesenheitDto> abwesenheit_argumente_lesen(AbwesenheitDto aktuell,
                                                             const json& a) {
    const auto an = schalter(a, "enabled");
    if (an) aktuell.stand = *an ? "an" : "aus";
    if (auto von = zeitpunkt(a, "startMs")) {
        aktuell.vonMs = *von;
        aktuell.stand = "geplant";
    }
    if (auto bis = zeitpunkt(a, "endMs")) {
        aktuell.bisMs = *bis;
        aktuell.stand = "geplant";
    }
    // An explicit "off" wins over a given period; the times stay all the same.
    if (an == false) aktuell.stand = "aus";
    if (aktuell.stand == "geplant" &&
        (!aktuell.vonMs || !aktuell.bisMs || *aktuell.vonMs >= *aktuell.bisMs))
        return meldung("Ein geplanter Zeitraum braucht Anfang und späteres Ende.");
    if (auto t = argument_zeichenkette(a, "internalText")) aktuell.innen = std::move(*t);
    if (auto t = argument_zeichenkette(a, "externalText")) aktuell.aussen = std::move(*t);
    if (auto kreis = argument_zeichenkette(a, "audience")) {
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
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(auto stand, abwesenheit_abrufen(kern, konto));
    return json{{"autoReply", core::json::to_value(stand)}};
}

Mailwerkzeugantwort abwesenheit_setzen_werkzeug(Kern& kern, const json& a) {
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(auto aktuell, abwesenheit_abrufen(kern, konto));
    if (const json* marke = argumentwert(a, kAbwesenheitMarke);
        marke != nullptr && !core::json::gleich(core::json::to_value(aktuell), *marke))
        return meldung(
            "Die Abwesenheitsantwort wurde seit der Vorschau verändert. Bitte neu vorbereiten.");
    KELVO_VERSUCH(auto neu, abwesenheit_argumente_lesen(std::move(aktuell), a));
    KELVO_SCHRITT(abwesenheit_beim_anbieter_setzen(kern, konto, neu));
    return json{{"saved", true}, {"autoReply", core::json::to_value(neu)}};
}

}  // namespace kelvo::app::werkzeugruf
