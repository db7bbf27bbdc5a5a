#pragma once

// The co-worker's own tools read their arguments, after the schema check, into one small
// lenient record per step (core/json): a field that is missing takes its default, and a
// field of the wrong kind, out of its bounds or required but missing fails with the tool's
// own text. Where a tool checks something between two fields, it reads two records in turn,
// so the first error named stays the one it always named.

#include <nlohmann/json.hpp>
#include <utility>

#include "core/json.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"

namespace kelvo::mitarbeiter {

template <class T>
[[nodiscard]] kontext::Ergebnis<T> argumente_lesen(const nlohmann::json& argumente) {
    auto gelesen = core::json::tool_arguments<T>(argumente);
    if (!gelesen) return kontext::ohne_art(std::move(gelesen.error().message));
    return std::move(*gelesen);
}

// Arguments that are only looked at (a preview, a reference): a lenient record without a
// `required` or other own text never fails, so what is missing or of another kind reads as
// the record's default.
template <class T>
[[nodiscard]] T angaben_lesen(const nlohmann::json& argumente) {
    return argumente_lesen<T>(argumente).value_or(T{});
}

}  // namespace kelvo::mitarbeiter
