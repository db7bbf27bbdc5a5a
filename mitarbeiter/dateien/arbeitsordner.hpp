#pragma once

// The user's working folders of a conversation and the paths below them. A folder is opened
// once per call; every path below it is opened through that descriptor without following a
// link or crossing a mount, so what is checked is what is read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/nutzerdatei.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNichtAusgewaehlt =
    "Dieser Ordner wurde für dieses Gespräch nicht ausgewählt. Zuerst desktop.choose_folder "
    "verwenden.";
inline constexpr std::string_view kVerknuepfung =
    "Verknüpfungen und eingebundene Fremdpfade werden nicht verfolgt: ";
inline constexpr std::string_view kNurEinzeldateien =
    "Der Auftrag betrifft einzelne Dateien, keine Ordner oder Geräte.";
inline constexpr std::string_view kNichtRelativ =
    "Dateipfade müssen relativ zum ausgewählten Arbeitsordner sein.";
inline constexpr std::string_view kUngueltigerBestandteil =
    "Der Dateipfad enthält einen ungültigen oder übergeordneten Bestandteil.";

// "<prefix>-" and 32 lowercase hexadecimal digits from the system's random source.
[[nodiscard]] Ergebnis<std::string> kennung_erzeugen(std::string_view praefix);

// No existing component of the absolute path may be a symbolic link; a missing one ends the
// check as passed.
[[nodiscard]] Ergebnis<void> arbeitspfad_pruefen(const std::filesystem::path& pfad);

// The body of `agent_files_grant_root` once the window is checked: records the folder for the
// conversation (the earlier row of the same folder again) and answers the grant object.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsordner_freigeben(
    const std::filesystem::path& datenordner, std::int64_t gespraech, std::string_view pfad);

// Our databases, never opened below a working folder, taken at the first open that asks: a
// batch of moves whose sources keep their checked identity opens none and lists nothing. Like
// the folder it belongs to, it serves one call on one thread.
class EigeneDatenBeiBedarf {
  public:
    // None: our own data is not looked for.
    void datenordner(std::filesystem::path ordner) {
        ordner_ = std::move(ordner);
        daten_.reset();
    }
    [[nodiscard]] const platform::EigeneDaten& operator()() const;

  private:
    std::filesystem::path ordner_;
    mutable std::optional<platform::EigeneDaten> daten_;
};

// A granted folder, opened for this call.
struct Arbeitsordner {
    std::string wurzel;  // the stored root
    platform::OffenerOrdner ordner;
    EigeneDatenBeiBedarf eigene{};
    std::string kennung;  // the scope id it was granted under
};

// The active folder of `scope_id` in the conversation, unchanged since it was granted; the
// caller has checked the file tables for its call.
[[nodiscard]] Ergebnis<Arbeitsordner> arbeitsordner_laden(MitarbeiterDb& db,
                                                          std::string_view scope_id);

// The model's relative path as "/"-joined components ("." for the root when `leer_erlaubt`),
// refused by the name rules before anything is opened.
[[nodiscard]] Ergebnis<std::string> pfad_im_arbeitsordner(std::string_view relativ,
                                                          bool leer_erlaubt);

// The text for a refused open below the folder: the link text naming the first link or mount
// on the way, or the system's text.
[[nodiscard]] std::string oeffnungsfehler_text(const Arbeitsordner& a, std::string_view relativ,
                                               int fehlernummer);

// The cancel generation of a conversation (process memory, from 0 at every start).
void abbruchgeneration_erhoehen(std::int64_t gespraech);
[[nodiscard]] std::uint64_t abbruchgeneration_lesen(std::int64_t gespraech);

}  // namespace kelvo::mitarbeiter
