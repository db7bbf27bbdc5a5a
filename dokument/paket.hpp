#pragma once

// Office packages (DOCX, XLSX, PPTX) opened from memory under fixed limits:
// the ZIP container through libzip, parts read by exact name within a byte
// budget, and the package's internal relationships resolved without ever
// leaving the package. Every reader of office files and plain text shares
// the limits and the error type.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dokument/warnungen.hpp"

namespace kelvo::dokument {

struct Paketgrenzen {
    std::uint64_t max_datei_bytes = 67'108'864;
    std::uint64_t max_entpackt_bytes = 268'435'456;
    std::uint64_t max_teile = 4'096;
    std::uint64_t max_teil_bytes = 67'108'864;
    std::uint64_t max_tiefe = 100;
    std::uint64_t max_text_bytes = 8'388'608;
    std::uint64_t max_bloecke = 50'000;
    std::uint64_t max_zellen = 500'000;
};

[[nodiscard]] constexpr Paketgrenzen paketgrenzen_standard() { return Paketgrenzen{}; }

struct Officefehler {
    enum class Art : std::uint8_t {
        Ungueltig,
        TeilFehlt,
        NichtLesbar,
        ZuGross,
        Dokumenttyp,
        Verschluesselt,
    };
    Art art = Art::Ungueltig;
    std::string detail;  // the detail, the part name or what was too large

    static Officefehler ungueltig(std::string d) { return {Art::Ungueltig, std::move(d)}; }
    static Officefehler teil_fehlt(std::string n) { return {Art::TeilFehlt, std::move(n)}; }
    static Officefehler nicht_lesbar(std::string d) { return {Art::NichtLesbar, std::move(d)}; }
    static Officefehler zu_gross(std::string w) { return {Art::ZuGross, std::move(w)}; }

    friend bool operator==(const Officefehler&, const Officefehler&) = default;
};

[[nodiscard]] std::string officefehler_text(const Officefehler& fehler);

template <typename T>
using Officeergebnis = std::expected<T, Officefehler>;

// "die Datei selbst — n MB, erlaubt sind m MB" (whole MiB, remainder dropped).
[[nodiscard]] Officefehler datei_zu_gross(std::uint64_t bytes, std::uint64_t grenze);

// One opened package, owned by the one reading operation that opened it.
class OfficePaket {
  public:
    OfficePaket(OfficePaket&&) noexcept;
    OfficePaket& operator=(OfficePaket&&) noexcept;
    ~OfficePaket();

    [[nodiscard]] const std::vector<std::string>& teilnamen() const { return teilnamen_; }
    [[nodiscard]] const Paketgrenzen& grenzen() const { return grenzen_; }
    [[nodiscard]] std::uint64_t gelesen() const { return gelesen_; }

  private:
    struct Archiv;
    OfficePaket() = default;
    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<Archiv> archiv_;
    std::vector<std::string> teilnamen_;
    Paketgrenzen grenzen_;
    std::uint64_t gelesen_ = 0;

    friend Officeergebnis<OfficePaket> office_paket_oeffnen(std::vector<std::uint8_t> bytes,
                                                            const Paketgrenzen& grenzen);
    friend Officeergebnis<std::string> office_teil_lesen(OfficePaket& paket, std::string_view name);
    friend bool office_teil_vorhanden(const OfficePaket& paket, std::string_view name);
};

[[nodiscard]] Officeergebnis<OfficePaket> office_paket_oeffnen(std::vector<std::uint8_t> bytes,
                                                               const Paketgrenzen& grenzen);
[[nodiscard]] bool teilname_zulaessig(std::string_view name);
[[nodiscard]] bool office_teil_vorhanden(const OfficePaket& paket, std::string_view name);
[[nodiscard]] Officeergebnis<std::string> office_teil_lesen(OfficePaket& paket,
                                                            std::string_view name);
void makroteile_vermerken(const OfficePaket& paket, Warnzaehler& warnungen);

struct Beziehung {
    std::string ziel;
    std::string typ;
    friend bool operator==(const Beziehung&, const Beziehung&) = default;
};
using Beziehungen = std::map<std::string, Beziehung>;

[[nodiscard]] Officeergebnis<Beziehungen> beziehungen_lesen(OfficePaket& paket,
                                                            std::string_view teil,
                                                            std::uint64_t max_tiefe);

}  // namespace kelvo::dokument
