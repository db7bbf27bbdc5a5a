#pragma once

// Whether and where a message was answered, looked up in the local store
// only: the later messages of its thread that lie in the sent folder or were
// sent from the account's own address, and a note on how far the local sent
// folder allows that conclusion.

#include <optional>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/model.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Thread rows looked at, newest first.
inline constexpr std::uint32_t antwort_faden_max = 200;

// No account: the main account of `ms_konto`. A message that is not stored
// is NotFound.
[[nodiscard]] AppResult<AntwortSucheDto> antwort_im_bestand_suchen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view id);

// The answers among the thread rows, latest first.
[[nodiscard]] std::vector<AntwortFundDto> antwortfunde_auswaehlen(
    const store::MessageRow& frage, const std::vector<store::MessageRow>& faden,
    const std::vector<core::Folder>& ordner, std::string_view konto);

}  // namespace kelvo::app
