#pragma once

// The assistant's tasks on one received mail (reply drafts, follow-up tasks,
// an appointment, a classification, a translation, the decision options, the
// reply for a chosen decision, the sender's signature contact): each kind's
// instruction, answer schema, budget and usage label, one run against the
// model and the check of its answer. Nothing is stored, repeated or repaired.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "agent/antworten.hpp"
#include "agent/assist.hpp"
#include "agent/schreiben.hpp"
#include "agent/signaturkontakt.hpp"

namespace kelvo::agent {

namespace assist_task {
struct Drafts {
    std::string tone;
    friend bool operator==(const Drafts&, const Drafts&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("AssistTask::Drafts",
                                          core::json::field("tone", &Drafts::tone));
    }
};
struct Tasks {
    friend bool operator==(const Tasks&, const Tasks&) = default;
    static constexpr auto json_fields() { return core::json::variant_record("AssistTask::Tasks"); }
};
struct Meeting {
    friend bool operator==(const Meeting&, const Meeting&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("AssistTask::Meeting");
    }
};
struct Context {
    friend bool operator==(const Context&, const Context&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("AssistTask::Context");
    }
};
struct Translation {
    std::string target;
    friend bool operator==(const Translation&, const Translation&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("AssistTask::Translation",
                                          core::json::field("target", &Translation::target));
    }
};
struct Options {
    friend bool operator==(const Options&, const Options&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("AssistTask::Options");
    }
};
struct Reply {
    std::string choice;
    std::string details;
    Laenge length = Laenge::mittel;
    friend bool operator==(const Reply&, const Reply&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        return json::variant_record("AssistTask::Reply", json::field("choice", &Reply::choice),
                                    json::field("details", &Reply::details),
                                    json::field("length", &Reply::length, json::defaulted));
    }
};
struct Contact {
    friend bool operator==(const Contact&, const Contact&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("AssistTask::Contact");
    }
};
}  // namespace assist_task

// One task; JSON {"art": kind, ...its keys}.
using AssistTask = std::variant<assist_task::Drafts, assist_task::Tasks, assist_task::Meeting,
                                assist_task::Context, assist_task::Translation,
                                assist_task::Options, assist_task::Reply, assist_task::Contact>;

// The contact case of an answer: the cleaned record under `kontakt`.
struct ContactAnswer {
    Signaturkontakt kontakt;
    friend bool operator==(const ContactAnswer&, const ContactAnswer&) = default;
    static constexpr auto json_fields() {
        return core::json::record("ContactAnswer",
                                  core::json::field("kontakt", &ContactAnswer::kontakt));
    }
};

// The checked answer, of the task's kind; written as {"kind": kind, ...}.
using AssistAnswer = std::variant<DraftsAnswer, TasksAnswer, MeetingAnswer, ContextAnswer,
                                  TranslationAnswer, OptionsAnswer, ReplyAnswer, ContactAnswer>;

// The kind's name ("drafts", …), usage label ("entwuerfe", …) and answer budget.
[[nodiscard]] std::string_view assist_art(const AssistTask& task);
[[nodiscard]] std::string_view assist_anlass(const AssistTask& task);
[[nodiscard]] std::uint32_t assist_budget(const AssistTask& task);

// The instruction for the model; only `reply` depends on the address form.
[[nodiscard]] std::string assist_anweisung(const AssistTask& task,
                                           std::optional<Anredeform> anrede);
[[nodiscard]] nlohmann::json assist_antwortschema(const AssistTask& task);

// Reads the answer into the kind's record and checks what the kind cannot do
// without; a failure is a `FormFehler` carrying `verbrauch`.
[[nodiscard]] std::expected<AssistAnswer, AssistFehler> assist_antwort_pruefen(
    const AssistTask& task, std::string_view antwort, Verbrauch verbrauch);

// Trimmed; blank and placeholder texts ("-", "n/a", "keine", …) become absent.
[[nodiscard]] std::optional<std::string> signaturfeld_bereinigen(
    const std::optional<std::string>& feld);

// One model call over the context's connection (none: `KeinEndpunkt`).
[[nodiscard]] std::expected<MitVerbrauch<AssistAnswer>, AssistFehler> assist_aufgabe_ausfuehren(
    const AssistKontext& kontext, const AssistTask& task, std::stop_token stopp = {});

}  // namespace kelvo::agent

template <>
struct kelvo::core::json::Union<kelvo::agent::AssistTask> {
    static constexpr std::string_view name = "AssistTask";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 8> tags{
        "drafts", "tasks", "meeting", "context", "translation", "options", "reply", "contact"};
    static constexpr std::string_view tag_key = "art";
};

template <>
struct kelvo::core::json::Union<kelvo::agent::AssistAnswer> {
    static constexpr std::string_view name = "AssistAnswer";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 8> tags{
        "drafts", "tasks", "meeting", "context", "translation", "options", "reply", "contact"};
    static constexpr std::string_view tag_key = "kind";
};
