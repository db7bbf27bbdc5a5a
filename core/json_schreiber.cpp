#include "core/json_schreiber.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "core/base64url.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"

namespace kelvo::core::json::detail {

// Room kept behind a long text for what follows it (closing brackets, a last field), so that
// the document is not copied into a buffer of twice its size for a few bytes.
constexpr std::size_t NACHLAUF = 256;

namespace {

// Shortest round-trip digits of a finite double and the power of ten of its first digit.
struct Digits {
    bool negative = false;
    std::string digits;
    int exp10 = 0;
};

Digits shortest_digits(double f) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e_pos = sci.find('e');
    Digits d;
    std::string_view mantissa = sci.substr(0, e_pos);
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0),
                    sci.data() + sci.size(), d.exp10);
    if (!mantissa.empty() && mantissa[0] == '-') {
        d.negative = true;
        mantissa.remove_prefix(1);
    }
    for (const char c : mantissa)
        if (c != '.') d.digits += c;
    return d;
}

}  // namespace

// Plain decimal notation (never an exponent), with ".0" when there is no fraction.
std::string describe_float(double f) {
    if (!std::isfinite(f)) return std::isnan(f) ? "NaN" : (f > 0 ? "inf" : "-inf");
    const Digits d = shortest_digits(f);
    const int length = static_cast<int>(d.digits.size());
    const int point = d.exp10 + 1;
    std::string s = d.negative ? "-" : "";
    if (point <= 0) {
        s += "0.";
        s.append(static_cast<std::size_t>(-point), '0');
        s += d.digits;
    } else if (point >= length) {
        s += d.digits;
        s.append(static_cast<std::size_t>(point - length), '0');
        s += ".0";
    } else {
        s.append(d.digits, 0, static_cast<std::size_t>(point));
        s += '.';
        s.append(d.digits, static_cast<std::size_t>(point));
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::integer(std::int64_t i) {
    if (value_) return value_->integer(i);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_->append(buf, r.ptr);
}

void Writer::unsigned_(std::uint64_t u) {
    if (value_) return value_->unsigned_(u);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    out_->append(buf, r.ptr);
}

// Shortest round-trip digits, in plain notation for moderate exponents and with "e" beyond,
// always with a fraction or an exponent so the number reads back as a float.
void Writer::floating(double f) {
    if (value_) return value_->floating(f);
    if (!std::isfinite(f)) {
        null();
        return;
    }
    const Digits d = shortest_digits(f);
    const std::string& digits = d.digits;
    const bool negative = d.negative;
    const int exp10 = d.exp10;
    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;  // position of the decimal point relative to the digits
    if (negative) *out_ += '-';
    if (length <= kk && kk <= 16) {
        *out_ += digits;
        out_->append(static_cast<std::size_t>(kk - length), '0');
        *out_ += ".0";
    } else if (0 < kk && kk <= 16) {
        out_->append(digits, 0, static_cast<std::size_t>(kk));
        *out_ += '.';
        out_->append(digits, static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        *out_ += "0.";
        out_->append(static_cast<std::size_t>(-kk), '0');
        *out_ += digits;
    } else if (length == 1) {
        *out_ += digits;
        *out_ += 'e';
        *out_ += std::to_string(kk - 1);
    } else {
        *out_ += digits[0];
        *out_ += '.';
        out_->append(digits, 1);
        *out_ += 'e';
        *out_ += std::to_string(kk - 1);
    }
}

namespace {

// The end of the run from `ab` that needs no escape (long texts are mostly such runs), found
// many bytes at a time: none below 0x20, none from 0x80, no '"', no '\\'.
std::size_t lauf_ende(std::string_view s, std::size_t ab) {
    std::size_t ende = ab;
#if defined(__SSE2__)
    // Sixteen at a time: as signed bytes, those from 0x80 are negative, so one
    // comparison finds both the control bytes and the start of a multi-byte sequence.
    {
        const __m128i grenze = _mm_set1_epi8(0x20);
        const __m128i anf = _mm_set1_epi8('"');
        const __m128i rueck = _mm_set1_epi8('\\');
        while (ende + 16 <= s.size()) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + ende));
            const __m128i treffer =
                _mm_or_si128(_mm_cmplt_epi8(x, grenze),
                             _mm_or_si128(_mm_cmpeq_epi8(x, anf), _mm_cmpeq_epi8(x, rueck)));
            const int maske = _mm_movemask_epi8(treffer);
            if (maske != 0) {
                ende += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(maske)));
                break;
            }
            ende += 16;
        }
    }
