/*
 * Translates an account's automatic reply between the provider's enum values and the German words
 * of its view record, and reads or writes it at that account's provider. Reading turns the
 * provider's answer into words through abwesenheit_dto_bauen. Writing parses the words back,
 * checks the inside text and only then looks up the provider, so a refused record costs no
 * provider call. abwesenheit_setzen wraps that write for the running application.
 */
#include "app/mail/regeln/abwesenheit.hpp"

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/im_betrieb.hpp"

#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

// The last value leaves the switch by break and shares the return below it, so each path yields a
// word. The words have to match those in stand_aus exactly, or a record that was read could not be
// written back.
std::string_view stand_wort(core::Abwesenheitsstand s) {
    switch (s) {
        case core::Abwesenheitsstand::aus:
            return "aus";
        case core::Abwesenheitsstand::an:
            return "an";
        case core::Abwesenheitsstand::geplant:
            break;
    }
    return "geplant";
}

std::string_view kreis_wort(core::Aussenkreis k) {
    switch (k) {
        case core::Aussenkreis::niemand:
            return "niemand";
        case core::Aussenkreis::bekannte:
            return "bekannte";
        case core::Aussenkreis::alle:
            break;
    }
    return "alle";
}

// Matches exactly and case-sensitively: "an" gives a value, while "An" gives nullopt, which the
// writing function turns into an error naming the word.
std::optional<core::Abwesenheitsstand> stand_aus(std::string_view wort) {
    if (wort == "aus") return core::Abwesenheitsstand::aus;
    if (wort == "an") return core::Abwesenheitsstand::an;
    if (wort == "geplant") return core::Abwesenheitsstand::geplant;
    return std::nullopt;
}

std::optional<core::Aussenkreis> kreis_aus(std::string_view wort) {
    if (wort == "alle") return core::Aussenkreis::alle;
    if (wort == "bekannte") return core::Aussenkreis::bekannte;
    if (wort == "niemand") return core::Aussenkreis::niemand;
    return std::nullopt;
}

}  // namespace

AbwesenheitDto abwesenheit_dto_bauen(const core::Abwesenheit& a) {
    return AbwesenheitDto{
        std::string(stand_wort(a.stand)),      a.von_ms, a.bis_ms, a.innen, a.aussen,
        std::string(kreis_wort(a.aussenkreis))};
}

AppResult<AbwesenheitDto> abwesenheit_abrufen(Kern& kern, std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto a = (*anbieter)->get_auto_reply();
    // A refusal by the provider is wrapped as a sync adapter error, while a failed account lookup
    // above is passed on as it is.
    if (!a) return std::unexpected(AppError::sync_adapter(std::move(a.error())));
    return abwesenheit_dto_bauen(*a);
}

AppResult<void> abwesenheit_beim_anbieter_setzen(Kern& kern, std::optional<std::string_view> konto,
                                                 const AbwesenheitDto& neu) {
    const auto stand = stand_aus(neu.stand);
    if (!stand)
        return std::unexpected(AppError::ungueltig(
            "„" + neu.stand + "“ ist kein Stand des Abwesenheits-Assistenten."));
    const auto kreis = kreis_aus(neu.aussenkreis);
    if (!kreis)
        return std::unexpected(AppError::ungueltig(
            "„" + neu.aussenkreis + "“ ist kein Kreis fuer die Antwort nach draussen."));
    // Looks at the inside text alone: stand "an" with a blank innen is refused even if aussen has
    // text, while "aus" may be written with both empty.
    if (*stand != core::Abwesenheitsstand::aus && core::utf8::ist_leer(neu.innen))
        return std::unexpected(AppError::ungueltig(
            "Ohne Text verschickt der Assistent leere Antworten. Schreib wenigstens einen Satz."));
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    core::Abwesenheit a;
    a.stand = *stand;
    a.von_ms = neu.vonMs;
    a.bis_ms = neu.bisMs;
    a.innen = neu.innen;
    a.aussen = neu.aussen;
    a.aussenkreis = *kreis;
    auto r = (*anbieter)->set_auto_reply(a);
    if (!r) return std::unexpected(AppError::sync_adapter(std::move(r.error())));
    return {};
}

AppResult<void> abwesenheit_setzen(Betrieb& b, std::optional<std::string_view> konto,
                                   const AbwesenheitDto& neu) {
    return im_kern(b, [&](Kern& k) { return abwesenheit_beim_anbieter_setzen(k, konto, neu); });
}

}  // namespace kelvo::app
