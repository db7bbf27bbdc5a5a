#pragma once

// What goes with a turn to the Kel-Server besides its text: the attached text files, the mail
// included in the chat and Kel's previous message, as context items held against what the
// connected server accepts, with the notice that tells the user what went along.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"
#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::size_t kKelAnlagenHoechst = 16;
inline constexpr std::size_t kKelAnlagenZeichen = 128'000;

struct ContextItem {
    std::string type;
    std::string title;
    std::string content;
    std::optional<std::string> source;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("ContextItem", j::field("type", &ContextItem::type),
                         j::field("title", &ContextItem::title),
                         j::field("content", &ContextItem::content),
                         j::field("source", &ContextItem::source, j::omit_none))
            .objects_only();
    }
    friend bool operator==(const ContextItem&, const ContextItem&) = default;
};

// The attached files' items and at most one item for the included mail.
struct KelAnlagen {
    std::vector<ContextItem> dateien;
    std::optional<ContextItem> mail;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("KelAnlagen", j::field("dateien", &KelAnlagen::dateien),
                         j::field("mail", &KelAnlagen::mail))
            .objects_only();
    }
};

struct GepruefteAnlagen {
    std::vector<ContextItem> items;
    std::optional<std::string> notice;
};

// UTF-16 units of title, content and source, over all items.
[[nodiscard]] std::size_t kel_anlagen_groesse(std::span<const ContextItem> items);
// Compact JSON array; "[]" for none.
[[nodiscard]] std::string kel_anlagen_json(std::span<const ContextItem> items);
// Reads a stored array strictly (a missing required member makes it unreadable).
[[nodiscard]] std::optional<std::vector<ContextItem>> kel_anlagen_lesen(std::string_view text);

// The files (through the chat's text-file check) and the included mail, which `kontext`
// describes as the chat's mail reference resolves it; the mail's text and recipients are
// read through the runtime's reader.
[[nodiscard]] Ergebnis<KelAnlagen> kel_anlagen_bauen(app::Betrieb& b,
                                                     std::span<const ChatTextFile> dateien,
                                                     const std::optional<nlohmann::json>& kontext);
// The same with the mail's text blocks and recipients already at hand (tests, the benchmark).
struct KelMailInhalt {
    std::vector<std::string> body;
    std::vector<core::Address> an;
    std::vector<core::Address> cc;
};
[[nodiscard]] ContextItem kel_mail_anlage(const nlohmann::json& kontext, const KelMailInhalt& mail);

// The items to send to a server of this version, and the run's notice.
[[nodiscard]] Ergebnis<GepruefteAnlagen> kel_anlagen_pruefen(std::string_view version,
                                                             const KelAnlagen& anlagen);

// Kel's previous message of the conversation as an item, unless it is a posted server answer.
[[nodiscard]] Ergebnis<std::optional<ContextItem>> kel_vorige_nachricht_kontext(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
