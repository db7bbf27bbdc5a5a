#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/base64url.hpp"
#include "core/utf8.hpp"

namespace kelvo::core::json {

std::string ReadError::text() const {
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace detail {
namespace {

constexpr std::size_t max_depth = 128;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Line and column as a streaming reader counts them: the column is the number of characters of
// the line before `offset`.
ReadError at_offset(std::string message, std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return ReadError{std::move(message), line, column};
}

// Appends tokens; shared by the text reader and the value walker.
class TapeBuilder {
  public:
    explicit TapeBuilder(Tape& tape) : tape_(tape) {}

    Token& push(Tok kind) {
        tape_.tokens.push_back(Token{});
        Token& t = tape_.tokens.back();
        t.kind = kind;
        return t;
    }

    bool in_array() const { return !stack_.empty() && stack_.back().array; }
    std::size_t depth() const { return stack_.size(); }

    // Small integers inside an array are kept as one run of bytes.
    Token& unsigned_(std::uint64_t u) {
        if (u <= 255 && in_array()) {
            if (!tape_.tokens.empty() && tape_.tokens.back().kind == Tok::bytes &&
                stack_.back().open != tape_.tokens.size() - 1) {
                Token& run = tape_.tokens.back();
                tape_.bytes.push_back(static_cast<std::uint8_t>(u));
                ++run.len;
                return run;
            }
            Token& run = push(Tok::bytes);
            run.ref = tape_.bytes.size();
            run.len = 1;
            tape_.bytes.push_back(static_cast<std::uint8_t>(u));
            return run;
        }
        Token& t = push(Tok::unsigned_);
        t.v.u = u;
        return t;
    }

    Token& string(Tok kind, std::string_view s) {
        Token& t = push(kind);
        t.ref = tape_.strings.size();
        t.len = static_cast<std::uint32_t>(s.size());
        tape_.strings.append(s);
        return t;
    }

    Token& open(Tok kind) {
        const std::size_t index = tape_.tokens.size();
        Token& t = push(kind);
        stack_.push_back(Frame{index, kind == Tok::begin_array});
        return t;
    }

    Token& close(Tok kind) {
        const std::size_t index = tape_.tokens.size();
        const std::size_t open_index = stack_.back().open;
        stack_.pop_back();
        Token& t = push(kind);
        tape_.tokens[open_index].ref = index;
        return t;
    }

    bool top_is_array() const { return in_array(); }

  private:
    struct Frame {
        std::size_t open;
        bool array;
    };
    Tape& tape_;
    std::vector<Frame> stack_;
};

// Input iterator over the text that reports how far the parser has read.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char** report = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        *report = p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
};

class TextSax {
  public:
    TextSax(Tape& tape, std::string_view text)
        : builder_(tape), tape_(tape), text_(text), read_(text.data()) {}

    const char** report() { return &read_; }

    bool null() {
        place(builder_.push(Tok::null), false);
        return true;
    }
    bool boolean(bool b) {
        Token& t = builder_.push(Tok::boolean);
        t.v.b = b;
        place(t, false);
        return true;
    }
    bool number_integer(std::int64_t i) {
        if (i >= 0) return number_unsigned(static_cast<std::uint64_t>(i));
        Token& t = builder_.push(Tok::integer);
        t.v.i = i;
        place(t, true);
        return true;
    }
    bool number_unsigned(std::uint64_t u) {
        Token& t = builder_.unsigned_(u);
        const std::size_t start = t.len > 1 && t.kind == Tok::bytes ? t.start : SIZE_MAX;
        place(t, true);
        if (start != SIZE_MAX) t.start = start;  // a run starts where its first element did
        return true;
    }
    bool number_float(double f, const std::string&) {
        if (!std::isfinite(f)) {
            error_ = at_offset("number out of range", text_, consumed());
            return false;
        }
        Token& t = builder_.push(Tok::floating);
        t.v.f = f;
        place(t, true);
        return true;
    }
    bool string(std::string& s) {
        place(builder_.string(Tok::string, s), false);
        return true;
    }
    bool binary(std::vector<std::uint8_t>&) { return false; }
    bool key(std::string& s) {
        place(builder_.string(Tok::key, s), false);
        return true;
    }
    bool start_object(std::size_t) { return open(Tok::begin_object); }
    bool start_array(std::size_t) { return open(Tok::begin_array); }
    bool end_object() {
        place(builder_.close(Tok::end_object), false);
        return true;
    }
    bool end_array() {
        place(builder_.close(Tok::end_array), false);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        if (!error_) error_ = syntax_error(ex.what());
        return false;
    }

    std::optional<ReadError>& error() { return error_; }
    std::size_t last_end() const { return last_end_; }

  private:
    std::size_t consumed() const { return static_cast<std::size_t>(read_ - text_.data()); }

    bool open(Tok kind) {
        if (builder_.depth() >= max_depth) {
            error_ = at_offset("recursion limit exceeded", text_, consumed());
            return false;
        }
        place(builder_.open(kind), false);
        return true;
    }

    // Start: after the previous token, past white space and separators. End: what the parser
    // consumed, less the one character it reads past a number.
    void place(Token& t, bool number) {
        std::size_t end = consumed();
        if (number && end > 0 && (text_[end - 1] < '0' || text_[end - 1] > '9')) --end;
        std::size_t start = last_end_;
        while (start < end && (is_ws(text_[start]) || text_[start] == ',' || text_[start] == ':'))
            ++start;
        t.start = start;
        t.end = end;
        last_end_ = end;
    }

    // The first character after the last good token, past white space (and separators).
    std::size_t offending(bool past_separators) const {
        std::size_t i = last_end_;
        while (i < text_.size() &&
               (is_ws(text_[i]) || (past_separators && (text_[i] == ',' || text_[i] == ':'))))
            ++i;
        return i;
    }

    // Maps the parser's failure onto the texts a streaming reader gives, with its position.
    ReadError syntax_error(std::string_view what) const {
        auto has = [&](std::string_view s) { return what.find(s) != std::string_view::npos; };
        auto here = [&](std::string m) { return at_offset(std::move(m), text_, consumed()); };
        auto at_token = [&](std::string m, bool past_separators) {
            return at_offset(std::move(m), text_, offending(past_separators) + 1);
        };
        if (has("invalid string: control character"))
            return here("control character (\\u0000-\\u001F) found while parsing a string");
        if (has("invalid string: missing closing quote"))
            return at_offset("EOF while parsing a string", text_, text_.size());
        if (has("invalid string: ill-formed UTF-8")) return here("invalid unicode code point");
        if (has("invalid string: surrogate")) return here("lone leading surrogate in hex escape");
        if (has("invalid string")) return here("invalid escape");
        if (has("number overflow")) {
            std::size_t end = consumed();
            if (end > 0 && (text_[end - 1] < '0' || text_[end - 1] > '9')) --end;
            return at_offset("number out of range", text_, end);
        }
        if (has("invalid number")) return here("invalid number");
        if (has("unexpected end of input")) {
            std::size_t i = text_.size();
            while (i > 0 && is_ws(text_[i - 1])) --i;
            const char prev = i > 0 ? text_[i - 1] : '\0';
            std::string m = builder_.depth() == 0 || prev == ':' || prev == ','
                                ? "EOF while parsing a value"
                                : (builder_.top_is_array() ? "EOF while parsing a list"
                                                           : "EOF while parsing an object");
            return at_offset(std::move(m), text_, text_.size());
        }
        const std::size_t bad = offending(true);
        if (bad < text_.size() && (text_[bad] == ']' || text_[bad] == '}') &&
            offending(false) < bad)
            return at_token("trailing comma", true);
        if (has("while parsing object key")) return at_token("key must be a string", true);
        if (has("while parsing object separator")) return at_token("expected `:`", false);
        if (has("while parsing object")) return at_token("expected `,` or `}`", false);
        if (has("while parsing array")) return at_token("expected `,` or `]`", false);
        return at_token("expected value", true);
    }

    TapeBuilder builder_;
    Tape& tape_;
    std::string_view text_;
    const char* read_;
    std::size_t last_end_ = 0;
    std::optional<ReadError> error_;
};

void walk(TapeBuilder& b, const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded:
            b.push(Tok::null);
            break;
        case T::boolean:
            b.push(Tok::boolean).v.b = v.get<bool>();
            break;
        case T::number_integer: {
            const auto i = v.get<std::int64_t>();
            if (i >= 0)
                b.unsigned_(static_cast<std::uint64_t>(i));
            else
                b.push(Tok::integer).v.i = i;
            break;
        }
        case T::number_unsigned:
            b.unsigned_(v.get<std::uint64_t>());
            break;
        case T::number_float:
            b.push(Tok::floating).v.f = v.get<double>();
            break;
        case T::string:
            b.string(Tok::string, v.get_ref<const std::string&>());
            break;
        case T::binary:
            b.open(Tok::begin_array);
            for (const auto byte : v.get_binary()) b.unsigned_(byte);
            b.close(Tok::end_array);
            break;
        case T::array:
            b.open(Tok::begin_array);
            for (const auto& e : v) walk(b, e);
            b.close(Tok::end_array);
            break;
        case T::object:
            b.open(Tok::begin_object);
            for (const auto& [k, e] : v.items()) {
                b.string(Tok::key, k);
                walk(b, e);
            }
            b.close(Tok::end_object);
            break;
    }
}

}  // namespace

ReadResult<Tape> tape_from_text(std::string_view text) {
    Tape tape;
    tape.text = text;
    tape.from_text = true;
    tape.tokens.reserve(16);
    // A byte order mark is no JSON.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return std::unexpected(at_offset("expected value", text, 1));
    TextSax sax(tape, text);
    CountingIterator first{text.data(), sax.report()};
    CountingIterator last{text.data() + text.size(), sax.report()};
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json,
                                       /*strict=*/false, /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        return std::unexpected(ReadError{e.what(), 0, 0});
    }
    if (!ok) {
        if (sax.error()) return std::unexpected(std::move(*sax.error()));
        return std::unexpected(at_offset("expected value", text, 0));
    }
    std::size_t i = sax.last_end();
    while (i < text.size() && is_ws(text[i])) ++i;
    if (i < text.size()) return std::unexpected(at_offset("trailing characters", text, i + 1));
    return tape;
}

