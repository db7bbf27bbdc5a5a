/*
 * Opens the core on the stored main account, then enters that account's shared mailboxes, then the
 * further accounts with theirs. hauptkonto_oeffnen loads and builds the main account,
 * kern_mit_hauptkonto_oeffnen opens the core with it, and everything entered later goes through
 * konto_im_kern_eintragen. Only a failure of the main account itself reaches the caller as an
 * error. Later failures become text, and the core opened so far is still returned.
 */
#include "app/konten/kontenstart.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/laufzeit/betrieb.hpp"

namespace kelvo::app {

namespace {

// The text is passed as an argument to "%s", not as the format, so a percent sign in an account
// name or error text is printed as it is.
void melden(const std::string& zeile) { std::fprintf(stderr, "%s\n", zeile.c_str()); }

// The shared mailboxes of `konto`; one that cannot be entered gives a problem text and the
// others still come. One stored over ActiveSync is not connected: it asks to be entered anew.
std::vector<std::string> freigaben_anbinden(Kernzustand& kern, const Kontoarten& arten,
                                            const auth::MsAnmeldung& ms,
                                            const std::filesystem::path& datenordner,
                                            const std::string& konto) {
    auto freigaben = geteilte_postfaecher_lesen(datenordner, konto);
    // An unreadable list comes back as a single problem text, so the caller handles it like a
    // failed mailbox. An empty result means that nothing went wrong.
    if (!freigaben)
        return {fmt::format("Freigegebene Postfächer nicht lesbar: {}", freigaben.error().text())};
    std::vector<std::string> probleme;
    for (const auto& postfach : *freigaben) {
        const auto& adresse = gemerktes_konto(postfach);
        // Tested before freigabe_bauen, so such an entry gives this one text and no second one
        // about a failed build.
        if (std::holds_alternative<GemerktEas>(postfach)) {
            probleme.push_back(fmt::format(
                "Das freigegebene Postfach {} war über ActiveSync angebunden — bitte in den "
                "Einstellungen entfernen und neu eintragen (läuft dann über EWS).",
                adresse));
            continue;
        }
        auto p = freigabe_bauen(arten, ms, datenordner, konto, postfach);
        // Both branches yield expected<void, std::string>: the build error is already text, the
        // error from entering is turned into text. Below, one check of r therefore covers both
        // failures.
        auto r = p ? fehler_als_text(konto_im_kern_eintragen(kern, adresse, std::move(*p)))
                   : std::expected<void, std::string>(std::unexpected(std::move(p.error())));
        if (!r)
            probleme.push_back(
                fmt::format("Freigegebenes Postfach {} nicht angebunden: {}", adresse, r.error()));
    }
    return probleme;
}

// Into the notice slot one after the other, so the last one stays; without a slot to
// standard error. The core keeps them for its passes.
void probleme_melden(Kernzustand& kern, std::vector<std::string> probleme, Hinweisfach* hinweis) {
    for (auto& p : probleme) {
        if (hinweis)
            hinweis_setzen(*hinweis, p);
        else
            melden(p);
        // Moved only here, after the slot or standard error has read the text.
        kern.api.nicht_angebunden.push_back(std::move(p));
    }
}

}  // namespace

AppResult<void> konto_im_kern_eintragen(Kernzustand& kern, const std::string& konto,
                                        std::unique_ptr<core::Backend> anbieter) {
    // One handle serves both the core and the attachment registry, so it is given up only in the
    // last call that uses it.
    core::BackendHandle geteilt = std::move(anbieter);
    // The core comes first: if it refuses the account, the function returns before the registry
    // has learned of it.
    if (auto r = konto_im_kern_eintragen(kern.api, kern.datenordner, konto, geteilt); !r) return r;
    if (kern.anhaenge) anhangsregister_anfrage(*kern.anhaenge, konto, std::move(geteilt));
    return {};
}

void weitere_konten_anbinden(Kernzustand& kern, const Kontoarten& arten,
                             const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
                             std::string_view hauptkonto) {
    auto liste = konten_einzeln_laden(datenordner, hauptkonto);
    // Without the list there is nothing to go through. The function returns no error, so the core
    // keeps what was entered before.
    if (!liste) {
        melden(
            fmt::format("Weitere Konten konnten nicht geladen werden: {}", liste.error().text()));
        return;
    }
    // The line on standard error; the pass names the account (when it is known) and the cause.
    const auto nicht_angebunden = [&](const std::string* konto, const std::string& grund) {
        melden(fmt::format("Ein weiteres Konto konnte nicht angebunden werden: {}", grund));
        kern.api.nicht_angebunden.push_back(
            konto ? fmt::format("Konto {} nicht angebunden: {}", *konto, grund)
                  : fmt::format("Ein weiteres Konto konnte nicht angebunden werden: {}", grund));
    };
    for (const auto& eintrag : *liste) {
        // One broken account must not keep the others away.
        if (!eintrag) {
            // An entry that could not be read has no account name to give, hence the null pointer
            // and the general wording.
            nicht_angebunden(nullptr, eintrag.error().text());
            continue;
        }
        const auto& konto = gemerktes_konto(*eintrag);
        auto anbieter = anbieter_bauen(arten, ms, datenordner, *eintrag);
        if (!anbieter) {
            nicht_angebunden(&konto, anbieter.error());
            continue;
        }
        if (auto r = konto_im_kern_eintragen(kern, konto, std::move(*anbieter)); !r) {
            nicht_angebunden(&konto, r.error().text());
            continue;
        }
        // Reached only when the owner itself was entered; each failure above skips its shared
        // mailboxes too. This function has no notice slot, so their problems go to standard error.
        probleme_melden(kern, freigaben_anbinden(kern, arten, ms, datenordner, konto), nullptr);
    }
}

std::expected<Kernzustand, std::string> kern_mit_hauptkonto_oeffnen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    std::unique_ptr<core::Backend> anbieter, const std::string& konto, Hinweisfach* hinweis) {
    auto kern = kern_mit_konto_oeffnen(datenordner, std::move(anbieter), konto, konto);
    // The one failure here that is returned. From the next line on, problems are only reported.
    if (!kern) return std::unexpected(kern.error().text());
    probleme_melden(*kern, freigaben_anbinden(*kern, arten, ms, datenordner, konto), hinweis);
    weitere_konten_anbinden(*kern, arten, ms, datenordner, konto);
    // The local result carries a different error type from the return type, so the core is moved
    // out of it into a new expected.
    return std::move(*kern);
}

// The result has three outcomes: an empty optional when no main account is stored, an error when
// it cannot be read, built or opened, and otherwise the core. Callers must test the optional
// before the expected inside it.
std::optional<std::expected<Kernzustand, std::string>> hauptkonto_oeffnen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    Hinweisfach* hinweis) {
    auto gemerkt = gemerktes_postfach_laden(datenordner);
    if (!gemerkt) return std::unexpected(gemerkt.error().text());
    // The outer check was for a failed read; this one is for a read that worked and found no main
    // account.
    if (!*gemerkt) return std::nullopt;
    auto anbieter = anbieter_bauen(arten, ms, datenordner, **gemerkt);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    return kern_mit_hauptkonto_oeffnen(arten, ms, datenordner, std::move(*anbieter),
                                       gemerktes_konto(**gemerkt), hinweis);
}

}  // namespace kelvo::app
