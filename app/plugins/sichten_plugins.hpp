#pragma once

// The view records of installed plugins: a plugin with its manifest data,
// state and rights, and its page contributions. Written as the records of
// app/mail/sichten_mail.hpp are: every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

// Two texts written as a two-element array, e.g. a right and its description.
struct TextPaar {
    std::string erstes;
    std::string zweites;

    friend bool operator==(const TextPaar&, const TextPaar&) = default;
};

// One page contribution of a plugin.
struct UiBeitrag {
    std::string id;
    std::string ort;
    std::string titel;
    std::string icon;
    std::string seite;

    friend bool operator==(const UiBeitrag&, const UiBeitrag&) = default;
    static constexpr auto json_fields() {
        using T = UiBeitrag;
        return json::record("UiBeitrag", json::field("id", &T::id), json::field("ort", &T::ort),
                            json::field("titel", &T::titel), json::field("icon", &T::icon),
                            json::field("seite", &T::seite));
    }
};

struct PluginUi {
    std::uint32_t vertrag = 0;
    std::vector<UiBeitrag> beitraege;

    friend bool operator==(const PluginUi&, const PluginUi&) = default;
    static constexpr auto json_fields() {
        using T = PluginUi;
        return json::record("PluginUi", json::field("vertrag", &T::vertrag),
                            json::field("beitraege", &T::beitraege));
    }
};

// An installed plugin; `rechte` pairs a right's word with its description.
struct PluginDto {
    std::optional<PluginUi> ui;  // null: the plugin has no pages
    std::string kennung;
    std::string name;
    std::string fassung;
    std::string lizenz;
    std::string quelltext;
    std::vector<std::string> endungen;
    std::string ordner;
    bool laeuft = false;
    std::string klage;
    std::vector<std::string> lizenzdateien;
    std::string nachschub;
    std::string ursprung;
    std::vector<TextPaar> rechte;

    friend bool operator==(const PluginDto&, const PluginDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginDto;
        return json::record(
            "PluginDto", json::field("ui", &T::ui), json::field("kennung", &T::kennung),
            json::field("name", &T::name), json::field("fassung", &T::fassung),
            json::field("lizenz", &T::lizenz), json::field("quelltext", &T::quelltext),
            json::field("endungen", &T::endungen), json::field("ordner", &T::ordner),
            json::field("laeuft", &T::laeuft), json::field("klage", &T::klage),
            json::field("lizenzdateien", &T::lizenzdateien),
            json::field("nachschub", &T::nachschub), json::field("ursprung", &T::ursprung),
            json::field("rechte", &T::rechte));
    }
};

}  // namespace kelvo::app

namespace kelvo::core::json::detail {

template <>
struct Coder<kelvo::app::TextPaar> {
    static Status read(Cursor& c, kelvo::app::TextPaar& out) {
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
    static void write(Writer& w, const kelvo::app::TextPaar& p) {
        w.raw('[');
        w.string(p.erstes);
        w.raw(',');
        w.string(p.zweites);
        w.raw(']');
    }
};

}  // namespace kelvo::core::json::detail