Tape tape_from_value(const nlohmann::json& value) {
    Tape tape;
    TapeBuilder b(tape);
    walk(b, value);
    return tape;
}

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

std::string_view trim_text(std::string_view text) { return utf8::trimmen(text); }

std::string required_message(std::string_view text, std::string_view key) {
    std::string out(text);
    if (const auto stelle = out.find("{}"); stelle != std::string::npos)
        out.replace(stelle, 2, key);
    return out;
}

std::string bounds_message(std::string_view text, std::string_view key, std::int64_t lo,
                           std::int64_t hi) {
    const std::string teile[] = {std::string(key), std::to_string(lo), std::to_string(hi)};
    std::string out;
    std::size_t i = 0;
    while (true) {
        const auto stelle = text.find("{}");
        if (stelle == std::string_view::npos || i == std::size(teile)) break;
        out.append(text.substr(0, stelle));
        out += teile[i++];
        text.remove_prefix(stelle + 2);
    }
    out.append(text);
    return out;
}

std::string enum_list(const std::string_view* names, std::size_t n) {
    if (n == 0) return "there are no variants";
    auto q = [](std::string_view s) { return "`" + std::string(s) + "`"; };
    if (n == 1) return q(names[0]);
    if (n == 2) return q(names[0]) + " or " + q(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += q(names[i]);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Cursor

Tok Cursor::kind() const {
    const Tok k = current().kind;
    return k == Tok::bytes ? Tok::unsigned_ : k;
}

void Cursor::advance() {
    last_end_ = current().end;
    ++index_;
    sub_ = 0;
}

bool Cursor::take_bool() {
    const bool b = current().v.b;
    advance();
    return b;
}

std::int64_t Cursor::take_integer() {
    const std::int64_t i = current().v.i;
    advance();
    return i;
}

std::uint64_t Cursor::take_unsigned() {
    const Token& t = current();
    if (t.kind == Tok::bytes) {
        const std::uint64_t u = tape_->bytes[t.ref + sub_];
        if (++sub_ == t.len) {
            advance();
        } else {
            last_end_ = t.start;
        }
        return u;
    }
    const std::uint64_t u = t.v.u;
    advance();
    return u;
}

double Cursor::take_float() {
    const double f = current().v.f;
    advance();
    return f;
}

std::string_view Cursor::take_string() {
    const Token& t = current();
    const std::string_view s(tape_->strings.data() + t.ref, t.len);
    advance();
    return s;
}

std::span<const std::uint8_t> Cursor::take_byte_run() {
    const Token& t = current();
    if (t.kind != Tok::bytes) return {};
    std::span<const std::uint8_t> run(tape_->bytes.data() + t.ref + sub_, t.len - sub_);
    advance();
    return run;
}

void Cursor::take_null() { advance(); }

void Cursor::enter() { advance(); }

void Cursor::skip() {
    const Token& t = current();
    switch (t.kind) {
        case Tok::begin_object:
        case Tok::begin_array:
            index_ = t.ref;
            advance();
            break;
        case Tok::bytes:
            take_unsigned();
            break;
        default:
            advance();
    }
}

bool Cursor::next_key(std::string_view& key) {
    if (current().kind == Tok::key) {
        key = take_string();
        return true;
    }
    advance();  // the end of the object
    return false;
}

bool Cursor::more() {
    if (current().kind == Tok::end_array) {
        advance();
        return false;
    }
    return true;
}

std::size_t Cursor::remaining() const {
    std::size_t count = 0;
    std::size_t j = index_;
    std::size_t sub = sub_;
    const auto& tokens = tape_->tokens;
    while (tokens[j].kind != Tok::end_array) {
        const Token& t = tokens[j];
        if (t.kind == Tok::bytes) {
            count += t.len - sub;
            sub = 0;
            ++j;
        } else if (t.kind == Tok::begin_array || t.kind == Tok::begin_object) {
            ++count;
            j = t.ref + 1;
        } else {
            ++count;
            ++j;
        }
    }
    return count;
}

std::size_t Cursor::object_size() const {
    const auto& tokens = tape_->tokens;
    std::size_t count = 0;
    std::size_t j = index_ + 1;
    while (tokens[j].kind == Tok::key) {
        ++count;
        const Token& value = tokens[j + 1];
        j = (value.kind == Tok::begin_array || value.kind == Tok::begin_object) ? value.ref + 1
                                                                                : j + 2;
    }
    return count;
}

ReadError Cursor::positioned(std::string message, std::size_t offset) const {
    if (!tape_->from_text) return ReadError{std::move(message), 0, 0};
    return at_offset(std::move(message), tape_->text, offset);
}

ReadError Cursor::error_after(std::string message) const {
    return positioned(std::move(message), last_end_);
}

ReadError Cursor::error_before(std::string message) const {
    return positioned(std::move(message), current().start);
}

ReadError Cursor::error_at(std::string message) const {
    return positioned(std::move(message), current().start + 1);
}

std::string Cursor::describe() const {
    const Token& t = current();
    switch (t.kind) {
        case Tok::null:
            return "null";
        case Tok::boolean:
            return t.v.b ? "boolean `true`" : "boolean `false`";
        case Tok::integer:
            return "integer `" + std::to_string(t.v.i) + "`";
        case Tok::unsigned_:
            return "integer `" + std::to_string(t.v.u) + "`";
        case Tok::bytes:
            return "integer `" + std::to_string(tape_->bytes[t.ref + sub_]) + "`";
        case Tok::floating:
            return "floating point `" + describe_float(t.v.f) + "`";
        case Tok::string:
        case Tok::key:
            return "string " + json::debug_quoted({tape_->strings.data() + t.ref, t.len});
        case Tok::begin_array:
            return "sequence";
        case Tok::begin_object:
            return "map";
        case Tok::end_array:
        case Tok::end_object:
            return "end";
    }
    return "value";
}

ReadError Cursor::invalid_type(std::string_view expected) {
    std::string message = "invalid type: " + describe() + ", expected " + std::string(expected);
    const Tok k = current().kind;
    if (k == Tok::begin_array || k == Tok::begin_object) return error_before(std::move(message));
    skip();
    return error_after(std::move(message));
}

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::integer(std::int64_t i) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_.append(buf, r.ptr);
}

void Writer::unsigned_(std::uint64_t u) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    out_.append(buf, r.ptr);
}

