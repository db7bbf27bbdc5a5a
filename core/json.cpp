/*
 * Moves byte lists and generic JSON values between the token tape and compact text, and holds
 * helpers that look up, compare and quote them. Text is turned into a tape first; a Cursor then
 * walks it and read_any rebuilds the value, calling itself for each element or member. The way
 * back is write_any, which recurses in the same shape and appends to a string through a Writer.
 * Failures travel up as a Status and end the walk at the first one.
 */
#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/base64url.hpp"
#include "core/utf8.hpp"

namespace kelvo::core::json {

namespace detail {

// ---------------------------------------------------------------------------------------------
// Bytes and generic values

Status Coder<std::vector<std::uint8_t>>::read(Cursor& c, std::vector<std::uint8_t>& out) {
    if (c.kind() != Tok::begin_array) return std::unexpected(c.invalid_type("a sequence"));
    c.enter();
    // Replaces whatever the caller had in `out`; a failure further on leaves the bytes read up to
    // then.
    out.clear();
    while (c.more()) {
        // Appends bytes in one go where the cursor can hand over a run. An empty run means the
        // next element has to go through the checked single-byte reader, which either moves past
        // it or ends the loop with its failure.
        const auto run = c.take_byte_run();
        if (!run.empty()) {
            out.insert(out.end(), run.begin(), run.end());
            continue;
        }
        std::uint8_t byte = 0;
        if (auto st = Coder<std::uint8_t>::read(c, byte); !st) return st;
        out.push_back(byte);
    }
    return {};
}

void Coder<std::vector<std::uint8_t>>::write(Writer& w, const std::vector<std::uint8_t>& v) {
    w.bytes(v);
}

Status read_base64_bytes(Cursor& c, std::vector<std::uint8_t>& out) {
    // Expects the cursor to stand at a string, which read_field_value checks before calling. The
    // mark lets a failed decode go back, so that the error is made with the cursor at the text
    // itself. `out` is assigned only after decoding succeeded.
    const auto m = c.mark();
    const auto bytes = base64_streng_dekodieren(c.take_string());
    if (!bytes) {
        c.reset(m);
        return std::unexpected(c.invalid_type("Base64 text or a sequence of bytes"));
    }
    out.assign(bytes->begin(), bytes->end());
    return {};
}

void write_base64_bytes(Writer& w, const std::vector<std::uint8_t>& v) { w.base64(v); }

Status read_any(Cursor& c, nlohmann::json& out, bool doppelte_ablehnen) {
    switch (c.kind()) {
        case Tok::null:
            c.take_null();
            out = nullptr;
            return {};
        case Tok::boolean:
            out = c.take_bool();
            return {};
        case Tok::integer:
            out = c.take_integer();
            return {};
        case Tok::unsigned_:
            out = c.take_unsigned();
            return {};
        case Tok::floating:
            out = c.take_float();
            return {};
        case Tok::string:
            out = std::string(c.take_string());
            return {};
        case Tok::begin_array: {
            c.enter();
            out = nlohmann::json::array();
            while (c.more()) {
                nlohmann::json e;
                if (auto st = read_any(c, e, doppelte_ablehnen); !st) return st;
                out.push_back(std::move(e));
            }
            return {};
        }
        case Tok::begin_object: {
            c.enter();
            out = nlohmann::json::object();
            std::string_view key;
            while (c.next_key(key)) {
                // Looks only at the object being built, so {"a":{"b":1},"b":2} passes while
                // {"a":{"b":1,"b":2}} fails on the inner `b`. The test has to come before the
                // assignment below, which would replace the earlier entry.
                if (doppelte_ablehnen && out.contains(key))
                    return std::unexpected(
                        c.error_after("duplicate field `" + std::string(key) + "`"));
                nlohmann::json e;
                if (auto st = read_any(c, e, doppelte_ablehnen); !st) return st;
                // Without the duplicate check a later value wins: {"a":1,"a":2} gives 2.
                out[std::string(key)] = std::move(e);
            }
            return {};
        }
        default:
            return std::unexpected(c.error_after("expected value"));
    }
}

void write_any(Writer& w, const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null:
        // A discarded value has no JSON form; null keeps the surrounding text well formed.
        case T::discarded:
            w.null();
            break;
        case T::boolean:
            w.boolean(v.get<bool>());
            break;
        case T::number_integer:
            w.integer(v.get<std::int64_t>());
            break;
        case T::number_unsigned:
            w.unsigned_(v.get<std::uint64_t>());
            break;
        case T::number_float:
            w.floating(v.get<double>());
            break;
        case T::string:
            w.string(v.get_ref<const std::string&>());
            break;
        case T::binary:
            w.bytes(v.get_binary());
            break;
        case T::array: {
            w.raw('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) w.raw(',');
                first = false;
                write_any(w, e);
            }
            w.raw(']');
            break;
        }
        case T::object: {
            w.raw('{');
            bool first = true;
            for (const auto& [k, e] : v.items()) {
                if (!first) w.raw(',');
                first = false;
                w.key(k);
                write_any(w, e);
            }
            w.raw('}');
            break;
        }
    }
}

const nlohmann::json& member_or_null(const nlohmann::json& object, std::string_view key) {
    // Static because a reference to it is returned and must outlive the call. A found member is
    // instead returned by reference into `object` and lives no longer than that.
    static const nlohmann::json null_value;
    if (!object.is_object()) return null_value;
    const auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

nlohmann::json text_to_value(const std::string& text) {
    // `json` names the enclosing namespace here, not nlohmann's type, so the strict text rules
    // apply.
    auto v = json::parse(text);
    // Text that is refused becomes null, since to_value, which falls back to this function,
    // returns a plain value and cannot report a failure.
    return v ? std::move(*v) : nlohmann::json();
}

}  // namespace detail

ReadResult<nlohmann::json> parse(std::string_view text) {
    auto tape = detail::tape_from_text(text);
    if (!tape) return std::unexpected(std::move(tape.error()));
    return detail::read_whole<nlohmann::json>(*tape);
}

ReadResult<nlohmann::json> parse_ohne_doppelte(std::string_view text) {
    auto tape = detail::tape_from_text(text);
    if (!tape) return std::unexpected(std::move(tape.error()));
    // Drives the cursor itself because read_whole has no parameter for the duplicate flag.
    detail::Cursor c(*tape);
    nlohmann::json out;
    if (auto st = detail::read_any(c, out, true); !st)
        return std::unexpected(std::move(st.error()));
    return out;
}

bool has_argument(const nlohmann::json& arguments, std::string_view key) {
    return arguments.is_object() && arguments.find(key) != arguments.end();
}

std::string dump(const nlohmann::json& value) {
    std::string out;
    detail::Writer w(out);
    detail::write_any(w, value);
    return out;
}

std::string quote(std::string_view text) {
    std::string out;
    detail::Writer w(out);
    w.string(text);
    return out;
}

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, the UTF-8 byte 0xC3 would be -61 and count as below 0x20. As
        // unsigned it is 195 and passes through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

bool gleich(const nlohmann::json& a, const nlohmann::json& b) {
    using T = nlohmann::json::value_t;
    if (a.is_number() && b.is_number()) {
        const bool af = a.type() == T::number_float;
        const bool bf = b.type() == T::number_float;
        // One floating side alone means unequal, so 1 and 1.0 differ; two floats compare as
        // doubles, by which NaN does not equal itself.
        if (af || bf) return af && bf && a.get<double>() == b.get<double>();
        // The sign is settled before the unsigned comparison. Otherwise a signed -1 would convert
        // to 18446744073709551615 and equal that unsigned number.
        const bool an = a.type() == T::number_integer && a.get<std::int64_t>() < 0;
        const bool bn = b.type() == T::number_integer && b.get<std::int64_t>() < 0;
        if (an != bn) return false;
        return an ? a.get<std::int64_t>() == b.get<std::int64_t>()
                  : a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        // Recurses instead of using ==, which in nlohmann treats 1 and 1.0 as equal, so [1] and
        // [1.0] stay different.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!gleich(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        // With equal sizes and unique keys, finding each key of `a` in `b` is enough; no second
        // pass over `b` is needed.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto jt = b.find(it.key());
            if (jt == b.end() || !gleich(*it, *jt)) return false;
        }
        return true;
    }
    // Numbers, arrays and objects have returned above, so the library's looser number comparison
    // cannot come into play.
    return a == b;
}

}  // namespace kelvo::core::json
