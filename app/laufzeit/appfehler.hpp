#pragma once

// The application's error: every operation of the mail application API
// returns its result or an AppError, and every command hands the error's
// German text (`text()`) to the web interface. The wrapped errors keep their
// own types, so their texts nest: a provider failure during a sync pass reads
// "Synchronisierung: Adapter: Netzwerkfehler: …".

#include <concepts>
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "core/backend.hpp"
#include "search/embed_queue.hpp"
#include "search/suchfehler.hpp"
#include "store/fehler.hpp"
#include "sync/fehler.hpp"

namespace kelvo::app {

struct AppError {
    enum class Kind {
        Store,      // "Speicher: {}"
        Search,     // "Index: {}"
        Sync,       // "Synchronisierung: {}"
        Queue,      // "Einbettungen: {}"
        NoModel,    // fixed text
        Agent,      // "Assistent: {}"
        NotFound,   // "Nachricht {} nicht gefunden"
        Ablage,     // "Ablage: {}"
        Anbieter,   // "Postfach: {}"
        Ungueltig,  // the text alone
        // The core or a store connection could not be taken: poisoned by a holder that
        // failed, or held by a pass where the caller does not wait. The text alone.
        Unzugaenglich,
    };

    Kind kind = Kind::Ungueltig;
    // Store: StoreError; Search: SearchError; Sync: SyncError; Queue:
    // QueueError; Anbieter: BackendError; the others: their text (NotFound:
    // the message id; NoModel: empty).
    std::variant<std::string, store::StoreError, search::SearchError, sync::SyncError,
                 search::QueueError, core::BackendError>
        inhalt;

    [[nodiscard]] static AppError store(store::StoreError e) { return {Kind::Store, std::move(e)}; }
    [[nodiscard]] static AppError search(search::SearchError e) {
        return {Kind::Search, std::move(e)};
    }
    [[nodiscard]] static AppError sync(sync::SyncError e) { return {Kind::Sync, std::move(e)}; }
    // A provider failure met outside the sync engine, shown as the engine's
    // adapter case ("Synchronisierung: Adapter: …").
    [[nodiscard]] static AppError sync_adapter(core::BackendError e) {
        return sync(sync::SyncError::aus_backend(std::move(e)));
    }
    [[nodiscard]] static AppError queue(search::QueueError e) {
        return {Kind::Queue, std::move(e)};
    }
    [[nodiscard]] static AppError no_model() { return {Kind::NoModel, std::string()}; }
    [[nodiscard]] static AppError agent(std::string text) { return {Kind::Agent, std::move(text)}; }
    [[nodiscard]] static AppError not_found(std::string id) {
        return {Kind::NotFound, std::move(id)};
    }
    [[nodiscard]] static AppError ablage(std::string text) {
        return {Kind::Ablage, std::move(text)};
    }
    [[nodiscard]] static AppError anbieter(core::BackendError e) {
        return {Kind::Anbieter, std::move(e)};
    }
    [[nodiscard]] static AppError unzugaenglich(std::string text) {
        return {Kind::Unzugaenglich, std::move(text)};
    }
    [[nodiscard]] static AppError ungueltig(std::string text) {
        return {Kind::Ungueltig, std::move(text)};
    }

    [[nodiscard]] std::string text() const;
    // The variant's name ("Store", "Ungueltig", …) and its text, for logs.
    [[nodiscard]] std::string debug() const;
};

[[nodiscard]] inline std::string appfehler_text(const AppError& e) { return e.text(); }

template <class T>
using AppResult = std::expected<T, AppError>;

// A refusal of what the caller asked, by its text alone: `return abgewiesen("…");`.
template <class Text>
requires std::constructible_from<std::string, Text&&>
[[nodiscard]] std::unexpected<AppError> abgewiesen(Text&& text) {
    return std::unexpected(AppError::ungueltig(std::string(std::forward<Text>(text))));
}

}  // namespace kelvo::app
