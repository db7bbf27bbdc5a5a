// The one JSON record layer of Kelvo.
//
// Every record that crosses a boundary as JSON (stored payloads, command arguments and results,
// server messages) is written and read through this header, so that all of them follow the same
// rules:
//
// Writing (`to_json`, `write`): compact, no white space; a record is an object with its keys in
// field order; an absent optional field is `null` (unless the field is declared `omit_none`);
// lists are arrays, maps are objects in ascending byte order of their keys; enumerations are
// their names; texts use the standard escapes and keep every other character as UTF-8.
// `to_value` gives the generic value form instead (nlohmann::json, whose objects keep their keys
// in byte order) for the places that hand a record on as a generic JSON value.
//
// Reading (`from_json` from text, `from_value` from an already parsed value):
//   - a record is read from an object (by key) or from an array (by position, in field order);
//   - keys the record does not know are skipped with their value; a key given twice fails
//     ("duplicate field `x`", text only: a parsed value cannot hold one twice);
//   - a missing required field fails ("missing field `x`"); a `std::optional` field takes
//     missing and `null` alike as absent; a field declared `defaulted` keeps the value the
//     record's default constructor gave it when it is missing (also off the end of an array);
//   - an array form that ends too early fails with "invalid length N, expected struct X with M
//     elements", one that is too long with "invalid length N, expected fewer elements in array"
//     (from a value) or "trailing characters at line L column C" (from text);
//   - integers are checked against their C++ width and sign, and a number written with a
//     fraction or an exponent is never an integer;
//   - text reading allows white space around the value and nothing else after it, nests at most
//     128 levels, and appends " at line L column C" to every failure.
// The failure texts are fixed: callers show them and tests compare them.
//
// Command arguments: parse the arguments object once with `parse`, then read each argument with
// `argument<T>(args, "key")`; a missing key reads like null, so a std::optional argument takes it
// as absent. `has_argument` tells a missing key from a null one.
//
// Declaring a record: give the struct a static `json_fields()` that returns
// `json::record("Name", json::field("key", &T::member [, json::defaulted] [,
// json::omit_none])...)`. Supported member types: std::string, bool, the fixed-width integers,
// double, enums with an ADL-visible `json_names(E)` (names in enumerator order, enumerators
// 0..N-1), std::optional<X>, std::vector<X> (std::vector<std::uint8_t> is the "list of bytes"),
// std::map<std::string, X>, std::pair<A, B> (a two-element array), nlohmann::json ("any JSON
// value"), other records, and
// std::variant<...> for which `json::Union<V>` is specialised (tagged unions).
// `json::flatten(&T::member)` in place of a field takes a member that is itself a record and
// writes and reads its fields where the member stands, as if `T` declared them there (object
// and array form alike). No two fields of a record, flattened ones included, may share a key:
// such a record does not compile.
//
// Arguments that a model or a person wrote (tool arguments) read through a record declared
// `.lenient()`, whose fields take `trimmed`, `empty_is_none`, `comma_list`, `clamped(lo, hi)`,
// `at_most(bytes)`, `required("text")`, `wrong_kind("text")` and `within(lo, hi, "text")`: such
// a read fails only with a field's own text, so the tool answers in its own words.
// An integer field may take `decimal_text`, an optional JSON value `null_is_given`.
#pragma once

#include "core/json_coder.hpp"

namespace kelvo::core::json {

// ---------------------------------------------------------------------------------------------
// Public entry points

// Compact JSON text in field order (the command and storage form).
template <class T>
[[nodiscard]] std::string to_json(const T& value) {
    std::string out;
    detail::Writer w(out);
    detail::write(w, value);
    return out;
}

// Appends the compact JSON text of `value` to `out`.
template <class T>
void write(std::string& out, const T& value) {
    detail::Writer w(out);
    detail::write(w, value);
}

// The generic value form: object keys in ascending byte order, each value what reading the
// compact text would give. (Include <nlohmann/json.hpp> to use it.)
template <class T, class Value = nlohmann::json>
[[nodiscard]] Value to_value(const T& value) {
    if constexpr (!std::is_same_v<Value, nlohmann::json>) {
        return to_value<T>(value);
    } else {
        // Built from the coders' calls without the text; only what the text reader would refuse
        // (see ValueBuilder) goes through the text, so that it reads as it always did.
        Value out;
        detail::ValueBuilder builder(out);
        detail::Writer w(builder);
        detail::write(w, value);
        if (!builder.finished()) out = detail::text_to_value(to_json(value));
        return out;
    }
}

// Reads a whole JSON text strictly (see the header comment).
template <class T>
[[nodiscard]] ReadResult<T> from_json(std::string_view text) {
    auto tape = detail::tape_from_text(text);
    if (!tape) return std::unexpected(std::move(tape.error()));
    return detail::read_whole<T>(*tape);
}

// Reads a record (or any supported type) from an already parsed value, e.g. one argument of a
// command's arguments object. Failures carry no position.
template <class T>
[[nodiscard]] ReadResult<T> from_value(const nlohmann::json& value) {
    const auto tape = detail::tape_from_value(value);
    return detail::read_whole<T>(tape);
}

// A tool's arguments into its lenient record, the one reader every tool road wraps with its
// own error: a missing field takes its default, a wrong one fails with the field's text.
template <class T>
[[nodiscard]] ReadResult<T> tool_arguments(const nlohmann::json& arguments) {
    static_assert(detail::fields_of<T>.tolerant, "tool arguments read leniently");
    return from_value<T>(arguments);
}

namespace detail {
const nlohmann::json& member_or_null(const nlohmann::json& object, std::string_view key);
}

// True when `arguments` is an object holding `key` (also when its value is null).
[[nodiscard]] bool has_argument(const nlohmann::json& arguments, std::string_view key);

// Reads the value under `key` of an arguments object (null when the key is missing).
template <class T>
[[nodiscard]] ReadResult<T> argument(const nlohmann::json& arguments, std::string_view key) {
    return from_value<T>(detail::member_or_null(arguments, key));
}

// Parses JSON text into a generic value with the strict text rules (depth, trailing characters,
// the same failure texts). A key given twice keeps its later value, as in every generic value.
[[nodiscard]] ReadResult<nlohmann::json> parse(std::string_view text);
// The same, refusing a key given twice in any object ("duplicate field `x`"): for text whose
// records are read from the value afterwards (command arguments), where the value could no
// longer tell.
[[nodiscard]] ReadResult<nlohmann::json> parse_ohne_doppelte(std::string_view text);

// Compact text of a generic value (keys in the value's order, the same escapes as `to_json`).
[[nodiscard]] std::string dump(const nlohmann::json& value);

// Equality of two generic values where a number's kind counts: 1 and 1.0 differ, 5 read as
// signed or unsigned is the same; objects compare without regard to key order.
[[nodiscard]] bool gleich(const nlohmann::json& a, const nlohmann::json& b);

// Escapes one text as a JSON string, quotes included.
[[nodiscard]] std::string quote(std::string_view text);

// `text` in double quotes with control characters escaped as "\u{1f}", the form the failure
// texts use to show a found string.
[[nodiscard]] std::string debug_quoted(std::string_view text);

}  // namespace kelvo::core::json
