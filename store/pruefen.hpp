#pragma once

// `KELVO_PRUEFEN(x, ausdruck);` evaluates an std::expected, returns its error
// from the enclosing function on failure and otherwise leaves the value in x.
#define KELVO_PRUEFEN(var, ausdruck) \
    auto var = (ausdruck);           \
    if (!var) return std::unexpected(std::move(var.error()))
