#pragma once

// Early return for std::expected, for every layer above platform/:
// `KELVO_VERSUCH(auto id, z.text(0));` binds the value or returns the error
// of the failed step to the caller.

#include <expected>
#include <utility>

#define KELVO_VERSUCH_VERKETTEN_(a, b) a##b
#define KELVO_VERSUCH_NAME_(a, b) KELVO_VERSUCH_VERKETTEN_(a, b)

#define KELVO_VERSUCH(ziel, ausdruck) \
    KELVO_VERSUCH_(KELVO_VERSUCH_NAME_(kelvo_versuch_, __LINE__), ziel, ausdruck)

#define KELVO_VERSUCH_(tmp, ziel, ausdruck)                   \
    auto tmp = (ausdruck);                                    \
    if (!tmp) return std::unexpected(std::move(tmp.error())); \
    ziel = std::move(*tmp)

// For steps without a value (std::expected<void, E>).
#define KELVO_SCHRITT(ausdruck)                                        \
    do {                                                               \
        if (auto kelvo_schritt_ = (ausdruck); !kelvo_schritt_)         \
            return std::unexpected(std::move(kelvo_schritt_.error())); \
    } while (false)
