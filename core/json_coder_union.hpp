/*
 * Reads and writes a std::variant as JSON, with a tag that says which alternative it holds. The
 * tagging style is fixed at compile time, and either path turns the tag into an index with find
 * and lets read_alternative decode that type into the variant. With internal tagging the object is
 * scanned for its tag first and then read again from the start, so the tag may stand anywhere
 * among the keys. All steps move one shared Cursor.
 */
#pragma once

// The coder of tagged unions: each alternative by its tag, as an object or an array. Included
// through json_coder.hpp.

#include "core/json_coder_satz.hpp"

namespace kelvo::core::json {

namespace detail {

// Applies only to variants whose Union specialisation supplies tags. Position is the link: tags[1]
// names the second type in Ts, and the assertion below compares the counts, not the order.
template <class... Ts>
requires requires { Union<std::variant<Ts...>>::tags; }
struct Coder<std::variant<Ts...>> {
    using V = std::variant<Ts...>;
    using U = Union<V>;
    static_assert(U::tags.size() == sizeof...(Ts));

    static std::string expected_list() { return enum_list(U::tags.data(), U::tags.size()); }

    static std::optional<std::size_t> find(std::string_view tag) {
        for (std::size_t i = 0; i < U::tags.size(); ++i)
            if (U::tags[i] == tag) return i;
        return std::nullopt;
    }

    // Reads alternative `idx` as a record; `how` selects object body / array body / whole value.
    template <std::size_t I = 0>
    static Status read_alternative(std::size_t idx, Cursor& c, V& out, int how) {
        // Turns the run-time idx into a compile-time I: idx 2 passes I = 0 and I = 1 before A is
        // the third type. Callers pass an index from find, so the last branch just ends the
        // recursion.
        if constexpr (I < sizeof...(Ts)) {
            if (idx != I) return read_alternative<I + 1>(idx, c, out, how);
            using A = std::variant_alternative_t<I, V>;
            A value{};
            // The 1 accounts for the tag, which read_internal has already taken as the first array
            // element.
            Status st = how == 0   ? Coder<A>::read(c, value)
                        : how == 1 ? read_object_body(c, value)
                                   : read_array_body(c, value, 1);
            if (!st) return st;
            // Reached only after a complete read, so a failing alternative leaves out unchanged.
            out.template emplace<I>(std::move(value));
            return {};
        } else {
            return {};
        }
    }

    static Status unknown(Cursor& c, std::string_view tag) {
        return std::unexpected(c.error_after("unknown variant `" + std::string(tag) +
                                             "`, expected " + expected_list()));
    }

    static Status read_external(Cursor& c, V& out) {
        switch (c.kind()) {
            // A bare string always fails here: even a known tag comes without the content of its
            // alternative.
            case Tok::string: {
                const auto tag = c.take_string();
                if (!find(tag)) return unknown(c, tag);
                using A0 = std::variant_alternative_t<0, V>;
                const bool newtype = A0::json_fields().kind == RecordKind::plain;
                auto e = c.error_after(newtype ? "invalid type: unit variant, expected "
                                                 "newtype variant"
                                               : "invalid type: unit variant, expected "
                                                 "struct variant");
                e.kind = ReadError::Kind::unit_variant;
                return std::unexpected(std::move(e));
            }
            case Tok::begin_object: {
                // Only a generic value is measured up front. In text a second key shows up after
                // the first alternative has been read, at the Tok::key check below, when out is
                // already set.
                if (!c.text_mode() && c.object_size() != 1) {
                    c.skip();
                    return std::unexpected(
                        c.error_after("invalid value: map, expected map with a single key"));
                }
                c.enter();
                std::string_view tag;
                if (!c.next_key(tag)) return std::unexpected(c.error_after("expected value"));
                const auto idx = find(tag);
                if (!idx) return unknown(c, tag);
                if (auto st = read_alternative(*idx, c, out, 0); !st) return st;
                if (c.kind() == Tok::key)
                    return std::unexpected(c.error_after(
                        c.text_mode() ? "expected value"
                                      : "invalid value: map, expected map with a single key"));
                // No key is left, so this call just steps past the end of the object for the
                // caller's next read.
                c.next_key(tag);
                return {};
            }
            default:
                if (c.text_mode()) return std::unexpected(c.error_at("expected value"));
                return std::unexpected(c.invalid_type("string or map"));
        }
    }

    static Status read_internal(Cursor& c, V& out) {
        const std::string expected = "internally tagged enum " + std::string(U::name);
        const bool outer_buffered = c.buffered;
        // While this is set, named enumerations in the body also accept an index number. Restore
        // brings back the former value on each return, so a nested union cannot clear it for the
        // outer one.
        c.buffered = true;
        struct Restore {
            Cursor& c;
            bool b;
            ~Restore() { c.buffered = b; }
        } restore{c, outer_buffered};
        switch (c.kind()) {
            case Tok::begin_object: {
                c.enter();
                // Lies behind the opening brace, so the later reset replays all keys: for
                // {"n":3,"art":"zwei"} the scan skips n, finds art, and the record is then read
                // from n again.
                const auto body = c.mark();
                std::optional<std::size_t> idx;
                bool seen = false;
                std::string_view key;
                while (c.next_key(key)) {
                    if (key != U::tag_key) {
                        c.skip();
                        continue;
                    }
                    if (seen)
                        return std::unexpected(
                            c.error_after("duplicate field `" + std::string(U::tag_key) + "`"));
                    seen = true;
                    if (c.kind() != Tok::string)
                        return std::unexpected(c.invalid_type("variant identifier"));
                    const auto tag = c.take_string();
                    idx = find(tag);
                    if (!idx) return unknown(c, tag);
                }
                if (!seen)
                    return std::unexpected(
                        c.error_after("missing field `" + std::string(U::tag_key) + "`"));
                c.reset(body);
                // Tells the record reader which key to expect besides its fields, since the
                // replayed body still contains the tag.
                c.tag_key = U::tag_key;
                return read_alternative(*idx, c, out, 1);
            }
            case Tok::begin_array: {
                c.enter();
                if (!c.more())
                    return std::unexpected(
                        c.error_after("invalid length 0, expected tuple of 2 elements"));
                if (c.kind() != Tok::string)
                    return std::unexpected(c.invalid_type("variant identifier"));
                const auto tag = c.take_string();
                const auto idx = find(tag);
                if (!idx) return unknown(c, tag);
                return read_alternative(*idx, c, out, 2);
            }
            default:
                return std::unexpected(c.invalid_type(expected));
        }
    }

    static Status read(Cursor& c, V& out) {
        if constexpr (U::tagging == Tagging::external)
            return read_external(c, out);
        else
            return read_internal(c, out);
    }

    // External tagging nests the alternative under its tag; internal tagging puts the tag first
    // and the fields beside it. A valueless variant makes std::visit throw before anything is
    // written.
    static void write(Writer& w, const V& v) {
        std::visit(
            [&](const auto& alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                const auto tag = U::tags[v.index()];
                w.raw('{');
                if constexpr (U::tagging == Tagging::external) {
                    w.key(tag);
                    Coder<A>::write(w, alt);
                } else {
                    w.key(U::tag_key);
                    w.string(tag);
                    Coder<A>::write_fields(w, alt, false);
                }
                w.raw('}');
            },
            v);
    }
};

}  // namespace detail

}  // namespace kelvo::core::json
