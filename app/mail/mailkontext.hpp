#pragma once

// The assistant's view of one stored mail: its thread, sender, text and the
// address form of its sender (`mailkontext_laden`), and recording the form
// that a received mail shows (`anrede_fuer_mail`). The caller holds the core
// lock and hands in its store connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "agent/anrede.hpp"
#include "agent/assist.hpp"
#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// A failed thread query leaves the history empty; a stored address form
// wins over the one the mail shows, which counts only when certain.
[[nodiscard]] AppResult<agent::AssistKontext> mailkontext_laden(
    store::Store& store, std::string_view konto, std::string_view nachricht,
    std::shared_ptr<const agent::KiVerbindung> verbindung);

// The thread without the mail itself and without blank messages.
[[nodiscard]] std::vector<agent::VerlaufEintrag> verlauf_eintraege_bilden(
    const std::vector<store::MessageRow>& nachrichten, std::string_view eigene_id,
    std::string_view konto);

// Records the sender's form as inferred when the mail shows it for certain;
// the form exactly when a row was written. The user's own mail, an absent
// mail and an uncertain detection give none.
[[nodiscard]] AppResult<std::optional<agent::Anredeform>> anrede_fuer_mail(
    store::Store& store, std::optional<std::string_view> konto, std::string_view nachricht,
    std::int64_t jetzt_ms);

}  // namespace kelvo::app
