#pragma once

// A file mapped read-only into memory for as long as the value lives; large
// model files are read this way instead of being copied.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kelvo::platform {

class Dateiabbild {
  public:
    // The whole file; an empty file maps to an empty span. Failure: the
    // system's text (systemfehler_text).
    [[nodiscard]] static std::expected<Dateiabbild, std::string> oeffnen(
        const std::filesystem::path& pfad);

    Dateiabbild() = default;  // maps nothing
    Dateiabbild(Dateiabbild&& o) noexcept;
    Dateiabbild& operator=(Dateiabbild&& o) noexcept;
    Dateiabbild(const Dateiabbild&) = delete;
    Dateiabbild& operator=(const Dateiabbild&) = delete;
    ~Dateiabbild();

    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {daten_, groesse_}; }

    // For reads that jump about the file (a graph walk): no read-ahead
    // around each page touched.
    void verstreut_lesen() const;
    // Lets go of the resident pages of [von, von + laenge) (rounded inwards
    // to whole pages); a later read brings them back from the file.
    void seiten_abgeben(std::size_t von, std::size_t laenge) const;

  private:
    Dateiabbild(const std::uint8_t* daten, std::size_t groesse)
        : daten_(daten), groesse_(groesse) {}
    const std::uint8_t* daten_ = nullptr;
    std::size_t groesse_ = 0;
};

// Gives back the pages behind a reading of the mapping that moves forward,
// a stretch at a time, so that the reading does not hold the file's pages.
class Seitenabgabe {
  public:
    explicit Seitenabgabe(const Dateiabbild& abbild, std::size_t stueck = std::size_t{1} << 20)
        : abbild_(abbild), stueck_(stueck) {}
    // The reading has passed `stelle`.
    void bis(std::size_t stelle) {
        if (stelle < abgegeben_ + stueck_) return;
        abbild_.seiten_abgeben(abgegeben_, stelle - abgegeben_);
        abgegeben_ = stelle;
    }

  private:
    const Dateiabbild& abbild_;
    std::size_t stueck_;
    std::size_t abgegeben_ = 0;
};

}  // namespace kelvo::platform
