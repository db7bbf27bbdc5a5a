#pragma once

// Payload records that commands take, and the framing of answers that are
// not a record of their own: attachments of a mail being sent, inbox rules,
// window requests, text pairs and the pending chat hand-over of a window.
//
// Arguments are read through the shared JSON record layer: by key from an
// object or by position from an array, unknown keys skipped, the layer's
// failure texts. Lists of records answer as arrays, an absent optional record
// as `null`, a map of texts as an object in byte order of its keys.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kelvo::shell {

namespace json = core::json;

// A file that the compose window attaches; `daten` is its bytes as Base64.
// The interface also sends `groesse`, which is skipped.
struct AnhangEingang {
    std::string name;
    std::string art;
    std::string daten;

    friend bool operator==(const AnhangEingang&, const AnhangEingang&) = default;
    static constexpr auto json_fields() {
        using T = AnhangEingang;
        return json::record("AnhangEingang", json::field("name", &T::name),
                            json::field("art", &T::art), json::field("daten", &T::daten));
    }
};

// One server-side inbox rule as the rule list shows it.
struct Posteingangsregel {
    std::string id;
    std::string name;
    bool aktiv = false;
    std::vector<std::string> von;
    std::optional<std::string> ziel;  // null: the rule moves nothing
    std::vector<std::string> subjectContains;

    friend bool operator==(const Posteingangsregel&, const Posteingangsregel&) = default;
    static constexpr auto json_fields() {
        using T = Posteingangsregel;
        return json::record("Posteingangsregel", json::field("id", &T::id),
                            json::field("name", &T::name), json::field("aktiv", &T::aktiv),
                            json::field("von", &T::von), json::field("ziel", &T::ziel),
                            json::field("subjectContains", &T::subjectContains));
    }
};

// A named request of the persona window to the main window; `detail` is
// passed on unchanged (null is a valid detail, a missing one is not).
struct WindowRequest {
    std::string name;
    nlohmann::json detail;

    friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
    static constexpr auto json_fields() {
        using T = WindowRequest;
        return json::record("WindowRequest", json::field("name", &T::name),
                            json::field("detail", &T::detail));
    }
};

// The chat hand-over between the main and the persona window.
struct ChatTransfer {
    std::int64_t conversationId = 0;
    std::string draft;
    nlohmann::json drafts = nlohmann::json::object();     // conversation -> unsent input
    nlohmann::json textFiles = nlohmann::json::object();  // conversation -> text files
    nlohmann::json context;  // any value; missing and null both mean none

    friend bool operator==(const ChatTransfer&, const ChatTransfer&) = default;
    static constexpr auto json_fields() {
        using T = ChatTransfer;
        return json::record("ChatTransfer", json::field("conversationId", &T::conversationId),
                            json::field("draft", &T::draft), json::field("drafts", &T::drafts),
                            json::field("textFiles", &T::textFiles),
                            json::field("context", &T::context, json::defaulted));
    }
};

// The pending hand-over of a window as `kel_window_transfer` answers it.
struct TransferEintrag {
    std::uint64_t id = 0;
    ChatTransfer payload;

    friend bool operator==(const TransferEintrag&, const TransferEintrag&) = default;
    static constexpr auto json_fields() {
        using T = TransferEintrag;
        return json::record("TransferEintrag", json::field("id", &T::id),
                            json::field("payload", &T::payload));
    }
};

// Two texts written as a two-element array, e.g. a right and its description.
struct TextPaar {
    std::string erstes;
    std::string zweites;

    friend bool operator==(const TextPaar&, const TextPaar&) = default;
};

}  // namespace kelvo::shell

namespace kelvo::core::json::detail {

template <>
struct Coder<kelvo::shell::TextPaar> {
    static Status read(Cursor& c, kelvo::shell::TextPaar& out) {
        if (c.kind() != Tok::begin_array)
            return std::unexpected(c.invalid_type("a tuple of size 2"));
        c.enter();
        for (std::string* ziel : {&out.erstes, &out.zweites}) {
            if (!c.more()) {
                return std::unexpected(c.error_after("invalid length " +
                                                     std::to_string(ziel == &out.erstes ? 0 : 1) +
                                                     ", expected a tuple of size 2"));
            }
            if (auto st = Coder<std::string>::read(c, *ziel); !st) return st;
        }
        if (c.more()) {
            if (c.text_mode()) return std::unexpected(c.error_at("trailing characters"));
            return std::unexpected(c.error_after("invalid length " +
                                                 std::to_string(2 + c.remaining()) +
                                                 ", expected a tuple of size 2"));
        }
        return {};
    }
    static void write(Writer& w, const kelvo::shell::TextPaar& p) {
        w.raw('[');
        w.string(p.erstes);
        w.raw(',');
        w.string(p.zweites);
        w.raw(']');
    }
};

}  // namespace kelvo::core::json::detail
