#include "core/json_leser.hpp"

#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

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

}  // namespace detail
}  // namespace kelvo::core::json
