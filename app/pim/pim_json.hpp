#pragma once

// Stored items as JSON values for the co-worker's tools: the forms of notes,
// tasks, contacts and postal addresses, and of a mail's occasion, addresses
// and attachments. Every key is always present (absent values as null); as
// generic values the keys come out in ascending byte order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

[[nodiscard]] nlohmann::json note_als_json(const std::optional<core::Note>& note);
[[nodiscard]] nlohmann::json task_als_json(const std::optional<core::Task>& task);
[[nodiscard]] nlohmann::json contact_als_json(const std::optional<core::Contact>& contact);
[[nodiscard]] nlohmann::json anschrift_als_json(const std::optional<core::Anschrift>& anschrift);
[[nodiscard]] nlohmann::json anlass_als_json(const AnlassDto& anlass);
[[nodiscard]] nlohmann::json adresse_als_json(const core::Address& adresse);
[[nodiscard]] nlohmann::json dateiinfo_json(const AnhangDto& anhang);

// The kinds of item the reading tools show by id.
enum class Pimart : std::uint8_t { Notiz, Aufgabe, Kontakt };

// The form of one note, task or contact for the reading tools; a missing item is null.
[[nodiscard]] std::expected<nlohmann::json, AppError> pim_eintrag_laden(
    store::Store& store, const std::optional<std::string>& konto, Pimart art, std::string_view id);

}  // namespace kelvo::app
