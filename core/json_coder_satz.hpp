#pragma once

// The coder of records: their fields in order, flattened members, field options and the checks
// after the last key. Included through json_coder.hpp.

#include "core/json_coder_werte.hpp"

namespace kelvo::core::json {

namespace detail {

template <class R>
std::string record_expected(const R& desc) {
    std::string s = desc.kind == RecordKind::variant ? "struct variant " : "struct ";
    s += desc.name;
    return s;
}

template <class T>
struct FieldTraits {
    static constexpr bool optional = OptionalLike<T>;
};

template <class F>
struct FlattenOf {
    static constexpr bool yes = false;
};
template <class R, class Inner>
struct FlattenOf<Flatten<R, Inner>> {
    static constexpr bool yes = true;
    using inner = Inner;
};

template <IsRecord T>
consteval auto checked_fields();

// A record's description, made once at compile time.
template <IsRecord T>
inline constexpr auto fields_of = checked_fields<T>();

template <class Desc, class Fn, class... Obj>
constexpr void walk_fields(const Desc& desc, std::size_t& i, Fn& fn, Obj&... obj);

template <class F, class Fn, class... Obj>
constexpr void walk_field(const F& f, std::size_t& i, Fn& fn, Obj&... obj) {
    if constexpr (FlattenOf<F>::yes)
        walk_fields(fields_of<typename FlattenOf<F>::inner>, i, fn, obj.*(f.member)...);
    else
        fn(i++, f, obj.*(f.member)...);
}

// Walks a description in field order with a flattened record's fields in its place, calling
// fn(index, field), or fn(index, field, member) when the object is given.
template <class Desc, class Fn, class... Obj>
constexpr void walk_fields(const Desc& desc, std::size_t& i, Fn& fn, Obj&... obj) {
    static_assert(sizeof...(Obj) <= 1);
    std::apply([&](const auto&... f) { (walk_field(f, i, fn, obj...), ...); }, desc.fields);
}

// Calls fn(index, field, member) for every field of a record and the member it names in `obj`.
template <IsRecord T, class Obj, class Fn>
void for_each_member(Obj& obj, Fn&& fn) {
    std::size_t i = 0;
    walk_fields(fields_of<T>, i, fn, obj);
}

// The number of fields, a flattened record's counted in its place: the array form's length.
template <IsRecord T>
constexpr std::size_t field_count() {
    std::size_t n = 0;
    std::size_t i = 0;
    auto zaehlen = [&](std::size_t, const auto&) { ++n; };
    walk_fields(T::json_fields(), i, zaehlen);
    return n;
}

template <IsRecord T>
constexpr bool keys_distinct() {
    std::array<std::string_view, field_count<T>()> names{};
    std::size_t i = 0;
    auto merken = [&](std::size_t idx, const auto& f) { names[idx] = f.name; };
    walk_fields(T::json_fields(), i, merken);
    for (std::size_t a = 0; a < names.size(); ++a)
        for (std::size_t b = a + 1; b < names.size(); ++b)
            if (names[a] == names[b]) return false;
    return true;
}

// A list, also an optional one: what `within` counts.
template <class M>
struct IsList {
    static constexpr bool yes = false;
};
template <class X>
struct IsList<std::vector<X>> {
    static constexpr bool yes = !std::is_same_v<X, std::uint8_t>;
    static std::size_t size(const std::vector<X>& v) { return v.size(); }
};
template <class X>
struct IsList<std::optional<std::vector<X>>> {
    static constexpr bool yes = IsList<std::vector<X>>::yes;
    static std::size_t size(const std::optional<std::vector<X>>& v) { return v ? v->size() : 0; }
};

template <class F>
struct MemberOf;
template <class R, class M>
struct MemberOf<Field<R, M>> {
    using type = M;
};

// Each field's options fit its member's type.
template <IsRecord T>
constexpr bool options_fit() {
    bool ok = true;
    std::size_t i = 0;
    auto pruefen = [&](std::size_t, const auto& f) {
        using M = typename MemberOf<std::remove_cvref_t<decltype(f)>>::type;
        constexpr bool liste = std::is_same_v<M, std::vector<std::string>>;
        constexpr bool wahlweise = std::is_same_v<M, std::optional<std::string>>;
        constexpr bool text = std::is_same_v<M, std::string> || wahlweise || liste;
        constexpr bool ganzzahl = std::is_integral_v<M> && !std::is_same_v<M, bool>;
        if ((f.trim && !text) || (f.empty_none && !wahlweise) || (f.commas && !liste) ||
            (f.clamp && !ganzzahl) || (f.max_bytes != 0 && !(text && !liste)) ||
            (!f.bounds_text.empty() && (f.clamp || !(ganzzahl || IsList<M>::yes))))
            ok = false;
        if ((f.decimal && (!ganzzahl || f.clamp || !f.bounds_text.empty())) ||
            (f.keep_null && !std::is_same_v<M, std::optional<nlohmann::json>>) ||
            (f.b64 && !std::is_same_v<M, std::vector<std::uint8_t>>))
            ok = false;
    };
    walk_fields(T::json_fields(), i, pruefen);
    return ok;
}

// A key that two fields share (a flattened record's keys among them) could never be read back.
template <IsRecord T>
consteval auto checked_fields() {
    static_assert(keys_distinct<T>(), "a record names one JSON key twice");
    static_assert(options_fit<T>(), "a field option does not fit the member's type");
    return T::json_fields();
}

std::string_view trim_text(std::string_view text);
// The text of a `required` field: `text` with its first "{}" replaced by the key.
std::string required_message(std::string_view text, std::string_view key);
// The text of a `within` field: its "{}" replaced by the key, lo and hi in turn.
std::string bounds_message(std::string_view text, std::string_view key, std::int64_t lo,
                           std::int64_t hi);

// How a field was found: not there, taken, there but not fitting, or outside its bounds.
enum class Found : std::uint8_t { absent, taken, unfit, outside };

template <class F>
constexpr bool outside_bounds(const F& f, std::int64_t v) {
    return v < f.lo || v > f.hi;
}
template <class F>
constexpr bool outside_bounds(const F& f, std::uint64_t v) {
    return (f.lo > 0 && v < static_cast<std::uint64_t>(f.lo)) || f.hi < 0 ||
           v > static_cast<std::uint64_t>(f.hi);
}
// Whether a member's value (a number, or a list's length) lies outside a `within` field's bounds.
template <class F, class M>
bool member_outside(const F& f, const M& m) {
    if constexpr (IsList<M>::yes) {
        if constexpr (OptionalLike<M>)
            if (!m) return false;
        return outside_bounds(f, static_cast<std::uint64_t>(IsList<M>::size(m)));
    } else if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
        using Wide = std::conditional_t<std::is_unsigned_v<M>, std::uint64_t, std::int64_t>;
        return outside_bounds(f, static_cast<Wide>(m));
    } else {
        return false;
    }
}

// One field's value with the field's options; the cursor stands at the value. A value outside
// a `within` field's bounds is skipped, sets `outside` and leaves the member as it was.
template <class F, class M>
Status read_field_value(Cursor& c, const F& f, M& member, bool& outside) {
    if constexpr (std::is_same_v<M, std::optional<nlohmann::json>>) {
        if (f.keep_null && c.kind() == Tok::null) {
            c.take_null();
            member.emplace();
            return {};
        }
    }
    if constexpr (std::is_same_v<M, std::vector<std::uint8_t>>) {
        if (f.b64 && c.kind() == Tok::string) return read_base64_bytes(c, member);
    }
    if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
        if (f.decimal && c.kind() == Tok::string) {
            const auto m = c.mark();
            std::string_view t = c.take_string();
            // from_chars takes a minus itself; a plus is ours, and only before a digit.
            const bool plus = t.starts_with('+');
            if (plus) t.remove_prefix(1);
            M wert{};
            const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
            if ((plus && t.starts_with('-')) || fehler != std::errc{} ||
                ende != t.data() + t.size()) {
                c.reset(m);
                return std::unexpected(c.invalid_type(expected_name<M>()));
            }
            member = wert;
            return {};
        }
    }
    if constexpr (IsList<M>::yes) {
        if (!f.bounds_text.empty() && c.kind() == Tok::begin_array) {
            const auto m = c.mark();
            c.enter();
            const auto n = static_cast<std::uint64_t>(c.remaining());
            c.reset(m);
            if (outside_bounds(f, n)) {
                c.skip();
                outside = true;
                return {};
            }
        }
    }
    if constexpr (std::is_same_v<M, std::vector<std::string>>) {
        if (f.commas) {
            member.clear();
            auto take = [&](std::string_view piece) {
                if (f.trim) piece = trim_text(piece);
                if (!piece.empty()) member.emplace_back(piece);
            };
            if (c.kind() == Tok::string) {
                std::string_view rest = c.take_string();
                while (true) {
                    const auto comma = rest.find(',');
                    take(rest.substr(0, comma));
                    if (comma == std::string_view::npos) return {};
                    rest.remove_prefix(comma + 1);
                }
            }
            if (c.kind() != Tok::begin_array)
                return std::unexpected(c.invalid_type("a string or a sequence"));
            c.enter();
            while (c.more()) {
                if (c.kind() == Tok::string)
                    take(c.take_string());
                else
                    c.skip();
            }
            return {};
        }
    }
    if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
        using Wide = std::conditional_t<std::is_unsigned_v<M>, std::uint64_t, std::int64_t>;
        if (f.clamp) {
            Wide wide{};
            if (auto st = read(c, wide); !st) return st;
            const auto lo = static_cast<Wide>(f.lo);
            const auto hi = static_cast<Wide>(f.hi);
            member = static_cast<M>(wide < lo ? lo : wide > hi ? hi : wide);
            return {};
        }
        if (!f.bounds_text.empty()) {
            // Checked before narrowing: 2^40 or -1 for a small or unsigned member is out of
            // bounds, not of the wrong kind; beyond 64 bits of the member's sign it is.
            auto take = [&](auto wide) -> Status {
                if (auto st = read(c, wide); !st) return st;
                if (outside_bounds(f, wide))
                    outside = true;
                else if (std::in_range<M>(wide))
                    member = static_cast<M>(wide);
                else
                    return std::unexpected(c.error_after("integer out of range"));
                return {};
            };
            return c.kind() == Tok::integer ? take(std::int64_t{}) : take(Wide{});
        }
    }
    if (auto st = read(c, member); !st) return st;
    auto too_long = [&](const std::string& t) {
        return std::unexpected(c.error_after("invalid length " + std::to_string(t.size()) +
                                             ", expected a string of at most " +
                                             std::to_string(f.max_bytes) + " bytes"));
    };
    if constexpr (std::is_same_v<M, std::string>) {
        if (f.trim) member = std::string(trim_text(member));
        if (f.max_bytes != 0 && member.size() > f.max_bytes) return too_long(member);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        if (member && f.trim) *member = std::string(trim_text(*member));
        if (member && f.max_bytes != 0 && member->size() > f.max_bytes) return too_long(*member);
        if (member && f.empty_none && member->empty()) member.reset();
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
        if (f.trim)
            for (auto& t : member) t = std::string(trim_text(t));
    }
    return {};
}

