/*
 * Wraps each provider step in a lambda and runs it on the core. `auf_kern` decides whether the
 * core must be taken first, and `geaendert` adds the change stamp on top for tasks, notes and
 * their folders. Events and contacts use `auf_kern` alone, while the answer to an invitation takes
 * the core itself because its stamp has to rise under the lock. The lambdas capture the parameters
 * by reference, which holds because the step has finished by the time the entry returns.
 */
#include "app/pim/pimaenderungen.hpp"

#include <type_traits>
#include <utility>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/pim/aufgaben_intern.hpp"
#include "app/pim/kontakte_intern.hpp"
#include "app/pim/notizen_intern.hpp"
#include "app/pim/notizordner_intern.hpp"
#include "app/pim/termine_intern.hpp"

namespace kelvo::app {

namespace {

// On the core the caller holds, else under the core lock (`im_kern`).
template <class F>
auto auf_kern(Betrieb& b, const Aufrufer& aufrufer, F operation)
    -> AppResult<typename std::invoke_result_t<F, Kern&>::value_type> {
    // The caller holds the core already, so no lock is requested here. The return type is built
    // from the step's own `value_type`, which lets steps with and without a value share this
    // helper.
    if (aufrufer.kern != nullptr) return operation(*aufrufer.kern);
    return im_kern(b, std::move(operation));
}

// When the entry took the core, the stamp rises after it is released, so a
// view that follows it does not wait for the core.
template <class F>
auto geaendert(Betrieb& b, const Aufrufer& aufrufer, F operation) {
    // `operation` is moved away here and must not be used below this line.
    auto r = auf_kern(b, aufrufer, std::move(operation));
    // `r` tests whether the step succeeded, not the value inside: a `false` from
    // `aufgabe_entfernen` still raises the stamp, an error does not. If the caller lent its core,
    // the core is still held at this point.
    if (r && !aufrufer.stand_beim_aufrufer) stand_erhoehen(b);
    return r;
}

}  // namespace

AppResult<std::string> termin_speichern(Betrieb& b, std::optional<std::string_view> konto,
                                        const TerminEingabe& eingabe, const Aufrufer& aufrufer) {
    // Without `geaendert`, `stand_beim_aufrufer` has no effect here: no stamp rises either way.
    return auf_kern(b, aufrufer,
                    [&](Kern& k) { return termin_beim_anbieter_speichern(k, konto, eingabe); });
}

AppResult<void> termin_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                 std::string_view id, const Aufrufer& aufrufer) {
    // The step takes the id before the account, the reverse of this entry.
    return auf_kern(b, aufrufer,
                    [&](Kern& k) { return termin_beim_anbieter_loeschen(k, id, konto); });
}

AppResult<void> einladung_beantworten(Betrieb& b, std::optional<std::string_view> konto,
                                      std::string_view id, core::Einladungsantwort antwort,
                                      std::optional<std::string_view> kommentar, bool senden,
                                      const Aufrufer& aufrufer) {
    // Step and stamp share one lambda so that both run under the same hold of the core, whoever
    // took it. `geaendert` would not do: when it takes the core through `im_kern`, it raises the
    // stamp only after the release.
    const auto beantworten = [&](Kern& k) -> AppResult<void> {
        auto r = einladung_beim_anbieter_beantworten(k, konto, id, antwort, kommentar, senden);
        // Leaves before the stamp, so a reply that failed does not make the views reload.
        if (!r) return std::unexpected(std::move(r.error()));
        if (!aufrufer.stand_beim_aufrufer) stand_erhoehen(b);
        return {};
    };
    if (aufrufer.kern != nullptr) return beantworten(*aufrufer.kern);
    // `kern` keeps the lock until this function returns, so it must outlive the call to
    // `beantworten` below.
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    // Without the core neither the provider step nor the stamp runs, and the caller gets the
    // lock's error as an `AppError`.
    if (!kern) return std::unexpected(AppError::unzugaenglich(std::move(kern.error())));
    return beantworten((*kern)->api);
}

AppResult<std::string> kontakt_speichern(Betrieb& b, std::optional<std::string_view> konto,
                                         const KontaktEingabe& eingabe, const Aufrufer& aufrufer) {
    // As with events, a saved contact leaves the stamp alone.
    return auf_kern(b, aufrufer,
                    [&](Kern& k) { return kontakt_beim_anbieter_speichern(k, konto, eingabe); });
}

AppResult<void> kontakt_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                  std::string_view id, const Aufrufer& aufrufer) {
    return auf_kern(b, aufrufer,
                    [&](Kern& k) { return kontakt_beim_anbieter_loeschen(k, konto, id); });
}