#endif
    constexpr std::uint64_t eins = 0x0101010101010101ull;
    constexpr std::uint64_t hoch = 0x8080808080808080ull;
    while (ende + 8 <= s.size()) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + ende, 8);
        const std::uint64_t anf = x ^ (eins * '"');
        const std::uint64_t rueck = x ^ (eins * '\\');
        const std::uint64_t treffer =
            (((x - eins * 0x20) & ~x) | x | ((anf - eins) & ~anf) | ((rueck - eins) & ~rueck)) &
            hoch;
        if (treffer) break;
        ende += 8;
    }
    while (ende < s.size()) {
        const auto b = static_cast<unsigned char>(s[ende]);
        if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
        ++ende;
    }
    return ende;
}

// The length of the well-formed UTF-8 sequence at `pos` that starts with a byte from 0x80
// (a character from U+0080 on: no overlong form, no surrogate, none above U+10FFFF), else 0.
std::size_t folge_laenge(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
    const auto folge = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    const std::size_t rest = s.size() - pos;
    const unsigned b0 = byte(0);
    if (b0 >= 0xC2 && b0 <= 0xDF) return rest >= 2 && folge(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (rest < 3 || !folge(1) || !folge(2)) return 0;
        if (b0 == 0xE0 && byte(1) < 0xA0) return 0;
        if (b0 == 0xED && byte(1) > 0x9F) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (rest < 4 || !folge(1) || !folge(2) || !folge(3)) return 0;
        if (b0 == 0xF0 && byte(1) < 0x90) return 0;
        if (b0 == 0xF4 && byte(1) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

// Base64 needs no escapes: written straight into the text, grown once. A mail's MIME is
// megabytes: a copy of its Base64 and the text's doubling for the closing brackets held it
// three times over.
void Writer::base64(std::span<const std::uint8_t> b) {
    const std::string_view roh(reinterpret_cast<const char*>(b.data()), b.size());
    const std::size_t n = base64_laenge(b.size());
    if (value_) {
        std::string text(n, '\0');
        base64_schreiben(text.data(), roh);
        return value_->string(text);
    }
    if (out_->capacity() - out_->size() < n + 2) out_->reserve(out_->size() + n + 2 + NACHLAUF);
    *out_ += '"';
    const std::size_t ab = out_->size();
    out_->resize(ab + n);
    base64_schreiben(out_->data() + ab, roh);
    *out_ += '"';
}

void Writer::string(std::string_view s) {
    if (value_) return value_->string(s);
    static constexpr char hex[] = "0123456789abcdef";
    // Grown once for a long text, with room for what closes the document; most texts are short
    // and fit what is there.
    if (out_->capacity() - out_->size() < s.size() + 2)
        out_->reserve(out_->size() + s.size() + 2 + NACHLAUF);
    *out_ += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Well-formed characters beyond ASCII go out as they are, inside the run.
        std::size_t ende = lauf_ende(s, i);
        while (ende < s.size() && static_cast<unsigned char>(s[ende]) >= 0x80) {
            const auto n = folge_laenge(s, ende);
            if (n == 0) break;
            ende = lauf_ende(s, ende + n);
        }
        if (ende > i) {
            out_->append(s.data() + i, ende - i);
            i = ende;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t next = i;
            const char32_t cp = utf8::naechstes(s, next);
            if (cp == utf8::ersatzzeichen && next == i + 1)
                *out_ += "\xEF\xBF\xBD";
            else
                out_->append(s.data() + i, next - i);
            i = next;
            continue;
        }
        switch (c) {
            case '"':
                *out_ += "\\\"";
                break;
            case '\\':
                *out_ += "\\\\";
                break;
            case '\b':
                *out_ += "\\b";
                break;
            case '\f':
                *out_ += "\\f";
                break;
            case '\n':
                *out_ += "\\n";
                break;
            case '\r':
                *out_ += "\\r";
                break;
            case '\t':
                *out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    *out_ += "\\u00";
                    *out_ += hex[c >> 4];
                    *out_ += hex[c & 0xf];
                } else {
                    *out_ += static_cast<char>(c);
                }
        }
        ++i;
    }
    *out_ += '"';
}

void Writer::bytes(std::span<const std::uint8_t> b) {
    if (value_) return value_->bytes(b);
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = std::to_string(i);
        return t;
    }();
    out_->reserve(out_->size() + b.size() * 4 + 2);
    *out_ += '[';
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) *out_ += ',';
        *out_ += table[b[i]];
    }
    *out_ += ']';
}

