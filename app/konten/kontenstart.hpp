#pragma once

// The stored accounts at start and after a core exchange: the main account's
// core with every further account entered into it. An account that cannot be
// built is left out with a line on standard error; the others still come.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/konten/kontoarten.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

// Enters a further account or shared mailbox into the core (its own store
// connection, its row, the attachment registry); the core stays unchanged
// on failure.
[[nodiscard]] AppResult<void> konto_im_kern_eintragen(Kernzustand& kern, const std::string& konto,
                                                      std::unique_ptr<core::Backend> anbieter);

// Enters every stored account other than `hauptkonto`, with its shared
// mailboxes, into the core; failures go to standard error.
void weitere_konten_anbinden(Kernzustand& kern, const Kontoarten& arten,
                             const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
                             std::string_view hauptkonto);

// The core of `konto` with its provider, its shared mailboxes and the further accounts
// entered. The problems of its shared mailboxes go into `hinweis` one after the other (the
// last one stays), without one to standard error.
[[nodiscard]] std::expected<Kernzustand, std::string> kern_mit_hauptkonto_oeffnen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    std::unique_ptr<core::Backend> anbieter, const std::string& konto,
    Hinweisfach* hinweis = nullptr);

// The core of the stored main account; none when no main account is stored.
[[nodiscard]] std::optional<std::expected<Kernzustand, std::string>> hauptkonto_oeffnen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    Hinweisfach* hinweis = nullptr);

}  // namespace kelvo::app