template <class M>
bool value_empty(const M& m) {
    if constexpr (OptionalLike<M>)
        return !m.has_value();
    else if constexpr (std::is_same_v<M, std::string>)
        return trim_text(m).empty();
    else if constexpr (requires { m.empty(); })
        return m.empty();
    else
        return false;
}

// Reads one field's value and notes how it was found. In a lenient record, and for a field with
// its own texts, a value that does not fit is skipped and the member keeps its default.
template <IsRecord T, class F, class M>
Status read_member(Cursor& c, const F& f, M& member, Found& found) {
    bool outside = false;
    if (!fields_of<T>.tolerant && !f.own_texts()) {
        found = Found::taken;
        return read_field_value(c, f, member, outside);
    }
    const auto m = c.mark();
    M value = member;
    if (read_field_value(c, f, value, outside)) {
        if (outside) {
            found = Found::outside;
            return {};
        }
        member = std::move(value);
        found = Found::taken;
        return {};
    }
    c.reset(m);
    c.skip();
    found = Found::unfit;
    return {};
}

// The checks after the last key, field by field in field order: a field's own texts (wrong
// kind, bounds, required), then (unless only those are asked for) missing fields.
template <IsRecord T, std::size_t N>
Status finish_fields(Cursor& c, const T& out, const std::array<Found, N>& found,
                     bool only_own_texts) {
    std::optional<ReadError> failed;
    for_each_member<T>(out, [&](std::size_t idx, const auto& f, const auto& member) {
        if (failed) return;
        if (found[idx] == Found::unfit && !f.wrong_kind_text.empty()) {
            failed = c.error_after(required_message(f.wrong_kind_text, f.name));
            return;
        }
        if (!f.bounds_text.empty() && (found[idx] == Found::outside || member_outside(f, member))) {
            failed = c.error_after(bounds_message(f.bounds_text, f.name, f.lo, f.hi));
            return;
        }
        if (!f.required_text.empty()) {
            if (found[idx] != Found::taken || value_empty(member))
                failed = c.error_after(required_message(f.required_text, f.name));
            return;
        }
        using M = std::remove_cvref_t<decltype(member)>;
        if (only_own_texts || found[idx] == Found::taken || FieldTraits<M>::optional ||
            f.has_default || fields_of<T>.tolerant)
            return;
        failed = c.error_after("missing field `" + std::string(f.name) + "`");
    });
    if (failed) return std::unexpected(std::move(*failed));
    return {};
}