// Shortest round-trip digits, in plain notation for moderate exponents and with "e" beyond,
// always with a fraction or an exponent so the number reads back as a float.
void Writer::floating(double f) {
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
    if (negative) out_ += '-';
    if (length <= kk && kk <= 16) {
        out_ += digits;
        out_.append(static_cast<std::size_t>(kk - length), '0');
        out_ += ".0";
    } else if (0 < kk && kk <= 16) {
        out_.append(digits, 0, static_cast<std::size_t>(kk));
        out_ += '.';
        out_.append(digits, static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out_ += "0.";
        out_.append(static_cast<std::size_t>(-kk), '0');
        out_ += digits;
    } else if (length == 1) {
        out_ += digits;
        out_ += 'e';
        out_ += std::to_string(kk - 1);
    } else {
        out_ += digits[0];
        out_ += '.';
        out_.append(digits, 1);
        out_ += 'e';
        out_ += std::to_string(kk - 1);
    }
}

void Writer::string(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    // Grown once for a long text; most texts are short and fit what is there.
    if (out_.capacity() - out_.size() < s.size() + 2) out_.reserve(out_.size() + s.size() + 2);
    out_ += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // A run that needs no escape goes in at once (long texts are mostly such runs),
        // found many bytes at a time: none below 0x20, none from 0x80, no '"', no '\\'.
        std::size_t ende = i;
#if defined(__SSE2__)
        // Sixteen at a time: as signed bytes, those from 0x80 are negative, so one
        // comparison finds both the control bytes and the start of a multi-byte sequence.
        {
            const __m128i grenze = _mm_set1_epi8(0x20);
            const __m128i anf = _mm_set1_epi8('"');
            const __m128i rueck = _mm_set1_epi8('\\');
            while (ende + 16 <= s.size()) {
                const __m128i x =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + ende));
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
            const std::uint64_t treffer = (((x - eins * 0x20) & ~x) | x | ((anf - eins) & ~anf) |
                                           ((rueck - eins) & ~rueck)) &
                                          hoch;
            if (treffer) break;
            ende += 8;
        }
        while (ende < s.size()) {
            const auto b = static_cast<unsigned char>(s[ende]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
            ++ende;
        }
        if (ende > i) {
            out_.append(s.data() + i, ende - i);
            i = ende;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t next = i;
            const char32_t cp = utf8::naechstes(s, next);
            if (cp == utf8::ersatzzeichen && next == i + 1)
                out_ += "\xEF\xBF\xBD";
            else
                out_.append(s.data() + i, next - i);
            i = next;
            continue;
        }
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0xf];
                } else {
                    out_ += static_cast<char>(c);
                }
        }
        ++i;
    }
    out_ += '"';
}

