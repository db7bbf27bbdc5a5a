#pragma once

// The reading side's internals: the token tape built from text or a parsed value, and the
// cursor that the readers of json_coder.hpp pull from.

#include "core/json_satz.hpp"

namespace kelvo::core::json::detail {

enum class Tok : std::uint8_t {
    null,
    boolean,
    integer,    // negative, fits i64
    unsigned_,  // non-negative, fits u64
    floating,   // fraction, exponent or out of the 64-bit ranges
    string,
    key,
    begin_object,
    end_object,
    begin_array,
    end_array,
    bytes,  // a run of array elements that are integers 0..255, kept as bytes
};

struct Token {
    Tok kind = Tok::null;
    std::uint32_t len = 0;  // string, key: length; bytes: count
    std::size_t ref = 0;    // string, key: offset in the pool; bytes: offset; begin: matching end
    union {
        std::int64_t i;
        std::uint64_t u;
        double f;
        bool b;
    } v{};
    std::size_t start = 0;  // byte offsets in the source text (text mode only)
    std::size_t end = 0;
};

struct Tape {
    std::vector<Token> tokens;
    std::string strings;
    std::vector<std::uint8_t> bytes;
    std::string_view text;  // empty for a tape built from a value
    bool from_text = false;
};

// Builds the tape from text; fails with the syntax, depth and trailing-character texts.
ReadResult<Tape> tape_from_text(std::string_view text);
Tape tape_from_value(const nlohmann::json& value);

std::string describe_float(double f);

class Cursor {
  public:
    explicit Cursor(const Tape& tape) : tape_(&tape) {}

    [[nodiscard]] Tok kind() const;  // a byte of a run shows as Tok::unsigned_
    [[nodiscard]] bool text_mode() const { return tape_->from_text; }

    bool take_bool();
    std::int64_t take_integer();
    std::uint64_t take_unsigned();
    double take_float();
    std::string_view take_string();  // also a key
    // The rest of a run of small integers at the cursor (empty when there is none).
    std::span<const std::uint8_t> take_byte_run();
    void take_null();
    void enter();  // consumes begin_object or begin_array
    void skip();   // one whole value

    // In an object: true with the next key consumed; false with the end consumed.
    bool next_key(std::string_view& key);
    // In an array: true when an element follows; false with the end consumed.
    bool more();
    // Number of elements left in the current array, without consuming them.
    [[nodiscard]] std::size_t remaining() const;
    // Number of keys of the object that begins at the current token.
    [[nodiscard]] std::size_t object_size() const;

    // Positioned failures (text mode); no position for a value.
    [[nodiscard]] ReadError error_after(std::string message) const;   // after the last token taken
    [[nodiscard]] ReadError error_before(std::string message) const;  // before the current token
    [[nodiscard]] ReadError error_at(std::string message) const;      // at the current token
    // "invalid type: <current>, expected <what>"; the current value is consumed first the way
    // a streaming reader would (scalars), containers are not.
    [[nodiscard]] ReadError invalid_type(std::string_view expected);
    [[nodiscard]] std::string describe() const;  // "integer `5`", "string \"x\"", "map", ...

    struct Mark {
        std::size_t index;
        std::size_t sub;
        std::size_t last_end;
    };
    [[nodiscard]] Mark mark() const { return {index_, sub_, last_end_}; }
    void reset(Mark m) {
        index_ = m.index;
        sub_ = m.sub;
        last_end_ = m.last_end;
    }

    bool buffered = false;  // inside an internally tagged union: enums also take their ordinal
    // The tag key of an internally tagged union, for the alternative's own
    // body only: a record that refuses unknown keys still takes it.
    std::string_view tag_key{};

  private:
    void advance();
    [[nodiscard]] const Token& current() const { return tape_->tokens[index_]; }
    [[nodiscard]] ReadError positioned(std::string message, std::size_t offset) const;

    const Tape* tape_;
    std::size_t index_ = 0;
    std::size_t sub_ = 0;
    std::size_t last_end_ = 0;
};
}  // namespace kelvo::core::json::detail
