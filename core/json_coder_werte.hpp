/*
 * Maps single C++ values to JSON and back, with one Coder specialisation per kind of type. A
 * reader looks at the kind of the current token before taking it, and returns an error as its
 * Status when the kind or the range does not fit. Containers call the Coder of their element type
 * on the same Cursor, so nesting follows the C++ type, and the first error ends the whole read. A
 * successful read must leave the cursor behind its value, because the enclosing reader carries on
 * from there.
 */
#pragma once

// The coders of single values: text, booleans, numbers, optionals, lists, pairs, maps, generic
// values and enumerations by name. Included through json_coder.hpp.

#include "core/json_leser.hpp"
#include "core/json_schreiber.hpp"

namespace kelvo::core::json {

namespace detail {

std::string enum_list(const std::string_view* names, std::size_t n);  // "`a` or `b`", "one of .."
// `doppelte_ablehnen`: a key given twice in any object fails as it does in a record.
Status read_any(Cursor& c, nlohmann::json& out, bool doppelte_ablehnen = false);
// A `base64_text` field's value: standard Base64 with padding.
Status read_base64_bytes(Cursor& c, std::vector<std::uint8_t>& out);
void write_base64_bytes(Writer& w, const std::vector<std::uint8_t>& v);
void write_any(Writer& w, const nlohmann::json& v);

// Declared without a body, so using a type that has no specialisation fails at compile time.
template <class T>
struct Coder;

// True for std::optional itself, not for everything with a value_type: std::vector<int> has one,
// but it is not std::optional<int>.
template <class T>
concept OptionalLike = requires {
    typename T::value_type;
}
&&std::is_same_v<T, std::optional<typename T::value_type>>;

template <class T>
Status read(Cursor& c, T& out) {
    return Coder<T>::read(c, out);
}
template <class T>
void write(Writer& w, const T& v) {
    Coder<T>::write(w, v);
}

// The type name shown in range and kind errors. An integral type that is none of the eight, such
// as long long where std::int64_t is long, is called "integer".
template <class T>
constexpr std::string_view expected_name() {
    if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
    if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
    if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    return "integer";
}

template <>
struct Coder<std::string> {
    static Status read(Cursor& c, std::string& out) {
        if (c.kind() != Tok::string) return std::unexpected(c.invalid_type("a string"));
        out.assign(c.take_string());
        return {};
    }
    static void write(Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Coder<bool> {
    static Status read(Cursor& c, bool& out) {
        if (c.kind() != Tok::boolean) return std::unexpected(c.invalid_type("a boolean"));
        out = c.take_bool();
        return {};
    }
    static void write(Writer& w, bool b) { w.boolean(b); }
};

// bool is left to its own specialisation above, since std::is_integral_v holds for it too.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
         !std::is_same_v<T, char>) struct Coder<T> {
    static Status read(Cursor& c, T& out) {
        constexpr auto name = expected_name<T>();
        switch (c.kind()) {
            case Tok::unsigned_: {
                const std::uint64_t u = c.take_unsigned();
                // Compared as 64-bit unsigned before the cast, which would otherwise wrap
                // silently. For std::uint32_t, 4294967295 passes and 4294967296 is refused. The
                // number has been taken by then, hence error_after.
                if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return std::unexpected(c.error_after("invalid value: integer `" +
                                                         std::to_string(u) + "`, expected " +
                                                         std::string(name)));
                out = static_cast<T>(u);
                return {};
            }
            // This token stands for negative numbers, as the enumeration coder below also assumes.
            // So an unsigned T refuses it outright, and a signed T needs just the lower bound: for
            // std::int8_t, -128 passes and -129 fails.
            case Tok::integer: {
                const std::int64_t i = c.take_integer();
                if constexpr (std::is_unsigned_v<T>) {
                    return std::unexpected(c.error_after("invalid value: integer `" +
                                                         std::to_string(i) + "`, expected " +
                                                         std::string(name)));
                } else {
                    if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
                        return std::unexpected(c.error_after("invalid value: integer `" +
                                                             std::to_string(i) + "`, expected " +
                                                             std::string(name)));
                    out = static_cast<T>(i);
                    return {};
                }
            }
            default:
                return std::unexpected(c.invalid_type(name));
        }
    }
    static void write(Writer& w, T v) {
        if constexpr (std::is_signed_v<T>)
            w.integer(v);
        else
            w.unsigned_(v);
    }
};

template <>
struct Coder<double> {
    static Status read(Cursor& c, double& out) {
        switch (c.kind()) {
            case Tok::floating:
                out = c.take_float();
                return {};
            // Integers are accepted for a double, but above 2^53 not each one has an exact
            // counterpart: 9007199254740993 becomes 9007199254740992.
            case Tok::unsigned_:
                out = static_cast<double>(c.take_unsigned());
                return {};
            case Tok::integer:
                out = static_cast<double>(c.take_integer());
                return {};
            default:
                return std::unexpected(c.invalid_type("f64"));
        }
    }
    static void write(Writer& w, double v) { w.floating(v); }
};

template <class X>
struct Coder<std::optional<X>> {
    // null empties the optional, and any other token goes to the reader of X. With an optional
    // inside an optional, null therefore sets the outer one, and an inner empty value does not
    // survive a round trip.
    static Status read(Cursor& c, std::optional<X>& out) {
        if (c.kind() == Tok::null) {
            c.take_null();
            out.reset();
            return {};
        }
        X value{};
        // Read into a local value first, so a failure leaves out as it was.
        if (auto st = Coder<X>::read(c, value); !st) return st;
        out = std::move(value);
        return {};
    }
    static void write(Writer& w, const std::optional<X>& v) {
        if (v)
            Coder<X>::write(w, *v);
        else
            w.null();
    }
};

template <class X>
struct Coder<std::vector<X>> {
    static Status read(Cursor& c, std::vector<X>& out) {
        if (c.kind() != Tok::begin_array) return std::unexpected(c.invalid_type("a sequence"));
        c.enter();
        // Old content goes before the first element is read. If a later element fails, out keeps
        // those read so far.
        out.clear();
        // The call to more that returns false also leaves the array, so nothing has to close it
        // afterwards.
        while (c.more()) {
            X element{};
            if (auto st = Coder<X>::read(c, element); !st) return st;
            out.push_back(std::move(element));
        }
        return {};
    }
    static void write(Writer& w, const std::vector<X>& v) {
        w.raw('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) w.raw(',');
            first = false;
            Coder<X>::write(w, e);
        }
        w.raw(']');
    }
};

// A pair is a two-element array.
template <class A, class B>
struct Coder<std::pair<A, B>> {
    static Status read(Cursor& c, std::pair<A, B>& out) {
        if (c.kind() != Tok::begin_array)
            return std::unexpected(c.invalid_type("a tuple of size 2"));
        c.enter();
        if (!c.more())
            return std::unexpected(c.error_after("invalid length 0, expected a tuple of size 2"));
        // Writes straight into the pair, so an error in the second element leaves the first one
        // already replaced.
        if (auto st = Coder<A>::read(c, out.first); !st) return st;
        if (!c.more())
            return std::unexpected(c.error_after("invalid length 1, expected a tuple of size 2"));
        if (auto st = Coder<B>::read(c, out.second); !st) return st;
        // Needed even for a correct pair, as it steps past the closing bracket. Reading stops at
        // the third element, so an array of four is also reported as length 3.
        if (c.more())
            return std::unexpected(c.error_after("invalid length 3, expected a tuple of size 2"));
        return {};
    }
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.raw('[');
        Coder<A>::write(w, v.first);
        w.raw(',');
        Coder<B>::write(w, v.second);
        w.raw(']');
    }
};

// The list of bytes: a byte run of the tape is copied whole.
template <>
struct Coder<std::vector<std::uint8_t>> {
    static Status read(Cursor& c, std::vector<std::uint8_t>& out);
    static void write(Writer& w, const std::vector<std::uint8_t>& v);
};

template <class X>
struct Coder<std::map<std::string, X>> {
    static Status read(Cursor& c, std::map<std::string, X>& out) {
        if (c.kind() != Tok::begin_object) return std::unexpected(c.invalid_type("a map"));
        c.enter();
        out.clear();
        std::string_view key;
        // key is copied into the map only after the value has been read, so the view from next_key
        // has to stay valid while nested values are read.
        while (c.next_key(key)) {
            X value{};
            if (auto st = Coder<X>::read(c, value); !st) return st;
            // A key given twice keeps the later value.
            out.insert_or_assign(std::string(key), std::move(value));
        }
        return {};
    }
    // std::map iterates in byte order of its keys, so equal maps give equal text.
    static void write(Writer& w, const std::map<std::string, X>& m) {
        w.raw('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) w.raw(',');
            first = false;
            w.key(k);
            Coder<X>::write(w, v);
        }
        w.raw('}');
    }
};

template <>
struct Coder<nlohmann::json> {
    // Leaves doppelte_ablehnen at false, so a key given twice inside a generic value is not
    // refused.
    static Status read(Cursor& c, nlohmann::json& out) { return read_any(c, out); }
    static void write(Writer& w, const nlohmann::json& v) { write_any(w, v); }
};

// Enumerations by name: a string, or an object whose single key is the name holding null.
template <NamedEnum E>
struct Coder<E> {
    // The position of a name is the value of its enumerator, so enumerators must count up from 0
    // without gaps, in the order of the names. E{} is passed just to select the json_names for
    // this type.
    static constexpr auto names = json_names(E{});

