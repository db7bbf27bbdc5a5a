/*
 * Reads, creates and deletes the inbox rules of one account at its provider. The functions that
 * take a Kern do the work: they look up the account's provider, call it and wrap its errors. Those
 * that take a Betrieb run the same work through wenn_kern_frei, which gives up at once if the core
 * cannot be had. Creating a rule is the only path with checks of its own, ordered so that the
 * sender is tested before the provider is contacted.
 */
#include "app/mail/regeln/regeln.hpp"

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sperren.hpp"

#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

// Counts at signs and remembers the position of the last one, in characters. "a@b" has its sign at
// 1 of 3 characters and passes, so no dot is needed. "anna@" has it at 4 of 5, where 4 + 1 equals
// the count, and is refused; an empty text fails for having no sign.
std::expected<void, std::string> absenderadresse_pruefen(std::string_view von) {
    const auto abgelehnt = [] { return std::unexpected(std::string(absender_ungueltig_text)); };
    std::size_t ats = 0;
    std::size_t pos = 0;
    std::size_t zeichen = 0;
    std::size_t at_an = 0;
    while (pos < von.size()) {
        const char32_t c = core::utf8::naechstes(von, pos);
        if (platform::ist_leerraum(c)) return abgelehnt();
        // Covers the control characters below the space and those from 0x7F to 0x9F.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return abgelehnt();
        if (c == '<' || c == '>' || c == ',' || c == ';') return abgelehnt();
        if (c == '@') {
            ++ats;
            at_an = zeichen;
        }
        ++zeichen;
    }
    if (ats != 1 || at_an == 0 || at_an + 1 == zeichen) return abgelehnt();
    return {};
}

AppResult<std::vector<core::Posteingangsregel>> regeln_abrufen(
    Kern& kern, std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    // A provider without rules is an ordinary error here; regelstand_abrufen is the variant that
    // tells this case apart.
    auto regeln = (*anbieter)->list_rules();
    if (!regeln) return std::unexpected(AppError::sync_adapter(std::move(regeln.error())));
    return std::move(*regeln);
}

AppResult<Regelstand> regelstand_abrufen(Kern& kern, std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto regeln = (*anbieter)->list_rules();
    // Has to come before the general error branch, which would otherwise report this refusal as a
    // failure.
    if (!regeln && regeln.error().kind == core::BackendError::Kind::Unsupported)
        return Regelstand{false, {}};
    if (!regeln) return std::unexpected(AppError::sync_adapter(std::move(regeln.error())));
    return Regelstand{true, std::move(*regeln)};
}

AppResult<void> regel_beim_anbieter_anlegen(Kern& kern, std::optional<std::string_view> konto,
                                            const Regelentwurf& entwurf) {
    if (auto ok = absenderadresse_pruefen(entwurf.von); !ok)
        return std::unexpected(AppError::ungueltig(std::move(ok.error())));
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto ordner = (*anbieter)->list_folders();
    // Wrapped as a provider error and not as a sync adapter error like the rule calls, so the
    // message starts differently.
    if (!ordner) return std::unexpected(AppError::anbieter(std::move(ordner.error())));
    bool ziel_da = false;
    // The id is compared exactly, so "archiv" does not match a folder with the id "Archiv".
    for (const auto& f : *ordner) ziel_da = ziel_da || f.id == entwurf.ziel;
    if (!ziel_da)
        return std::unexpected(
            AppError::ungueltig("Der Regelzielordner gehört nicht zu diesem Postfach."));
    // An absent condition is fine, but one that is present must not be blank. The limit counts
    // characters: 1000 times "ü" passes although it takes 2000 bytes in UTF-8.
    if (entwurf.subjectContains) {
        const auto& s = *entwurf.subjectContains;
        if (core::utf8::ist_leer(s) || core::utf8::zeichen_zahl(s) > 1000)
            return std::unexpected(AppError::ungueltig(
                "Die Betreffbedingung muss zwischen 1 und 1000 Zeichen enthalten."));
    }
    core::Posteingangsregel regel;
    regel.name = entwurf.name;
    regel.aktiv = true;
    regel.von = {entwurf.von};
    regel.ziel = entwurf.ziel;
    if (entwurf.subjectContains) regel.subjectContains = {*entwurf.subjectContains};
    auto r = (*anbieter)->save_rule(std::move(regel));
    if (!r) return std::unexpected(AppError::sync_adapter(std::move(r.error())));
    return {};
}

AppResult<void> regel_beim_anbieter_loeschen(Kern& kern, std::optional<std::string_view> konto,
                                             std::string_view regel_id) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto r = (*anbieter)->delete_rule(regel_id);
    if (!r) return std::unexpected(AppError::sync_adapter(std::move(r.error())));
    return {};
}

namespace {

// The operation has to return an AppResult, since the return type is built from its value_type.
// That lets the lock failure and the operation's own result share one type.
template <class F>
auto wenn_kern_frei(Betrieb& b, F operation)
    -> AppResult<typename std::invoke_result_t<F, Kern&>::value_type> {
    auto kern = sperren_einmal(*b.kern);
    if (!kern) return std::unexpected(AppError::unzugaenglich(std::move(kern.error())));
    // The local kern stays in scope until the operation has returned, so the core is held during
    // the provider calls as well.
    return operation((*kern)->api);
}

}  // namespace

AppResult<Regelstand> regelstand_lesen(Betrieb& b, std::optional<std::string_view> konto) {
    return wenn_kern_frei(b, [&](Kern& k) { return regelstand_abrufen(k, konto); });
}

AppResult<void> regel_anlegen(Betrieb& b, std::optional<std::string_view> konto,
                              const Regelentwurf& entwurf) {
    return wenn_kern_frei(b,
                          [&](Kern& k) { return regel_beim_anbieter_anlegen(k, konto, entwurf); });
}

AppResult<void> regel_loeschen(Betrieb& b, std::optional<std::string_view> konto,
                               std::string_view regel_id) {
    return wenn_kern_frei(
        b, [&](Kern& k) { return regel_beim_anbieter_loeschen(k, konto, regel_id); });
}

}  // namespace kelvo::app
