#pragma once

// The record layer's descriptors: the failure of a read, fields with their options, records,
// flattened members and tagged unions. How each kind of value is written and read stands in
// json_coder.hpp; the one header to include is json.hpp.

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kelvo::core::json {

// A failed read. `line` is 0 when the value came from a parsed value (no position).
struct ReadError {
    // What a caller decides on: a bare variant name where a variant with data was expected.
    enum class Kind { other, unit_variant };

    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    Kind kind = Kind::other;

    // The full text: the message, and " at line L column C" when a position is known.
    [[nodiscard]] std::string text() const;
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;
using Status = std::expected<void, ReadError>;

// ---------------------------------------------------------------------------------------------
// Field and record descriptors

struct Defaulted {};
inline constexpr Defaulted defaulted{};  // may be missing, also off the end of the array form
struct OmitNone {};
inline constexpr OmitNone omit_none{};  // an absent optional is left out when written

// Options for arguments that people and models write (tool arguments):
// A text (or each text of a list) loses its Unicode white space at both ends.
struct Trimmed {};
inline constexpr Trimmed trimmed{};
struct EmptyIsNone {};
inline constexpr EmptyIsNone empty_is_none{};  // an optional text that is empty reads as absent
struct CommaList {};
// A list of texts also read from one text split at commas; elements that are no text and
// empty pieces are dropped.
inline constexpr CommaList comma_list{};
// The field must be there, of its kind and (a text or list) not empty or blank; else reading
// fails with `text`, whose first "{}" stands for the key. Checked in field order after the
// whole object.
struct Required {
    std::string_view text;
};
constexpr Required required(std::string_view text) { return Required{text}; }
// A text longer than `bytes` (after trimming) does not fit, like a value of another kind.
struct AtMost {
    std::size_t bytes;
};
constexpr AtMost at_most(std::size_t bytes) { return AtMost{bytes}; }
// An integer outside [lo, hi] is moved to the nearer bound before it is narrowed.
struct Clamped {
    std::int64_t lo;
    std::int64_t hi;
};
constexpr Clamped clamped(std::int64_t lo, std::int64_t hi) { return Clamped{lo, hi}; }
// A value that is there (also null) but does not fit fails with `text` ("{}": the key) instead
// of reading as missing; a missing field still takes its default. Checked with `required`.
struct WrongKind {
    std::string_view text;
};
constexpr WrongKind wrong_kind(std::string_view text) { return WrongKind{text}; }
// An integer, or the number of elements of a list, outside [lo, hi] fails with `text`, whose
// "{}" stand for the key, lo and hi in turn. A list's length is checked before its elements;
// a default is checked too. Checked with `required`.
struct Within {
    std::int64_t lo;
    std::int64_t hi;
    std::string_view text;
};
constexpr Within within(std::int64_t lo, std::int64_t hi, std::string_view text) {
    return Within{lo, hi, text};
}
// An integer also read from a text of decimal digits with an optional sign and nothing else
// (no white space): ids that a model writes either way.
struct DecimalText {};
inline constexpr DecimalText decimal_text{};
// A list of bytes written as one Base64 text (a quarter of the list's size and far quicker to
// read); read from that text or from the list of bytes as earlier writers stored it.
struct Base64Text {};
inline constexpr Base64Text base64_text{};
// A null counts as given: an optional JSON value holds it instead of reading as absent, for
// arguments whose mere presence decides.
struct NullIsGiven {};
inline constexpr NullIsGiven null_is_given{};

template <class R, class M>
struct Field {
    std::string_view name;
    M R::*member;
    bool has_default = false;
    bool omit_if_none = false;
    bool trim = false;
    bool empty_none = false;
    bool commas = false;
    bool clamp = false;
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    std::size_t max_bytes = 0;         // 0: any length
    std::string_view required_text{};  // empty: not required beyond the record's own rules
    std::string_view wrong_kind_text{};
    std::string_view bounds_text{};  // empty: no bounds; else [lo, hi] with this failure
    bool decimal = false;
    bool keep_null = false;
    bool b64 = false;
    // Fails alone with its own text: read so that a value that does not fit is noted, not
    // a failure of the whole read.
    [[nodiscard]] constexpr bool own_texts() const {
        return !required_text.empty() || !wrong_kind_text.empty() || !bounds_text.empty();
    }
};

namespace detail {
template <class F>
constexpr void option(F& f, Defaulted) {
    f.has_default = true;
}
template <class F>
constexpr void option(F& f, OmitNone) {
    f.omit_if_none = true;
}
template <class F>
constexpr void option(F& f, Trimmed) {
    f.trim = true;
}
template <class F>
constexpr void option(F& f, EmptyIsNone) {
    f.empty_none = true;
}
template <class F>
constexpr void option(F& f, CommaList) {
    f.commas = true;
}
template <class F>
constexpr void option(F& f, Required r) {
    f.required_text = r.text;
}
template <class F>
constexpr void option(F& f, AtMost m) {
    f.max_bytes = m.bytes;
}
template <class F>
constexpr void option(F& f, Clamped c) {
    f.clamp = true;
    f.lo = c.lo;
    f.hi = c.hi;
}
template <class F>
constexpr void option(F& f, WrongKind w) {
    f.wrong_kind_text = w.text;
}
template <class F>
constexpr void option(F& f, Within w) {
    f.bounds_text = w.text;
    f.lo = w.lo;
    f.hi = w.hi;
}
template <class F>
constexpr void option(F& f, DecimalText) {
    f.decimal = true;
}
template <class F>
constexpr void option(F& f, NullIsGiven) {
    f.keep_null = true;
}
template <class F>
constexpr void option(F& f, Base64Text) {
    f.b64 = true;
}
}  // namespace detail

template <class R, class M, class... Opts>
constexpr Field<R, M> field(std::string_view name, M R::*member, Opts... opts) {
    Field<R, M> f{name, member};
    (detail::option(f, opts), ...);
    return f;
}

enum class RecordKind : std::uint8_t {
    plain,    // "struct Name"
    variant,  // "struct variant Name" (the fields of one alternative of a tagged union)
};

template <class... F>
struct Record {
    std::string_view name;
    RecordKind kind;
    std::tuple<F...> fields;
    bool refuse_unknown = false;
    bool only_objects = false;
    bool tolerant = false;

    // Reading takes the object form alone, not the array form: for records of a peer whose
    // protocol knows objects only.
    [[nodiscard]] constexpr Record objects_only() const {
        Record r = *this;
        r.only_objects = true;
        return r;
    }

    // Reading fails on a key the record does not know ("unknown field `x`, expected ...")
    // instead of skipping it: for records whose every member is a decision of the user.
    [[nodiscard]] constexpr Record deny_unknown_keys() const {
        Record r = *this;
        r.refuse_unknown = true;
        return r;
    }

    // Reading never fails but on a `required` field: a value that is not an object reads as an
    // object without keys, a field whose value does not fit reads as missing, and every field
    // may be missing. For arguments a model or a person wrote (tool arguments), whose bad
    // parts the tool answers with its own texts.
    [[nodiscard]] constexpr Record lenient() const {
        Record r = *this;
        r.tolerant = true;
        return r;
    }
};

template <class... F>
constexpr Record<F...> record(std::string_view name, F... f) {
    return Record<F...>{name, RecordKind::plain, std::tuple<F...>{f...}};
}
template <class... F>
constexpr Record<F...> variant_record(std::string_view name, F... f) {
    return Record<F...>{name, RecordKind::variant, std::tuple<F...>{f...}};
}

template <class T>
concept IsRecord = requires {
    T::json_fields();
};

// A member that is itself a record whose fields stand in its place, as if the outer record
// declared them there: the same keys in the object form, the same positions in the array form.
// Lets a record that extends another hold it instead of repeating its fields.
template <class R, class Inner>
struct Flatten {
    Inner R::*member;
};

template <class R, IsRecord Inner>
constexpr Flatten<R, Inner> flatten(Inner R::*member) {
    return Flatten<R, Inner>{member};
}

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    json_names(e);
};

// Tagged unions over std::variant. Specialise for the variant type:
//   template <> struct json::Union<Item> {
//       static constexpr std::string_view name = "Item";
//       static constexpr Tagging tagging = Tagging::external;
//       static constexpr std::array<std::string_view, 4> tags{"Message", "Event", ...};
//       static constexpr std::string_view tag_key = "";   // the tag's key for Tagging::internal
//   };
// external: an object with the single key of the alternative's tag (`{"Move":{...}}`);
// internal: one flat object whose key `tag_key` holds the tag (`{"art":"termin","start":1}`),
//           or an array whose first element is the tag. Alternatives are records.
enum class Tagging : std::uint8_t { external, internal };
template <class V>
struct Union;
}  // namespace kelvo::core::json