// ---------------------------------------------------------------------------------------------
// ValueBuilder

namespace {

constexpr std::size_t max_levels = 128;  // the text reader's limit

bool structural(char c) {
    switch (c) {
        case '[':
        case ']':
        case '{':
        case '}':
        case ',':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            return true;
        default:
            return false;
    }
}

std::size_t levels(const nlohmann::json& v) {
    if (!v.is_structured()) return 0;
    std::size_t most = 0;
    for (const auto& e : v) most = std::max(most, levels(e));
    return most + 1;
}

}  // namespace

nlohmann::json* ValueBuilder::place(nlohmann::json&& v, std::size_t depth) {
    if (failed_) return nullptr;
    if (stack_.size() + depth > max_levels) {
        failed_ = true;
        return nullptr;
    }
    if (stack_.empty()) {
        if (done_) {
            failed_ = true;
            return nullptr;
        }
        done_ = true;
        out_ = std::move(v);
        return &out_;
    }
    Frame& top = stack_.back();
    // An element after a separator or first; in an object, only after its key.
    if (top.next == Next::separator || (!top.array && !has_key_)) {
        failed_ = true;
        return nullptr;
    }
    top.next = Next::separator;
    if (top.array) {
        top.value->push_back(std::move(v));
        return &top.value->back();
    }
    has_key_ = false;
    nlohmann::json& slot = (*top.value)[std::move(key_)];
    slot = std::move(v);
    return &slot;
}

void ValueBuilder::null() { place(nlohmann::json(), 0); }
void ValueBuilder::boolean(bool b) { place(nlohmann::json(b), 0); }

// The text reader takes a number without a sign as unsigned.
void ValueBuilder::integer(std::int64_t i) {
    if (i >= 0)
        unsigned_(static_cast<std::uint64_t>(i));
    else
        place(nlohmann::json(i), 0);
}

void ValueBuilder::unsigned_(std::uint64_t u) { place(nlohmann::json(u), 0); }

// The shortest digits the writer gives read back as the same double.
void ValueBuilder::floating(double f) {
    if (std::isfinite(f))
        place(nlohmann::json(f), 0);
    else
        null();
}

void ValueBuilder::string(std::string_view s) { place(nlohmann::json(utf8::reparieren(s)), 0); }

void ValueBuilder::key(std::string_view k) {
    if (failed_) return;
    if (stack_.empty() || stack_.back().array || stack_.back().next == Next::separator ||
        has_key_) {
        failed_ = true;
        return;
    }
    key_ = utf8::reparieren(k);
    has_key_ = true;
}

void ValueBuilder::bytes(std::span<const std::uint8_t> b) {
    nlohmann::json::array_t a;
    a.reserve(b.size());
    for (const auto byte : b) a.emplace_back(static_cast<std::uint64_t>(byte));
    place(nlohmann::json(std::move(a)), 1);
}

void ValueBuilder::open(bool array) {
    nlohmann::json* v = place(
        nlohmann::json(array ? nlohmann::json::value_t::array : nlohmann::json::value_t::object),
        1);
    if (v) stack_.push_back(Frame{v, array, Next::first});
}

void ValueBuilder::close(bool array) {
    if (failed_) return;
    if (stack_.empty() || stack_.back().array != array || stack_.back().next == Next::element ||
        has_key_) {
        failed_ = true;
        return;
    }
    stack_.pop_back();
}

void ValueBuilder::separator() {
    if (failed_) return;
    if (stack_.empty() || stack_.back().next != Next::separator) {
        failed_ = true;
        return;
    }
    stack_.back().next = Next::element;
}

void ValueBuilder::raw(char c) {
    switch (c) {
        case '[':
            return open(true);
        case '{':
            return open(false);
        case ']':
            return close(true);
        case '}':
            return close(false);
        case ',':
            return separator();
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            return;
        default:
            raw(std::string_view(&c, 1));
    }
}

// A custom coder's finished text: separators one by one, a whole value as the reader reads it.
void ValueBuilder::raw(std::string_view s) {
    if (failed_) return;
    if (std::ranges::all_of(s, structural)) {
        for (const char c : s) raw(c);
        return;
    }
    auto v = json::parse(s);
    if (!v) {
        failed_ = true;
        return;
    }
    const std::size_t depth = levels(*v);
    place(std::move(*v), depth);
}

}  // namespace kelvo::core::json::detail
