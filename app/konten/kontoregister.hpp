#pragma once

// The account registry in tarvex.db: which accounts exist, how each is
// reached (`GemerktesPostfach`), the main account mark `ms_konto` and the
// retention setting that spreads to a main account's shared mailboxes.
// Passwords are never kept here; they live in the credential store.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "standards/jmap/einstellungen.hpp"
#include "standards/mail/einstellungen.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct GemerktJmap {
    std::string konto;
    jmap::JmapEinstellungen einstellungen;
};
struct GemerktImap {
    std::string konto;
    mail::Einstellungen einstellungen;
};
struct GemerktGraph {
    std::string konto;
};
struct GemerktEas {
    std::string konto;
    std::string server;
    std::string benutzer;
    std::string geraet;
};
struct GemerktEws {
    std::string konto;
    std::string server;
    std::string benutzer;
};
// How a stored account is reached; the alternatives in tag order.
using GemerktesPostfach =
    std::variant<GemerktJmap, GemerktImap, GemerktGraph, GemerktEas, GemerktEws>;

[[nodiscard]] const std::string& gemerktes_konto(const GemerktesPostfach& p);
// The stored `protokoll` of the kind ("graph" for Graph).
[[nodiscard]] std::string_view gemerkte_art(const GemerktesPostfach& p);

// The main account named by `ms_konto`; none when blank.
[[nodiscard]] AppResult<std::optional<GemerktesPostfach>> gemerktes_postfach_laden(
    const std::filesystem::path& datenordner);
// The readers below also from an open store: a caller that reads several of them opens once.
[[nodiscard]] AppResult<std::optional<GemerktesPostfach>> gemerktes_postfach_laden(
    store::Store& db);

// One account of the list: its entry, or why its settings cannot be read.
using KontoLesung = std::expected<GemerktesPostfach, AppError>;

// Every account that is not a shared mailbox, in id order, leaving out
// `auslassen`; each entry on its own, so that one broken account does not
// hide the others.
[[nodiscard]] AppResult<std::vector<KontoLesung>> konten_einzeln_laden(
    const std::filesystem::path& datenordner, std::string_view auslassen);
[[nodiscard]] AppResult<std::vector<KontoLesung>> konten_einzeln_laden(store::Store& db,
                                                                       std::string_view auslassen);
// The same list, failing as a whole at the first unreadable entry.
[[nodiscard]] AppResult<std::vector<GemerktesPostfach>> konten_einstellungen_laden(
    const std::filesystem::path& datenordner, std::string_view auslassen);

// The shared mailboxes of a main account, in id order.
[[nodiscard]] AppResult<std::vector<GemerktesPostfach>> geteilte_postfaecher_lesen(
    const std::filesystem::path& datenordner, std::string_view hauptkonto);
[[nodiscard]] AppResult<std::vector<GemerktesPostfach>> geteilte_postfaecher_lesen(
    store::Store& db, std::string_view hauptkonto);

// Refuses an address already stored as an IMAP/SMTP or JMAP account (ASCII
// case ignored): its local copy must go before another protocol takes it.
[[nodiscard]] std::expected<void, std::string> protokollwechsel_pruefen(
    const std::filesystem::path& datenordner, std::string_view adresse);

[[nodiscard]] AppResult<void> hauptkonto_merken(store::Store& store, std::string_view konto);
[[nodiscard]] AppResult<void> hauptkonto_vergessen(store::Store& store);

// Writes the days for the account and every shared mailbox that names it.
[[nodiscard]] AppResult<void> aufbewahrung_setzen(store::Store& store, std::string_view konto,
                                                  std::uint32_t tage);
[[nodiscard]] AppResult<void> hauptkonto_aufbewahrung_setzen(Kern& kern, std::uint32_t tage);

// Enters a further account or shared mailbox into the core with a connection
// of its own to tarvex.db in `datenordner` (none: a core in memory, refused),
// creating its row when it has none; the core stays unchanged on failure.
[[nodiscard]] AppResult<void> konto_im_kern_eintragen(
    Kern& kern, const std::optional<std::filesystem::path>& datenordner, const std::string& konto,
    core::BackendHandle anbieter);

// Removes the account from the core's further accounts and its local copy
// from the store (the cascade takes its settings, mail and outbox) and the
// search index; answers the number of its messages. Leaves `ms_konto`, the
// main provider and the stored sign-in alone.
[[nodiscard]] AppResult<std::size_t> konto_lokal_entfernen(Kern& kern, std::string_view konto);

// The ids of the shared mailboxes that lend their access from `hauptkonto`.
[[nodiscard]] AppResult<std::vector<std::string>> freigaben_des_kontos(store::Store& store,
                                                                       std::string_view hauptkonto);

// Every stored account in id order, stopping at the first failure, then an
// empty `ms_konto`; answers the removed ids.
[[nodiscard]] AppResult<std::vector<std::string>> alle_konten_lokal_entfernen(Kern& kern);

// The refusal when the account's outbox still holds mail to send or drafts
// to save, begun at the provider or not, other than those `genannt` (client
// tokens the user was shown and agreed to drop); none when nothing waits.
[[nodiscard]] AppResult<std::optional<std::string>> wartende_post_pruefen(
    store::Store& store, std::string_view konto, const std::vector<std::string>& genannt = {});

}  // namespace kelvo::app
