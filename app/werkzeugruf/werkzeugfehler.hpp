#pragma once

// The error of the core tool executor and the administration tools, one fixed German text per
// variant; and the one argument check of every tool call against its JSON Schema.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "app/laufzeit/appfehler.hpp"

namespace kelvo::app::werkzeugruf {

struct Werkzeugfehler {
    enum class Art { Meldung, App, Huellenwerkzeug };
    Art art = Art::Meldung;
    // Meldung: the text; App: the application error; Huellenwerkzeug: the tool name.
    std::variant<std::string, AppError> inhalt;

    Werkzeugfehler(Art a, std::variant<std::string, AppError> i) : art(a), inhalt(std::move(i)) {}
    // Implicit, so that an application step's error ends a tool body unchanged
    // (`KELVO_VERSUCH` over an `AppResult`).
    Werkzeugfehler(AppError e) : art(Art::App), inhalt(std::move(e)) {}  // NOLINT

    [[nodiscard]] static Werkzeugfehler meldung(std::string text) {
        return {Art::Meldung, std::move(text)};
    }
    [[nodiscard]] static Werkzeugfehler app(AppError e) { return {Art::App, std::move(e)}; }
    [[nodiscard]] static Werkzeugfehler huellenwerkzeug(std::string name) {
        return {Art::Huellenwerkzeug, std::move(name)};
    }
};

[[nodiscard]] std::string werkzeugfehler_text(const Werkzeugfehler& f);
// The application error a tool error carries, else its text alone (`AppError::ungueltig`).
[[nodiscard]] AppError werkzeugfehler_als_appfehler(Werkzeugfehler f);

template <class T>
using Werkzeugergebnis = std::expected<T, Werkzeugfehler>;

// An application error as the tool error that carries it.
[[nodiscard]] inline std::unexpected<Werkzeugfehler> app_fehler(AppError e) {
    return std::unexpected(Werkzeugfehler::app(std::move(e)));
}
[[nodiscard]] inline std::unexpected<Werkzeugfehler> meldung(std::string text) {
    return std::unexpected(Werkzeugfehler::meldung(std::move(text)));
}

inline constexpr std::size_t max_argumentgroesse = 256'000;
inline constexpr std::string_view argumente_ungueltig_text =
    "Werkzeugargumente sind ungültig oder zu groß.";
inline constexpr std::string_view schema_ungueltig_text = "Werkzeugschema ist ungültig.";

// Checks a call's argument object against the tool's schema; on a mismatch one German
// sentence describing the first four errors, for the caller (usually the model) to correct.
[[nodiscard]] std::expected<void, std::string> werkzeugargumente_pruefen(
    const nlohmann::json& schema, const nlohmann::json& argumente);

// The label's path without control characters, cut to 160 characters.
[[nodiscard]] std::string pfadtext_bereinigen(std::string_view pfad);

}  // namespace kelvo::app::werkzeugruf