AppResult<std::string> kontakt_verschieben(Betrieb& b, std::optional<std::string_view> konto,
                                           std::string_view id,
                                           std::optional<std::string_view> nach,
                                           const Aufrufer& aufrufer) {
    // `nach` is handed on as given, so what an absent target means is decided by the step.
    return auf_kern(b, aufrufer,
                    [&](Kern& k) { return kontakt_beim_anbieter_verschieben(k, konto, id, nach); });
}

AppResult<std::string> aufgabe_speichern(Betrieb& b, std::optional<std::string_view> konto,
                                         std::uint64_t zeit, const AufgabeEingabe& eingabe,
                                         const Aufrufer& aufrufer) {
    // From here on the entries go through `geaendert`, so a success raises the stamp unless the
    // caller does so itself.
    return geaendert(b, aufrufer, [&](Kern& k) {
        return aufgabe_beim_anbieter_speichern(k, konto, zeit, eingabe);
    });
}

AppResult<bool> aufgabe_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                  std::string_view id, const Aufrufer& aufrufer) {
    return geaendert(b, aufrufer,
                     [&](Kern& k) { return aufgabe_beim_anbieter_loeschen(k, id, konto); });
}

AppResult<std::string> aufgabe_verschieben(Betrieb& b, std::optional<std::string_view> konto,
                                           std::string_view id, std::string_view ziel,
                                           const Aufrufer& aufrufer) {
    return geaendert(b, aufrufer, [&](Kern& k) {
        return aufgabe_beim_anbieter_verschieben(k, konto, id, ziel);
    });
}

AppResult<PimOrdnerDto> aufgabenordner_anlegen(Betrieb& b, std::optional<std::string_view> konto,
                                               std::string_view name, const Aufrufer& aufrufer) {
    // The step takes the name before the account.
    return geaendert(b, aufrufer,
                     [&](Kern& k) { return aufgabenordner_beim_anbieter_anlegen(k, name, konto); });
}

AppResult<void> aufgabenordner_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                         std::string_view id, const Aufrufer& aufrufer) {
    return geaendert(b, aufrufer,
                     [&](Kern& k) { return aufgabenordner_beim_anbieter_loeschen(k, id, konto); });
}

AppResult<std::string> notiz_speichern(Betrieb& b, std::optional<std::string_view> konto,
                                       std::optional<std::string_view> id, std::string_view titel,
                                       std::string_view text, std::string_view html,
                                       std::int64_t zeit, bool nur_lokal,
                                       const Aufrufer& aufrufer) {
    // The stamp depends on success alone, so a note saved with `nur_lokal` raises it like any
    // other.
    return geaendert(b, aufrufer, [&](Kern& k) {
        return notiz_beim_anbieter_speichern(k, konto, id, titel, text, html, zeit, nur_lokal);
    });
}

AppResult<NotizLoeschenDto> notiz_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                            std::string_view id, const Aufrufer& aufrufer) {
    return geaendert(b, aufrufer,
                     [&](Kern& k) { return notiz_beim_anbieter_loeschen(k, konto, id); });
}

AppResult<std::string> notiz_verschieben(Betrieb& b, std::optional<std::string_view> konto,
                                         std::string_view id, std::string_view ziel,
                                         const Aufrufer& aufrufer) {
    return geaendert(b, aufrufer,
                     [&](Kern& k) { return notiz_beim_anbieter_verschieben(k, konto, id, ziel); });
}

AppResult<PimOrdnerDto> notizordner_anlegen(Betrieb& b, std::optional<std::string_view> konto,
                                            std::string_view name, const Aufrufer& aufrufer) {
    // The return type is spelled out because the lambda returns both an error and a folder, from
    // which no single type could be deduced.
    return geaendert(b, aufrufer, [&](Kern& k) -> AppResult<PimOrdnerDto> {
        auto o = notizordner_beim_anbieter_anlegen(k, konto, name);
        if (!o) return std::unexpected(std::move(o.error()));
        // The fields are filled by position, so their order must match `PimOrdnerDto`. The texts
        // are moved out of `o`, which is not used afterwards; the closing 0 is the number of notes
        // in the new folder.
        return PimOrdnerDto{std::move(o->id), std::move(o->account), std::move(o->name),
                            o->standard, 0};
    });
}

AppResult<void> notizordner_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                      std::string_view id, const Aufrufer& aufrufer) {
    return geaendert(b, aufrufer,
                     [&](Kern& k) { return notizordner_beim_anbieter_loeschen(k, konto, id); });
}

AppResult<NotizordnerUmbenennungDto> notizordner_umbenennen(Betrieb& b, std::string_view konto,
                                                            std::string_view id,
                                                            std::string_view name,
                                                            const Aufrufer& aufrufer) {
    // The account is required here, unlike in the other entries. A rename that answers with a
    // warning is still a success, so the stamp rises even though the local row keeps its old name.
    return geaendert(b, aufrufer, [&](Kern& k) {
        return notizordner_beim_anbieter_umbenennen(k, konto, id, name);
    });
}

}  // namespace kelvo::app
