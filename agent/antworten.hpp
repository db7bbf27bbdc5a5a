#pragma once

// The fixed shapes in which the model answers the assistant tasks and the
// writing help, and their strict reading. An answer is one JSON value with
// only white space around it (the client has already removed a thinking block
// and a code fence); keys the record does not know are skipped, a record may
// come as an array of its values in field order, and nothing else is
// repaired. Whether the texts read are usable is the callers' check.

#include <string>
#include <string_view>
#include <vector>

#include "agent/signaturkontakt.hpp"
#include "core/json.hpp"

namespace kelvo::agent {

// One decision the recipient can take on a mail.
struct ReplyOption {
    std::string kind;
    std::string title;
    std::string effect;
    std::vector<std::string> needs;  // empty when the key is absent

    friend bool operator==(const ReplyOption&, const ReplyOption&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = ReplyOption;
        return json::record("ReplyOption", json::field("kind", &T::kind),
                            json::field("title", &T::title), json::field("effect", &T::effect),
                            json::field("needs", &T::needs, json::defaulted));
    }
};

// One possible reply: its stance and a text of one or two sentences.
struct Draft {
    std::string title;
    std::string preview;

    friend bool operator==(const Draft&, const Draft&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Draft;
        return json::record("Draft", json::field("title", &T::title),
                            json::field("preview", &T::preview));
    }
};

// One task that follows for the recipient; `due` is free text from the mail.
struct TaskItem {
    std::string title;
    std::string due;

    friend bool operator==(const TaskItem&, const TaskItem&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = TaskItem;
        return json::record("TaskItem", json::field("title", &T::title),
                            json::field("due", &T::due));
    }
};

// The answer records share the reader name "H".
struct DraftsAnswer {
    std::vector<Draft> drafts;

    friend bool operator==(const DraftsAnswer&, const DraftsAnswer&) = default;
    static constexpr auto json_fields() {
        return core::json::record("H", core::json::field("drafts", &DraftsAnswer::drafts));
    }
};

struct TasksAnswer {
    std::vector<TaskItem> tasks;

    friend bool operator==(const TasksAnswer&, const TasksAnswer&) = default;
    static constexpr auto json_fields() {
        return core::json::record("H", core::json::field("tasks", &TasksAnswer::tasks));
    }
};

struct MeetingAnswer {
    std::string title;
    std::string note;
    std::vector<std::string> slots;

    friend bool operator==(const MeetingAnswer&, const MeetingAnswer&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = MeetingAnswer;
        return json::record("H", json::field("title", &T::title), json::field("note", &T::note),
                            json::field("slots", &T::slots));
    }
};

struct ContextAnswer {
    std::string note;
    std::vector<std::string> points;

    friend bool operator==(const ContextAnswer&, const ContextAnswer&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = ContextAnswer;
        return json::record("H", json::field("note", &T::note), json::field("points", &T::points));
    }
};

struct TranslationAnswer {
    std::string text;

    friend bool operator==(const TranslationAnswer&, const TranslationAnswer&) = default;
    static constexpr auto json_fields() {
        return core::json::record("H", core::json::field("text", &TranslationAnswer::text));
    }
};

struct OptionsAnswer {
    std::string request;
    std::vector<ReplyOption> options;

    friend bool operator==(const OptionsAnswer&, const OptionsAnswer&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = OptionsAnswer;
        return json::record("H", json::field("request", &T::request),
                            json::field("options", &T::options));
    }
};

struct ReplyAnswer {
    std::string subject;
    std::string text;

    friend bool operator==(const ReplyAnswer&, const ReplyAnswer&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = ReplyAnswer;
        return json::record("H", json::field("subject", &T::subject),
                            json::field("text", &T::text));
    }
};

// The writing help's subject line, and the text of its other operations.
struct BetreffAntwort {
    std::string betreff;

    friend bool operator==(const BetreffAntwort&, const BetreffAntwort&) = default;
    static constexpr auto json_fields() {
        return core::json::record("H", core::json::field("betreff", &BetreffAntwort::betreff));
    }
};

struct TextAntwort {
    std::string text;

    friend bool operator==(const TextAntwort&, const TextAntwort&) = default;
    static constexpr auto json_fields() {
        return core::json::record("H", core::json::field("text", &TextAntwort::text));
    }
};

// Reads the model's answer text into one of the records above (or a
// `Signaturkontakt`); the error's text ends in " at line L column C".
template <class T>
[[nodiscard]] core::json::ReadResult<T> antwort_lesen(std::string_view text) {
    return core::json::from_json<T>(text);
}

}  // namespace kelvo::agent
