/*
 * Turns mail changes into their stored JSON text and back, and queues them in the store's outbox.
 * Queueing builds the client token first, then hands token, account, text and time to the store in
 * one call. The token counter is the only state that changes between calls.
 */
#include "sync/auftrag.hpp"

#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>
#include <variant>

#include "store/mail/outbox.hpp"

namespace kelvo::sync {

namespace {

// Atomic, so threads that queue at the same time draw different numbers.
std::atomic<std::uint64_t> token_zaehler{0};

// Has static lifetime because `nachrichten_id` returns a reference to it.
const std::string leer;

}  // namespace

std::string mutation_als_json(const core::Mutation& mutation) {
    return core::json::to_json(mutation);
}

std::expected<core::Mutation, std::string> mutation_aus_json(std::string_view text) {
    auto m = core::json::from_json<core::Mutation>(text);
    if (!m) {
        // A bare variant name is reported without a place: the whole text is the fault.
        if (m.error().kind == core::json::ReadError::Kind::unit_variant)
            return std::unexpected(m.error().message);
        return std::unexpected(m.error().text());
    }
    return std::move(*m);
}

bool traegt_nachrichten_id(const core::Mutation& mutation) {
    return !std::holds_alternative<core::mutation::SaveDraft>(mutation) &&
           !std::holds_alternative<core::mutation::Send>(mutation);
}

const std::string& nachrichten_id(const core::Mutation& mutation) {
    return std::visit(
        [](const auto& m) -> const std::string& {
            // Decided per variant at compile time by whether it has an `id` member.
            // `traegt_nachrichten_id` lists its exceptions by name instead, so a new variant
            // without an id must be added there. The reference returned lives as long as the
            // mutation.
            if constexpr (requires { m.id; })
                return m.id;
            else
                return leer;
        },
        mutation);
}

std::string postausgang_token_bilden(std::string_view art, std::int64_t created_at) {
    // Relaxed order is enough: only the number's uniqueness matters, and no other data is
    // published through it.
    const std::uint64_t zaehler = token_zaehler.fetch_add(1, std::memory_order_relaxed);
    std::string token(art);
    token += '-';
    token += std::to_string(created_at);
    token += '-';
    token += std::to_string(static_cast<std::uint64_t>(::getpid()));
    token += '-';
    token += std::to_string(zaehler);
    return token;
}

std::expected<std::string, store::StoreError> outbox_mutation_einreihen(
    store::Store& store, std::string_view art, std::string_view account,
    const core::Mutation& mutation, std::int64_t created_at) {
    std::string token = postausgang_token_bilden(art, created_at);
    auto r =
        store::store_enqueue_outbox(store, token, account, mutation_als_json(mutation), created_at);
    if (!r) return std::unexpected(std::move(r.error()));
    return token;
}

}  // namespace kelvo::sync
