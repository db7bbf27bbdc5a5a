#pragma once

// The mail assistant's view of one received mail: the context text every
// assistant prompt about a mail carries (the earlier messages of the thread,
// sender, subject, the address form and the body), and the assessment of the
// mail (a few points, an urgency, whether it expects an answer).

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "agent/anrede.hpp"
#include "agent/ki_verbindung.hpp"
#include "agent/modellfehler.hpp"
#include "core/json.hpp"

namespace kelvo::agent {

// An answer of the model together with the tokens the call used.
template <class T>
struct MitVerbrauch {
    T antwort;
    Verbrauch verbrauch;
};

// One earlier message of the thread.
struct VerlaufEintrag {
    std::string zeit;    // received, as DD.MM.YYYY HH:MM
    std::string name;    // sender's name, else address
    std::string text;    // never blank
    bool eigen = false;  // written from the account itself

    friend bool operator==(const VerlaufEintrag&, const VerlaufEintrag&) = default;
};

// Everything an assistant prompt needs about one received mail.
struct AssistKontext {
    std::string konto;
    std::string absender;  // the sender as shown
    std::string betreff;
    std::string text;                     // the plain body, possibly empty
    std::vector<VerlaufEintrag> verlauf;  // oldest first
    std::shared_ptr<const KiVerbindung> verbindung;
    std::optional<Anredeform> anrede;
};

enum class Prioritaet : std::uint8_t { hoch, mittel, niedrig };
constexpr std::array<std::string_view, 3> json_names(Prioritaet) {
    return {"hoch", "mittel", "niedrig"};
}

struct Assessment {
    Prioritaet priority = Prioritaet::mittel;
    std::vector<std::string> bullets;
    bool needs_reply = false;

    friend bool operator==(const Assessment&, const Assessment&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Assessment;
        return json::record("Assessment", json::field("priority", &T::priority),
                            json::field("bullets", &T::bullets),
                            json::field("needs_reply", &T::needs_reply));
    }
};

// The text about the mail that goes to the model as the user message.
[[nodiscard]] std::string assist_kontext_text(const AssistKontext& kontext);

// The fixed instruction of the assessment and its answer schema.
[[nodiscard]] std::string_view einschaetzung_anweisung();
[[nodiscard]] nlohmann::json einschaetzung_schema();

// One model call; the caller books the usage (also of a `FormFehler`).
[[nodiscard]] std::expected<MitVerbrauch<Assessment>, AssistFehler> mail_einschaetzen(
    const KiVerbindung& verbindung, const AssistKontext& kontext, std::stop_token stopp = {});

// What follows this in an error text is for the curious (the reader's English, the raw
// answer): the interface shows it behind "Technische Details" only.
inline constexpr std::string_view kTechnischeDetails = " — Technische Details: ";

// The reader's refusal as a German reason ("ein Pflichtfeld fehlt („kind“)").
[[nodiscard]] std::string lesefehler_grund(const core::json::ReadError& fehler);

// The error for an answer the reader refused: the German reason, then behind the details'
// mark the reader's message and the first 200 characters of the answer.
[[nodiscard]] FormFehler antwort_lesefehler(std::string_view antwort, Verbrauch verbrauch,
                                            const core::json::ReadError& fehler);

// Blank: nothing left after removing Unicode white space at both ends.
[[nodiscard]] bool ist_leer(std::string_view text);

}  // namespace kelvo::agent
