#pragma once

// Text files attached to a chat message: checked, kept as work documents of
// the conversation, and answered by one chat job that knows their ids —
// documents, message, job and their link together or not at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// None when the files may be stored, else the refusal.
[[nodiscard]] std::optional<std::string> textdateien_pruefen(std::span<const ChatTextFile> dateien);

// Stores one work document (name, bytes, source description) of the
// selected conversation and answers its id; the documents' owner fills it.
using Dokumentablage = std::function<Ergebnis<std::int64_t>(
    MitarbeiterDb&, std::string_view name, std::string_view bytes, const nlohmann::json& quelle)>;

// {conversationId, awaitingTopic false}.
[[nodiscard]] Ergebnis<nlohmann::json> nachricht_mit_textdateien_senden(
    MitarbeiterDb& db, std::string_view text, const std::optional<nlohmann::json>& kontext,
    std::span<const ChatTextFile> dateien, const Dokumentablage& arbeitsdokument_ablegen);

}  // namespace kelvo::mitarbeiter
