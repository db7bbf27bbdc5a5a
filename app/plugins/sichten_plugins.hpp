#pragma once

// The view records of installed plugins: a plugin with its manifest data,
// state and rights, its page contributions, the office editor's state and
// font catalogue, a running installation, an update on offer and a removal.
// Written as the records of app/mail/sichten_mail.hpp are: every key, in
// declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "platform/fenster/fenster.hpp"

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

// The state of the plugin with the id "editor".
struct PluginEditorDto {
    bool da = false;
    std::string klage;
    std::string name = "Editor";
    std::string fassung;
    std::string lizenz;
    std::string quelltext;
    std::string ursprung;
    std::string einstieg;
    std::vector<std::string> endungen;
    std::vector<std::string> vorlagen;
    std::vector<std::string> kann;

    friend bool operator==(const PluginEditorDto&, const PluginEditorDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginEditorDto;
        return json::record(
            "PluginEditorDto", json::field("da", &T::da), json::field("klage", &T::klage),
            json::field("name", &T::name), json::field("fassung", &T::fassung),
            json::field("lizenz", &T::lizenz), json::field("quelltext", &T::quelltext),
            json::field("ursprung", &T::ursprung), json::field("einstieg", &T::einstieg),
            json::field("endungen", &T::endungen), json::field("vorlagen", &T::vorlagen),
            json::field("kann", &T::kann));
    }
};

// The origin the frames of a scheme's pages really have, as the window host serves them; empty
// for an empty scheme (a model plugin has no pages).
[[nodiscard]] std::string plugin_ursprung(std::string_view schema,
                                          const platform::Fensterhost& host);

// What the user is asked to agree to before a checked package is put in place.
struct PluginBestaetigungDto {
    std::string kennung;
    std::string name;
    std::string fassung;
    std::string schluessel;  // the signing key's id
    std::string sha256;      // of the archive
    std::vector<TextPaar> rechte;
    std::vector<std::string> neu;  // the rights the installed version did not ask for

    friend bool operator==(const PluginBestaetigungDto&, const PluginBestaetigungDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginBestaetigungDto;
        return json::record("PluginBestaetigungDto", json::field("kennung", &T::kennung),
                            json::field("name", &T::name), json::field("fassung", &T::fassung),
                            json::field("schluessel", &T::schluessel),
                            json::field("sha256", &T::sha256), json::field("rechte", &T::rechte),
                            json::field("neu", &T::neu));
    }
};

// The state of a running plugin installation.
struct PluginHolStandDto {
    bool laeuft = false;
    std::string phase;
    std::uint64_t geholt = 0;
    std::uint64_t gesamt = 0;  // 0 while unknown
    std::string text;
    std::string klage;
    std::string fassung;
    bool neustart = false;
    std::optional<PluginBestaetigungDto> bestaetigung;  // only while "bestaetigen"

    friend bool operator==(const PluginHolStandDto&, const PluginHolStandDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginHolStandDto;
        return json::record("PluginHolStandDto", json::field("laeuft", &T::laeuft),
                            json::field("phase", &T::phase), json::field("geholt", &T::geholt),
                            json::field("gesamt", &T::gesamt), json::field("text", &T::text),
                            json::field("klage", &T::klage), json::field("fassung", &T::fassung),
                            json::field("neustart", &T::neustart),
                            json::field("bestaetigung", &T::bestaetigung));
    }
};

struct PluginNachschubDto {
    bool da = false;
    std::string fassung;
    std::string paket;
    std::string hinweise;

    friend bool operator==(const PluginNachschubDto&, const PluginNachschubDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginNachschubDto;
        return json::record("PluginNachschubDto", json::field("da", &T::da),
                            json::field("fassung", &T::fassung), json::field("paket", &T::paket),
                            json::field("hinweise", &T::hinweise));
    }
};

struct PluginEntferntDto {
    std::string kennung;
    std::vector<std::string> fassungen;
    std::uint64_t bytes = 0;

    friend bool operator==(const PluginEntferntDto&, const PluginEntferntDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginEntferntDto;
        return json::record("PluginEntferntDto", json::field("kennung", &T::kennung),
                            json::field("fassungen", &T::fassungen),
                            json::field("bytes", &T::bytes));
    }
};

// The font catalogue of the office editor.
struct SchriftenStandDto {
    bool da = false;
    std::uint64_t familien = 0;
    std::uint64_t dateien = 0;
    std::vector<std::string> quellen;
    std::string ordner;
    std::vector<std::string> klagen;

    friend bool operator==(const SchriftenStandDto&, const SchriftenStandDto&) = default;
    static constexpr auto json_fields() {
        using T = SchriftenStandDto;
        return json::record(
            "SchriftenStandDto", json::field("da", &T::da), json::field("familien", &T::familien),
            json::field("dateien", &T::dateien), json::field("quellen", &T::quellen),
            json::field("ordner", &T::ordner), json::field("klagen", &T::klagen));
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