// ---------------------------------------------------------------------------------------------
// Bytes and generic values

Status Coder<std::vector<std::uint8_t>>::read(Cursor& c, std::vector<std::uint8_t>& out) {
    if (c.kind() != Tok::begin_array) return std::unexpected(c.invalid_type("a sequence"));
    c.enter();
    out.clear();
    while (c.more()) {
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
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = std::to_string(i);
        return t;
    }();
    std::string text;
    text.reserve(v.size() * 4 + 2);
    text += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) text += ',';
        text += table[v[i]];
    }
    text += ']';
    w.raw(text);
}

Status read_base64_bytes(Cursor& c, std::vector<std::uint8_t>& out) {
    const auto m = c.mark();
    const auto bytes = base64_streng_dekodieren(c.take_string());
    if (!bytes) {
        c.reset(m);
        return std::unexpected(c.invalid_type("Base64 text or a sequence of bytes"));
    }
    out.assign(bytes->begin(), bytes->end());
    return {};
}

void write_base64_bytes(Writer& w, const std::vector<std::uint8_t>& v) {
    std::string text(base64_laenge(v.size()) + 2, '"');
    base64_schreiben(text.data() + 1,
                     std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
    w.raw(text);
}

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
                if (doppelte_ablehnen && out.contains(key))
                    return std::unexpected(
                        c.error_after("duplicate field `" + std::string(key) + "`"));
                nlohmann::json e;
                if (auto st = read_any(c, e, doppelte_ablehnen); !st) return st;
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
        case T::binary: {
            const auto& b = v.get_binary();
            Coder<std::vector<std::uint8_t>>::write(w,
                                                    std::vector<std::uint8_t>(b.begin(), b.end()));
            break;
        }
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
    static const nlohmann::json null_value;
    if (!object.is_object()) return null_value;
    const auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

nlohmann::json text_to_value(const std::string& text) {
    auto v = json::parse(text);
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
        if (af || bf) return af && bf && a.get<double>() == b.get<double>();
        const bool an = a.type() == T::number_integer && a.get<std::int64_t>() < 0;
        const bool bn = b.type() == T::number_integer && b.get<std::int64_t>() < 0;
        if (an != bn) return false;
        return an ? a.get<std::int64_t>() == b.get<std::int64_t>()
                  : a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!gleich(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto jt = b.find(it.key());
            if (jt == b.end() || !gleich(*it, *jt)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace kelvo::core::json
