#pragma once

// The writing side's internal: compact JSON text appended to a string.

#include "core/json_satz.hpp"

namespace kelvo::core::json::detail {

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    void null() { out_ += "null"; }
    void boolean(bool b) { out_ += b ? "true" : "false"; }
    void integer(std::int64_t i);
    void unsigned_(std::uint64_t u);
    void floating(double f);
    void string(std::string_view s);  // escaped; invalid UTF-8 becomes U+FFFD
    void raw(char c) { out_ += c; }
    void raw(std::string_view s) { out_ += s; }
    void key(std::string_view k) {
        string(k);
        out_ += ':';
    }

  private:
    std::string& out_;
};
}  // namespace kelvo::core::json::detail
