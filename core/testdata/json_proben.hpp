#pragma once

// For the tests of the JSON record layer: records of each shape the coders read and write
// (defaulted and optional fields, enumerations by name, maps, bytes, flattened members, strict
// records and a strict internally tagged union) and the failure text of a read.

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace kelvo::core::json_proben {

enum class Kreis : std::uint8_t { niemand, bekannte, alle };
constexpr std::array<std::string_view, 3> json_names(Kreis) {
    return {"niemand", "bekannte", "alle"};
}

// Shaped like the out-of-office payload: two defaulted fields between required ones.
struct AbwesenheitDto {
    std::string stand;
    std::optional<std::int64_t> vonMs;
    std::optional<std::int64_t> bisMs;
    std::string innen;
    std::string aussen;
    std::string aussenkreis;

    friend bool operator==(const AbwesenheitDto&, const AbwesenheitDto&) = default;
    static constexpr auto json_fields() {
        using A = AbwesenheitDto;
        return json::record("AbwesenheitDto", json::field("stand", &A::stand),
                            json::field("vonMs", &A::vonMs, json::defaulted),
                            json::field("bisMs", &A::bisMs, json::defaulted),
                            json::field("innen", &A::innen), json::field("aussen", &A::aussen),
                            json::field("aussenkreis", &A::aussenkreis));
    }
};

struct Zahlen {
    std::int64_t i = 0;
    std::uint32_t u = 0;
    std::uint64_t g = 0;
    std::optional<double> d;
    static constexpr auto json_fields() {
        return json::record("Zahlen", json::field("i", &Zahlen::i, json::defaulted),
                            json::field("u", &Zahlen::u, json::defaulted),
                            json::field("g", &Zahlen::g, json::defaulted),
                            json::field("d", &Zahlen::d));
    }
};

struct Eins {
    std::string name;
    static constexpr auto json_fields() {
        return json::record("Eins", json::field("name", &Eins::name));
    }
};

struct Gemischt {
    std::optional<std::string> weg;
    std::optional<std::string> da;
    Kreis kreis = Kreis::alle;
    std::map<std::string, std::string> karte;
    std::vector<std::uint8_t> bytes;
    nlohmann::json frei;
    static constexpr auto json_fields() {
        using G = Gemischt;
        return json::record("Gemischt", json::field("weg", &G::weg, json::omit_none),
                            json::field("da", &G::da), json::field("kreis", &G::kreis),
                            json::field("karte", &G::karte, json::defaulted),
                            json::field("bytes", &G::bytes, json::defaulted),
                            json::field("frei", &G::frei, json::defaulted));
    }
};

// A record that another one holds flat: a required, an optional, a list and a defaulted field.
struct Kopf {
    std::string id;
    std::optional<std::string> titel;
    std::vector<std::string> marken;
    std::int64_t stand = 7;

    friend bool operator==(const Kopf&, const Kopf&) = default;
    static constexpr auto json_fields() {
        return json::record("Kopf", json::field("id", &Kopf::id),
                            json::field("titel", &Kopf::titel),
                            json::field("marken", &Kopf::marken),
                            json::field("stand", &Kopf::stand, json::defaulted));
    }
};

// Kopf's fields stand between `art` and `text`: eight positions in the array form.
struct Voll {
    std::string art;
    Kopf kopf;
    std::string text;
    std::optional<std::string> notiz;

    friend bool operator==(const Voll&, const Voll&) = default;
    static constexpr auto json_fields() {
        return json::record("Voll", json::field("art", &Voll::art), json::flatten(&Voll::kopf),
                            json::field("text", &Voll::text),
                            json::field("notiz", &Voll::notiz, json::defaulted, json::omit_none));
    }
};

// Flattening twice: the innermost fields come first.
struct Ganz {
    Voll voll;
    bool fertig = false;

    friend bool operator==(const Ganz&, const Ganz&) = default;
    static constexpr auto json_fields() {
        return json::record("Ganz", json::flatten(&Ganz::voll),
                            json::field("fertig", &Ganz::fertig));
    }
};

template <class T>
std::string text_result(std::string_view text) {
    auto r = json::from_json<T>(text);
    return r ? "ok" : r.error().text();
}

template <class T>
std::string value_result(std::string_view text) {
    auto r = json::from_value<T>(nlohmann::json::parse(text));
    return r ? "ok" : r.error().text();
}

struct Case {
    const char* name;
    const char* input;
    const char* from_text;   // text of the failure when read from JSON text, or "ok"
    const char* from_value;  // the same input parsed first, then read as a value
};

// A record that refuses keys it does not know: an unknown key, a missing one or a repeated one
// refuses the whole value, from text and from a parsed value alike; the array form still reads.
struct Regel {
    std::string domain;
    bool ganz = false;
    static constexpr auto json_fields() {
        return json::record("Regel", json::field("domain", &Regel::domain),
                            json::field("ganz", &Regel::ganz))
            .deny_unknown_keys();
    }
};

// Strict alternatives of an internally tagged union take their tag key and refuse any other
// unknown key, also in a nested strict record.
struct Strikt1 {
    Regel regel;
    static constexpr auto json_fields() {
        return json::record("Strikt1", json::field("regel", &Strikt1::regel)).deny_unknown_keys();
    }
};
struct Strikt2 {
    std::int64_t n = 0;
    static constexpr auto json_fields() {
        return json::record("Strikt2", json::field("n", &Strikt2::n)).deny_unknown_keys();
    }
};
using Strikt = std::variant<Strikt1, Strikt2>;

}  // namespace kelvo::core::json_proben

template <>
struct kelvo::core::json::Union<kelvo::core::json_proben::Strikt> {
    static constexpr std::string_view name = "Strikt";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::string_view tag_key = "art";
    static constexpr std::array<std::string_view, 2> tags{"eins", "zwei"};
};
