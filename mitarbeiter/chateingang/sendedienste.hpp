#pragma once

// What a chat message brings on its way into the co-worker and what later
// parts of the program do with it: the Kel-Server's hand-over and the topic
// routing are filled in by their rooms, the chat's send road carries them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "mitarbeiter/chateingang/textdateien.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNachrichtUngueltig =
    "Bitte eine Nachricht mit höchstens 20.000 Zeichen eingeben.";
inline constexpr std::size_t kNachrichtZeichen = 20'000;

struct Chatnachricht {
    std::string text{};
    std::optional<std::int64_t> gespraech{};  // none: conversation 1
    std::optional<nlohmann::json> kontext{};  // the selected item as the interface sent it
    std::vector<ChatTextFile> dateien{};
    // The fingerprint of the card the panel showed for the approval the text names.
    std::optional<std::string> fingerabdruck{};
};

using Modellgriff = std::shared_ptr<const agent::KiVerbindung>;

// What later parts of the program do with a message; each default keeps the
// turn local and stores it in the conversation it was sent to.
struct Sendedienste {
    // The Kel-Server's context of a turn from its files and resolved mail.
    std::function<Ergebnis<nlohmann::json>(const std::filesystem::path&,
                                           std::span<const ChatTextFile>,
                                           const std::optional<nlohmann::json>& kontext)>
        kel_kontext_aufbereiten;
    // The Kel-Server's answer, or none when the turn stays local.
    std::function<Ergebnis<std::optional<nlohmann::json>>(
        MitarbeiterDb&, std::string_view text, const nlohmann::json& kontext, std::int64_t jetzt)>
        kel_chat_delegieren;
    // Routes a message without files to its topic, stores it with its chat job.
    std::function<Ergebnis<nlohmann::json>(
        MitarbeiterDb&, const std::filesystem::path& datenordner, const Modellgriff& modell,
        std::string_view text, const std::optional<nlohmann::json>& kontext, std::int64_t jetzt,
        const std::optional<std::string>& fingerabdruck)>
        nachricht_thema_zuordnen;
    // The work documents of attached files.
    Dokumentablage arbeitsdokument_ablegen = [](MitarbeiterDb& db, std::string_view name,
                                                std::string_view bytes,
                                                const nlohmann::json& quelle) {
        return mitarbeiter::arbeitsdokument_ablegen(db, name, bytes, quelle);
    };
};

}  // namespace kelvo::mitarbeiter
