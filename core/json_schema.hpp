// A JSON Schema validator (draft-07) over nlohmann values, for the argument objects of tool calls.
//
// Compiling checks the schema against the draft-07 meta-schema kept here, resolves every `$ref`
// and compiles every `pattern` and `patternProperties` key with RE2. Schemas may come from
// outside (connections describe their own tools), so compiling is strict where a schema could
// reach further than itself: a `$ref` must point inside the schema ("#" and a JSON Pointer;
// nothing is fetched), a pattern RE2 refuses makes the schema invalid (lookbehind and
// backreferences, which JavaScript would accept, too), and a schema nested deeper than 128
// levels is invalid. `format` is an annotation only; 1.0 is an integer.
//
// Validating reports every error, in the order of the schema's keys, each with the instance
// location and the location of the failed keyword in the schema as JSON Pointers.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelvo::core::json_schema {

// Nesting limit of schemas (and, for the callers, of the values checked), as for JSON text.
inline constexpr std::size_t max_tiefe = 128;

struct Fehler {
    std::string instanz;         // JSON Pointer into the value ("" for the value itself)
    std::string schema;          // JSON Pointer to the failed keyword ("/properties/a/type")
    std::string schluesselwort;  // "type", "required", …; "falseSchema" for a false schema
    // The keyword's data: the missing property (`required`, `dependencies`), the unknown key
    // (`additionalProperties`), the name that failed (`propertyNames`), the expected type or
    // types (`type`), else the keyword's value in the schema.
    nlohmann::json daten;
    friend bool operator==(const Fehler&, const Fehler&) = default;
};

struct SchemaUngueltig {
    std::string grund;  // for tests and logs, never shown to the user
};

class Validator {
  public:
    // Borrows `schema`: it must outlive the validator.
    [[nodiscard]] static std::expected<Validator, SchemaUngueltig> kompilieren(
        const nlohmann::json& schema);

    [[nodiscard]] std::vector<Fehler> pruefen(const nlohmann::json& wert) const;
    [[nodiscard]] bool gueltig(const nlohmann::json& wert) const { return pruefen(wert).empty(); }

    Validator(Validator&&) noexcept;
    Validator& operator=(Validator&&) noexcept;
    ~Validator();

    struct Impl;
    // Compiling without the meta-schema check: for the meta-schema itself.
    [[nodiscard]] static std::expected<Validator, SchemaUngueltig> ohne_metapruefung(
        const nlohmann::json& schema);

  private:
    explicit Validator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// True when the value nests more than `grenze` levels of arrays and objects (a scalar is level
// 0, `[]` level 1). Stops looking as soon as the limit is passed.
[[nodiscard]] bool tiefer_als(const nlohmann::json& wert, std::size_t grenze);

// One segment of a JSON Pointer: "~" as "~0", "/" as "~1".
[[nodiscard]] std::string zeiger_teil(std::string_view schluessel);

}  // namespace kelvo::core::json_schema
