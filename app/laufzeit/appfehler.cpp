/*
 * Builds the German sentence for an application error and its log form. The kind chooses a prefix
 * or frame, and the wrapped error's own text goes into it, so nested errors read from the outside
 * in. Store failures that have a sentence of their own skip the prefixes, even when a sync error
 * wraps them. The log form is built on the same sentence, so both change together.
 */
#include "app/laufzeit/appfehler.hpp"

#include <string_view>

namespace kelvo::app {

namespace {

// Every alternative of the variant except the string must offer `text()`; a new one without it
// does not compile.
std::string inhalt_text(const AppError& e) {
    return std::visit(
        [](const auto& wert) -> std::string {
            // The decay strips the const and the reference from the visitor's parameter; without
            // it the string would never match and would fall to `wert.text()`.
            if constexpr (std::is_same_v<std::decay_t<decltype(wert)>, std::string>) {
                return wert;
            } else {
                return wert.text();
            }
        },
        e.inhalt);
}

std::string_view art_name(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Store:
            return "Store";
        case AppError::Kind::Search:
            return "Search";
        case AppError::Kind::Sync:
            return "Sync";
        case AppError::Kind::Queue:
            return "Queue";
        case AppError::Kind::NoModel:
            return "NoModel";
        case AppError::Kind::Agent:
            return "Agent";
        case AppError::Kind::NotFound:
            return "NotFound";
        case AppError::Kind::Ablage:
            return "Ablage";
        case AppError::Kind::Anbieter:
            return "Anbieter";
        case AppError::Kind::Ungueltig:
            return "Ungueltig";
        case AppError::Kind::Unzugaenglich:
            return "Unzugaenglich";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compiler
    // warnings can point out a kind left out.
    return "Ungueltig";
}

}  // namespace

std::string AppError::text() const {
    switch (kind) {
        case Kind::Store:
            // A refused write, a full disk, a damaged file: their sentence alone.
            if (const auto* s = std::get_if<store::StoreError>(&inhalt))
                if (auto t = s->eigener_satz()) return std::move(*t);
            return "Speicher: " + inhalt_text(*this);
        case Kind::Search:
            return "Index: " + inhalt_text(*this);
        case Kind::Sync:
            // The null test comes first because the payload may be another alternative; the nested
            // store error is consulted only for a sync error of kind Store.
            if (const auto* s = std::get_if<sync::SyncError>(&inhalt);
                s != nullptr && s->kind == sync::SyncError::Kind::Store)
                if (auto t = s->store.eigener_satz()) return std::move(*t);
            return "Synchronisierung: " + inhalt_text(*this);
        case Kind::Queue:
            return "Einbettungen: " + inhalt_text(*this);
        case Kind::NoModel:
            return "Es ist kein Modell eingerichtet. Endpunkt über TARVEX_LLM_URL setzen.";
        case Kind::Agent:
            return "Assistent: " + inhalt_text(*this);
        case Kind::NotFound:
            return "Nachricht " + inhalt_text(*this) + " nicht gefunden";
        case Kind::Ablage:
            return "Ablage: " + inhalt_text(*this);
        case Kind::Anbieter:
            return "Postfach: " + inhalt_text(*this);
        case Kind::Ungueltig:
        case Kind::Unzugaenglich:
            break;
    }
    // Both text-only kinds leave the switch for this line and get no prefix.
    return inhalt_text(*this);
}

std::string AppError::debug() const { return std::string(art_name(kind)) + "(" + text() + ")"; }

}  // namespace kelvo::app
