/*
 * Turns the stored description of an account into a working provider by looking its kind up in a
 * table of builder functions. hauptkonto_oeffnen loads the remembered main account, has
 * anbieter_bauen make its provider and opens the core with it. The table is passed in by the
 * caller, so a kind it lacks ends in an error text.
 */
#include "shell/kontoarten.hpp"

#include <fmt/format.h>

#include "shell/standardkonto.hpp"

namespace kelvo::shell {

Kontoarten kontoarten_dieser_fassung() {
    Kontoarten arten;
    arten.emplace("imap", Kontoart{[](const MsAnmeldung& ms, const std::filesystem::path& ordner,
                                      const app::GemerktesPostfach& konto) {
                                       // std::get throws if the entry holds another alternative,
                                       // so this builder may only be reached with a stored IMAP
                                       // account.
                                       return imap_anbieter_bauen(ms, ordner,
                                                                  std::get<app::GemerktImap>(konto));
                                   },
                                   true});
    return arten;
}

std::expected<std::unique_ptr<core::Backend>, std::string> anbieter_bauen(
    const Kontoarten& arten, const MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const app::GemerktesPostfach& konto) {
    const auto art = app::gemerkte_art(konto);
    auto it = arten.find(art);
    // An entry with an empty function counts as missing, because calling an empty std::function
    // would throw.
    if (it == arten.end() || !it->second.bauen)
        return std::unexpected(
            fmt::format("Die Kontoart „{}“ ist in dieser Fassung nicht enthalten.", art));
    return it->second.bauen(ms, datenordner, konto);
}

std::optional<std::expected<Kern, std::string>> hauptkonto_oeffnen(
    const Kontoarten& arten, const MsAnmeldung& ms, const std::filesystem::path& datenordner) {
    auto gemerkt = app::gemerktes_postfach_laden(datenordner);
    if (!gemerkt) return std::unexpected(gemerkt.error().text());
    // nullopt means only that nothing is stored; a failed load, build or opening gives an error
    // text.
    if (!*gemerkt) return std::nullopt;
    auto anbieter = anbieter_bauen(arten, ms, datenordner, **gemerkt);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    const auto& konto = app::gemerktes_konto(**gemerkt);
    auto kern = kern_mit_konto_oeffnen(datenordner, std::move(*anbieter), konto, konto);
    if (!kern) return std::unexpected(kern.error().text());
    return std::move(*kern);
}

}  // namespace kelvo::shell
