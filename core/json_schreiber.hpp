#pragma once

// The writing side's internal: compact JSON text appended to a string, or the same calls building
// the generic value that the text would read back as.

#include "core/json_satz.hpp"

namespace kelvo::core::json::detail {

// Builds the generic value from the writer's calls, as reading the text they would write gives
// it: numbers of the same kind, texts with the same replacements, the later of two equal keys.
// What the text reader would refuse (a custom coder's text that is not one whole value, more
// than 128 levels, a missing or extra separator) leaves it unfinished.
class ValueBuilder {
  public:
    explicit ValueBuilder(nlohmann::json& out) : out_(out) {}
    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void unsigned_(std::uint64_t u);
    void floating(double f);
    void string(std::string_view s);
    void key(std::string_view k);
    void bytes(std::span<const std::uint8_t> b);
    void raw(char c);
    void raw(std::string_view s);
    // True when the calls made exactly one whole value.
    [[nodiscard]] bool finished() const { return !failed_ && done_ && stack_.empty(); }

  private:
    enum class Next : std::uint8_t { first, separator, element };
    struct Frame {
        nlohmann::json* value;
        bool array;
        Next next;
    };
    nlohmann::json* place(nlohmann::json&& v, std::size_t depth);
    void open(bool array);
    void close(bool array);
    void separator();

    nlohmann::json& out_;
    std::vector<Frame> stack_;
    std::string key_;
    bool has_key_ = false;
    bool done_ = false;
    bool failed_ = false;
};

class Writer {
  public:
    explicit Writer(std::string& out) : out_(&out) {}
    explicit Writer(ValueBuilder& value) : value_(&value) {}
    void null() {
        if (value_) return value_->null();
        *out_ += "null";
    }
    void boolean(bool b) {
        if (value_) return value_->boolean(b);
        *out_ += b ? "true" : "false";
    }
    void integer(std::int64_t i);
    void unsigned_(std::uint64_t u);
    void floating(double f);
    void string(std::string_view s);               // escaped; invalid UTF-8 becomes U+FFFD
    void bytes(std::span<const std::uint8_t> b);   // an array of the numbers
    void base64(std::span<const std::uint8_t> b);  // a string of their Base64
    void raw(char c) {
        if (value_) return value_->raw(c);
        *out_ += c;
    }
    void raw(std::string_view s) {
        if (value_) return value_->raw(s);
        *out_ += s;
    }
    void key(std::string_view k) {
        if (value_) return value_->key(k);
        string(k);
        *out_ += ':';
    }

  private:
    std::string* out_ = nullptr;
    ValueBuilder* value_ = nullptr;
};
}  // namespace kelvo::core::json::detail