// Reads the fields of `out` from an object whose begin has been consumed.
template <IsRecord T>
Status read_object_body(Cursor& c, T& out) {
    constexpr std::size_t n = field_count<T>();
    std::array<bool, n> seen{};
    std::array<Found, n> found{};
    const std::string_view tag_key = std::exchange(c.tag_key, {});
    std::string_view key;
    while (c.next_key(key)) {
        bool matched = false;
        Status st;
        for_each_member<T>(out, [&](std::size_t idx, const auto& f, auto& member) {
            if (matched || f.name != key) return;
            matched = true;
            if (seen[idx]) {
                st = std::unexpected(c.error_after("duplicate field `" + std::string(key) + "`"));
                return;
            }
            seen[idx] = true;
            st = read_member<T>(c, f, member, found[idx]);
        });
        if (!matched) {
            if (fields_of<T>.refuse_unknown && (tag_key.empty() || key != tag_key)) {
                std::array<std::string_view, n> names{};
                std::size_t i = 0;
                auto merken = [&](std::size_t idx, const auto& f) { names[idx] = f.name; };
                walk_fields(fields_of<T>, i, merken);
                return std::unexpected(c.error_after("unknown field `" + std::string(key) +
                                                     "`, expected " +
                                                     enum_list(names.data(), names.size())));
            }
            c.skip();
            continue;
        }
        if (!st) return st;
    }
    return finish_fields(c, out, found, false);
}