    // Compares exactly, including case. With the names niemand, bekannte and alle, "alle" is found
    // at i = 2 and becomes static_cast<E>(2), while "Alle" is an unknown variant.
    static Status from_name(Cursor& c, std::string_view name, E& out) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                out = static_cast<E>(i);
                return {};
            }
        }
        return std::unexpected(c.error_after("unknown variant `" + std::string(name) +
                                             "`, expected " +
                                             enum_list(names.data(), names.size())));
    }

    static Status read(Cursor& c, E& out) {
        switch (c.kind()) {
            case Tok::string:
                return from_name(c, c.take_string(), out);
            case Tok::begin_object: {
                // Taken before entering, so that the error for an empty object in text can point
                // at its opening brace instead of behind it.
                const auto m = c.mark();
                // A generic value with several keys is refused before any name is looked at. In
                // text the first name and its null are read, and the Tok::key check below then
                // finds the second key.
                if (!c.text_mode() && c.object_size() != 1) {
                    c.skip();
                    return std::unexpected(
                        c.error_after("invalid value: map, expected map with a single key"));
                }
                c.enter();
                std::string_view key;
                if (!c.next_key(key)) {
                    c.reset(m);
                    return std::unexpected(c.text_mode() ? c.error_at("expected value")
                                                         : c.error_after("invalid value: map, "
                                                                         "expected map with a "
                                                                         "single key"));
                }
                if (auto st = from_name(c, key, out); !st) return st;
                if (c.kind() != Tok::null) return std::unexpected(c.invalid_type("unit"));
                c.take_null();
                if (c.kind() == Tok::key)
                    return std::unexpected(c.error_after(
                        c.text_mode() ? "expected value"
                                      : "invalid value: map, expected map with a single key"));
                // Finds no further key and moves past the end of the object.
                c.next_key(key);
                return {};
            }
            case Tok::unsigned_:
            case Tok::integer:
                // An index is accepted only inside an internally tagged union, whose reader sets
                // buffered. With three names, 2 selects the last one, while 3 and -1 fail with
                // "expected variant index 0 <= i < 3". Elsewhere a number falls through to the
                // general error.
                if (c.buffered) {
                    const bool negative = c.kind() == Tok::integer;
                    // Just one of the two takes runs, the one that matches the token. The kind has
                    // to be stored beforehand, because taking the number moves the cursor on.
                    const std::int64_t i = negative ? c.take_integer() : 0;
                    const std::uint64_t u = negative ? 0 : c.take_unsigned();
                    if (!negative && u < names.size()) {
                        out = static_cast<E>(u);
                        return {};
                    }
                    return std::unexpected(c.error_after(
                        "invalid value: integer `" +
                        (negative ? std::to_string(i) : std::to_string(u)) +
                        "`, expected variant index 0 <= i < " + std::to_string(names.size())));
                }
                [[fallthrough]];
            default:
                if (c.text_mode()) return std::unexpected(c.error_at("expected value"));
                return std::unexpected(c.invalid_type("string or map"));
        }
    }
    // The value serves as the index, so v must be one of the named enumerators.
    static void write(Writer& w, E v) { w.string(names[static_cast<std::size_t>(v)]); }
};

}  // namespace detail

}  // namespace kelvo::core::json
