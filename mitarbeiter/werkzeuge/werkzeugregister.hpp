#pragma once

// The co-worker's tools: one registry of tool families, each with its
// definitions (name, German description, argument schema) and the body that
// runs its calls. The catalogue the model is shown, the membership test and
// the tool classes all read this one registry; a family without a body is
// refused, so a tool counts only once something can carry it out. The
// registry is built once from its families and never changes afterwards.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// One catalogue entry.
struct Werkzeugdefinition {
    std::string name;
    std::string beschreibung;
    nlohmann::json schema = nlohmann::json::object();
};

// Where a family's entries stand in the catalogue, in catalogue order; the
// class tests ask by it too. Office to Tokenverbrauch form the workplace list.
enum class Werkzeugabschnitt {
    Kern,
    Thema,
    Eigen,
    Gedaechtnis,
    Arbeitsplan,
    Dokumente,
    Desktop,
    Office,
    Dateien,
    Arbeitsbereich,
    Bueodokumente,
    Computer,
    Tokenverbrauch,
    Ablauf,
    Rueckfragen,
    Internet,
};

// What a row of the core tool table adds: its right ("mail-lesen", …) and
// whether a call always needs the user's approval.
struct Kernangaben {
    std::string recht;
    bool folgenreich = false;
};

// A row of the core tool table as its owner keeps it: the schema as text.
struct Kernzeile {
    std::string name;
    std::string beschreibung;
    std::string schema;
    std::string recht;
    bool folgenreich = false;
};

// The job a call runs in; job processing defines it.
struct Werkzeugkontext;
using Werkzeugkoerper = std::function<Ergebnis<nlohmann::json>(
    Werkzeugkontext&, std::string_view name, const nlohmann::json& argumente)>;
// A family the router carries takes the router's context instead and may answer core busy
// (verteilerkontext.hpp, werkzeugausgang.hpp).
struct Verteilerkontext;
struct Werkzeugausgang;
using Verteilerkoerper = std::function<Werkzeugausgang(Verteilerkontext&, std::string_view name,
                                                       const nlohmann::json& argumente)>;

struct Werkzeugfamilie {
    Werkzeugabschnitt abschnitt = Werkzeugabschnitt::Kern;
    std::vector<Werkzeugdefinition> definitionen{};
    std::vector<Kernangaben> kern{};  // Kern only: one per definition, same order
    Werkzeugkoerper koerper{};
    Verteilerkoerper verteiler{};  // instead of `koerper`
};

// A core row as a catalogue entry: a schema text that does not parse as a
// JSON object becomes the empty schema.
// The row's entry with the schema the host needs filled in: `konto` on every
// schema with properties, the local range of `kalender.termine` (required in
// place of the table's list), `quelle` without `text` on `aufgaben.speichern`,
// document attachments on the three mail writers.
[[nodiscard]] Werkzeugdefinition kernwerkzeug_als_katalogeintrag(const Kernzeile& zeile);
// The entries of the rows the co-worker is offered, in table order.
[[nodiscard]] std::vector<Werkzeugdefinition> kernwerkzeug_eintraege(
    std::span<const Kernzeile> zeilen, const std::function<bool(std::string_view)>& angeboten);
// The core family over the table's rows, in table order.
[[nodiscard]] Werkzeugfamilie kernfamilie(std::span<const Kernzeile> zeilen,
                                          Werkzeugkoerper koerper);

// The twelve entries the catalogue defines itself, in their fixed order;
// the families that carry them take their definitions from here.
[[nodiscard]] std::span<const std::string_view> eigene_werkzeugnamen();
[[nodiscard]] std::optional<Werkzeugdefinition> eigene_werkzeugdefinition(std::string_view name);

// The three workflow tools: `ablauf.liste`, `ablauf.planen`, `ablauf.schritt`.
[[nodiscard]] std::vector<Werkzeugdefinition> ablauf_werkzeugdefinitionen();

struct Registereintrag {
    Werkzeugabschnitt abschnitt;
    const Werkzeugdefinition* definition;
    const Kernangaben* kern;  // Kern only
    const Werkzeugkoerper* koerper;
    const Verteilerkoerper* verteiler;
};

class Werkzeugregister {
  public:
    // Refused: a family without a body, without definitions, with an empty
    // or repeated name, or core angaben that do not match its definitions.
    [[nodiscard]] static Ergebnis<Werkzeugregister> aufbauen(std::vector<Werkzeugfamilie> familien);

    Werkzeugregister(Werkzeugregister&&) noexcept = default;
    Werkzeugregister& operator=(Werkzeugregister&&) noexcept = default;
    Werkzeugregister(const Werkzeugregister&) = delete;
    Werkzeugregister& operator=(const Werkzeugregister&) = delete;

    // Any registered tool, known to the model or not (core rows included).
    [[nodiscard]] const Registereintrag* finden(std::string_view name) const;
    [[nodiscard]] const nlohmann::json& katalog() const { return katalog_; }
    [[nodiscard]] std::span<const Werkzeugdefinition* const> arbeitsplatz() const {
        return arbeitsplatz_;
    }

  private:
    Werkzeugregister() = default;
    std::vector<Werkzeugfamilie> familien_;
    std::unordered_map<std::string, Registereintrag> namen_;
    std::vector<const Werkzeugdefinition*> arbeitsplatz_;
    nlohmann::json katalog_ = nlohmann::json::array();
};

// The catalogue: core rows the model may use, the topic tool, the own
// entries, then every other family in catalogue order.
[[nodiscard]] const nlohmann::json& werkzeugkatalog(const Werkzeugregister& r);
// Byte for byte: whether the co-worker knows a tool of this name.
[[nodiscard]] bool ist_bekanntes_werkzeug(const Werkzeugregister& r, std::string_view name);
[[nodiscard]] std::span<const Werkzeugdefinition* const> arbeitsplatz_werkzeugdefinitionen(
    const Werkzeugregister& r);
[[nodiscard]] const Werkzeugdefinition* arbeitsplatz_werkzeugdefinition_finden(
    const Werkzeugregister& r, std::string_view name);
[[nodiscard]] bool ist_dokumente_werkzeug(const Werkzeugregister& r, std::string_view name);
// The core row of that name, also one the catalogue leaves out.
[[nodiscard]] const Kernangaben* kern_werkzeugdefinition_finden(const Werkzeugregister& r,
                                                                std::string_view name);

// What one model step of a job is offered.
struct Angebotslage {
    bool chat = false;                              // a chat job
    bool titelplaene = false;                       // the conversation has a titled workflow plan
    bool proaktiv = false;                          // the co-worker setting
    std::vector<Werkzeugdefinition> anbindungen{};  // tools of active connections
};
[[nodiscard]] nlohmann::json werkzeugangebot(const Werkzeugregister& r, const Angebotslage& lage);

// A catalogue entry as JSON: {"beschreibung","name","schema"}.
[[nodiscard]] nlohmann::json katalogeintrag(const Werkzeugdefinition& d);

}  // namespace kelvo::mitarbeiter