// Reads the fields of `out` from an array whose begin (and `consumed` leading elements that
// are not fields, such as a tag) has been consumed.
template <IsRecord T>
Status read_array_body(Cursor& c, T& out, std::size_t consumed = 0) {
    constexpr std::size_t n = field_count<T>();
    std::array<Found, n> found{};
    bool ended = false;
    Status st;
    for_each_member<T>(out, [&](std::size_t idx, const auto& f, auto& member) {
        if (!st) return;
        if (!ended && !c.more()) ended = true;
        if (!ended) {
            st = read_member<T>(c, f, member, found[idx]);
            return;
        }
        if (f.has_default || !f.required_text.empty()) return;
        st =
            std::unexpected(c.error_after("invalid length " + std::to_string(idx) + ", expected " +
                                          record_expected(fields_of<T>) + " with " +
                                          std::to_string(n) + (n == 1 ? " element" : " elements")));
    });
    if (!st) return st;
    if (!ended && c.more()) {
        if (c.text_mode()) return std::unexpected(c.error_at("trailing characters"));
        const std::size_t len = consumed + n + c.remaining();
        return std::unexpected(c.error_after("invalid length " + std::to_string(len) +
                                             ", expected fewer elements in array"));
    }
    return finish_fields(c, out, found, true);
}

template <IsRecord T>
struct Coder<T> {
    static Status read(Cursor& c, T& out) {
        if constexpr (fields_of<T>.tolerant) {
            if (c.kind() != Tok::begin_object) {
                c.skip();
                return finish_fields(c, out, std::array<Found, field_count<T>()>{}, false);
            }
        }
        switch (c.kind()) {
            case Tok::begin_object:
                c.enter();
                return read_object_body(c, out);
            case Tok::begin_array:
                if (fields_of<T>.only_objects)
                    return std::unexpected(c.invalid_type(record_expected(fields_of<T>)));
                c.enter();
                return read_array_body(c, out);
            default:
                return std::unexpected(c.invalid_type(record_expected(fields_of<T>)));
        }
    }
    static void write_fields(Writer& w, const T& v, bool first) {
        for_each_member<T>(v, [&](std::size_t, const auto& f, const auto& m) {
            using M = std::remove_cvref_t<decltype(m)>;
            if constexpr (OptionalLike<M>) {
                if (f.omit_if_none && !m) return;
            }
            if (!first) w.raw(',');
            first = false;
            w.key(f.name);
            if constexpr (std::is_same_v<M, std::vector<std::uint8_t>>) {
                if (f.b64) return write_base64_bytes(w, m);
            }
            detail::write(w, m);
        });
    }
    static void write(Writer& w, const T& v) {
        w.raw('{');
        write_fields(w, v, true);
        w.raw('}');
    }
};

}  // namespace detail

}  // namespace kelvo::core::json
