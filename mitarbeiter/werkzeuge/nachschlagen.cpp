/*
 * Settles which account a call works on and whether a task already exists, each by a read of the
 * mail store. The shared variant of the account lookup takes the lock and then hands over to the
 * plain one, so both follow the same rule. The account lookups reduce a failure to "no account",
 * while the task lookup passes a store error on to its caller.
 */
#include "mitarbeiter/werkzeuge/nachschlagen.hpp"

#include "app/konten/konto_sicht.hpp"
#include "store/pim/aufgaben.hpp"

namespace kelvo::mitarbeiter {

std::optional<std::string> zielkonto_oder_hauptkonto(const std::optional<std::string>& konto,
                                                     store::Store& mail) {
    // A named account is not checked in any way: even " " comes back as it is and does not fall
    // back to the main account.
    if (konto) return konto;
    auto standard = app::hauptkonto_text(mail);
    if (!standard) return std::nullopt;
    return *standard;
}

std::optional<std::string> zielkonto_oder_hauptkonto_geteilt(
    const std::optional<std::string>& konto, core::Gesperrt<store::Store>& mail) {
    // Tested before locking, so a call that names its account neither waits for the connection nor
    // fails on a poisoned lock.
    if (konto) return konto;
    auto z = mail.sperren();
    if (!z) return std::nullopt;
    return zielkonto_oder_hauptkonto(konto, **z);
}

Ergebnis<std::optional<std::string>> aufgabe_doppelt_finden(store::Store& mail,
                                                            std::string_view konto,
                                                            std::string_view quelle,
                                                            std::string_view titel) {
    auto w = store::store_find_gleiche_aufgabe(mail, konto, quelle, titel);
    // Finding no task is a success that holds nullopt; only a failed query becomes an error.
    if (!w) return kontext::aus_speicher(w.error());
    return std::move(*w);
}

}  // namespace kelvo::mitarbeiter
