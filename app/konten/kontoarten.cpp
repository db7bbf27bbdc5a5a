/*
 * Maps each stored account to the functions that build its provider, and supplies the store and
 * notification functions for new mail. The table is keyed by the text gemerkte_art gives for an
 * account; art_finden looks it up for anbieter_bauen, freigabe_bauen and mit_waechter. A kind that
 * is missing, or that lacks the function asked for, leads to an error text or to false, not to a
 * crash. The table is passed in by the caller, so a test can bring its own.
 */
#include "app/konten/kontoarten.hpp"

#include <fmt/format.h>

#include "app/konten/einstellungen.hpp"
#include "app/konten/ews_konto.hpp"
#include "app/konten/graph_konto.hpp"
#include "app/konten/jmap_konto.hpp"
#include "app/konten/standardkonto.hpp"
#include "app/mail/mail_seite.hpp"
#include "platform/benachrichtigung.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

std::unexpected<std::string> nicht_enthalten(std::string_view art) {
    return std::unexpected(
        fmt::format("Die Kontoart „{}“ ist in dieser Fassung nicht enthalten.", art));
}

// The pointer leads into the table and is valid only while the table lives and keeps that entry.
// Null means the kind is unknown, which each caller must test.
const Kontoart* art_finden(const Kontoarten& arten, const GemerktesPostfach& konto) {
    auto it = arten.find(gemerkte_art(konto));
    return it == arten.end() ? nullptr : &it->second;
}

}  // namespace

// In each entry the order is: builder, builder for shared mailboxes, watcher flag, builder from
// fresh secrets. A function left empty marks something the kind does not offer. The key must fit
// the type that std::get asks for, since std::get throws when the account holds another type.
Kontoarten kontoarten_dieser_fassung() {
    Kontoarten arten;
    arten.emplace("imap",
                  Kontoart{[](const auth::MsAnmeldung& ms, const std::filesystem::path& ordner,
                              const GemerktesPostfach& konto) {
                               return imap_anbieter_bauen(ms, ordner, std::get<GemerktImap>(konto));
                           },
                           {},
                           true,
                           [](const std::filesystem::path& ordner, const GemerktesPostfach& konto,
                              std::string_view geheimnisse) {
                               return imap_anbieter_aus(ordner, std::get<GemerktImap>(konto),
                                                        geheimnisse);
                           }});
    // With no function for shared mailboxes, freigabe_bauen answers a "jmap" mailbox with the
    // error text. The last member is left out and stays empty, so fresh secrets are not used for
    // this kind either.
    arten.emplace("jmap",
                  Kontoart{[](const auth::MsAnmeldung& ms, const std::filesystem::path& ordner,
                              const GemerktesPostfach& konto) {
                               return jmap_anbieter_bauen(ms, ordner, std::get<GemerktJmap>(konto));
                           },
                           {},
                           true});
    // Both functions take only the address through gemerktes_konto and no fixed type. A stored
    // shared mailbox can therefore use this entry without being held as the same type as a full
    // account.
    arten.emplace("graph",
                  Kontoart{[](const auth::MsAnmeldung& ms, const std::filesystem::path& ordner,
                              const GemerktesPostfach& konto) {
                               return graph_anbieter_neu(ms, ordner, gemerktes_konto(konto));
                           },
                           [](const auth::MsAnmeldung& ms, const std::filesystem::path& ordner,
                              std::string_view inhaber, const GemerktesPostfach& postfach) {
                               return graph_postfach_adapter_neu(ms, ordner, std::string(inhaber),
                                                                 gemerktes_konto(postfach));
                           },
                           true});
    // Shared Exchange mailboxes are read as `GemerktEws` too and sign in as their owner.
    arten.emplace("ews", Kontoart{[](const auth::MsAnmeldung& ms, const std::filesystem::path&,
                                     const GemerktesPostfach& konto) {
                                      return ews_anbieter_bauen(ms, std::get<GemerktEws>(konto));
                                  },
                                  [](const auth::MsAnmeldung& ms, const std::filesystem::path&,
                                     std::string_view inhaber, const GemerktesPostfach& postfach) {
                                      return ews_freigabe_bauen(ms, inhaber,
                                                                std::get<GemerktEws>(postfach));
                                  },
                                  true});
    return arten;
}

std::expected<std::unique_ptr<core::Backend>, std::string> anbieter_bauen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktesPostfach& konto, const Frischeanmeldung* frisch) {
    const auto* art = art_finden(arten, konto);
    // Comes before the look at fresh secrets, so a kind without an ordinary builder is refused in
    // every case.
    if (!art || !art->bauen) return nicht_enthalten(gemerkte_art(konto));
    // Fresh secrets are used only for the very account they were entered for: kind and name must
    // both match. If frisch is for "a@x" and "b@x" is being built, the call falls through to the
    // ordinary builder.
    if (frisch && art->mit_geheimnissen && frisch->art == gemerkte_art(konto) &&
        frisch->konto == gemerktes_konto(konto))
        return art->mit_geheimnissen(datenordner, konto, frisch->geheimnisse);
    return art->bauen(ms, datenordner, konto);
}

std::expected<std::unique_ptr<core::Backend>, std::string> freigabe_bauen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    std::string_view inhaber, const GemerktesPostfach& postfach) {
    const auto* art = art_finden(arten, postfach);
    // A kind can be known and still have no way to open shared mailboxes; both cases give the same
    // text.
    if (!art || !art->freigabe) return nicht_enthalten(gemerkte_art(postfach));
    return art->freigabe(ms, datenordner, inhaber, postfach);
}

bool mit_waechter(const Kontoarten& arten, const GemerktesPostfach& konto) {
    const auto* art = art_finden(arten, konto);
    // An unknown kind counts as having no watcher, so callers need no check of their own
    // beforehand.
    return art && art->waechter;
}

NeuePostWege neue_post_wege_des_programms() {
    NeuePostWege wege;
    wege.meldungen_an = [](store::Store& db, std::string_view konto) -> std::optional<bool> {
        auto an = meldungen_an_fuer_konto(db, konto);
        // A failed read gives no value, which keeps it apart from false, where notifications were
        // read as switched off.
        if (!an) return std::nullopt;
        return *an;
    };
    wege.neueste = [](store::Store& db, std::string_view konto,
                      const std::optional<std::string>& ordner,
                      std::size_t grenze) -> std::optional<std::vector<MailZeileDto>> {
        // The view points into the caller's string and is used only during this call. Without a
        // folder, an empty optional is passed on.
        auto r = neueste_nachrichten_auflisten(
            db, konto, ordner ? std::optional<std::string_view>(*ordner) : std::nullopt,
            static_cast<std::uint32_t>(grenze));
        // The cause of the error is dropped here; the caller sees only that there is no list,
        // which differs from an empty one.
        if (!r) return std::nullopt;
        return std::move(*r);
    };
    // The result is discarded on purpose, so the caller does not learn whether the notification
    // appeared.
    wege.zeigen = [](std::string_view titel, std::string_view text) {
        (void)platform::benachrichtigung_zeigen(titel, text);
    };
    return wege;
}

// Only the functions for new mail are fixed here. The table is taken by value and moved in, so the
// result owns it, and the third member starts empty.
Kontenbetrieb kontenbetrieb_dieser_fassung(Kontoarten arten) {
    return {std::move(arten), neue_post_wege_des_programms(), {}};
}

}  // namespace kelvo::app
