#pragma once

// Payload records that commands take, and the framing of answers that are
// not a record of their own: inbox rules, window requests and the pending
// chat hand-over of a window.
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

}  // namespace kelvo::shell
