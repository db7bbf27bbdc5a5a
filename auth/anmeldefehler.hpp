#pragma once

// The one error of the sign-in code: the Microsoft flows, the loopback
// redirect receiver and the stored sign-ins with their credential store.
// Callers show `text()`; the Microsoft sign-in also looks inside `Abgelehnt`
// to recognise a missing administrator consent.

#include <cstdint>
#include <string>

namespace kelvo::auth {

struct Anmeldefehler {
    enum class Art {
        NichtErreichbar,  // detail: why the token endpoint gave no answer
        Abgelehnt,        // detail: the provider's code; beschreibung: its description
        Unlesbar,         // detail: why the token answer is unusable
        FremderRueckruf,  // a redirect that belongs to no running sign-in
        Zeitablauf,       // sekunden: the time limit of the wait
        Speicher,         // detail: one of the stored sign-ins' sentences
        KeinMandant,      // detail: the address given for the administrator consent
        EinAusgabe,       // fehlernummer: the operating system's error number
    };

    Art art = Art::EinAusgabe;
    std::string detail;
    std::string beschreibung;
    std::uint64_t sekunden = 0;
    int fehlernummer = 0;  // EinAusgabe; its text unless `detail` says more

    [[nodiscard]] static Anmeldefehler nicht_erreichbar(std::string detail);
    [[nodiscard]] static Anmeldefehler abgelehnt(std::string code, std::string beschreibung);
    [[nodiscard]] static Anmeldefehler unlesbar(std::string detail);
    [[nodiscard]] static Anmeldefehler fremder_rueckruf();
    [[nodiscard]] static Anmeldefehler zeitablauf(std::uint64_t sekunden);
    [[nodiscard]] static Anmeldefehler speicher(std::string detail);
    [[nodiscard]] static Anmeldefehler kein_mandant(std::string adresse);
    [[nodiscard]] static Anmeldefehler ein_ausgabe(int fehlernummer);
    // An input/output failure that has no error number (the random source).
    [[nodiscard]] static Anmeldefehler ein_ausgabe_text(std::string text);

    // The German display text.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Anmeldefehler&, const Anmeldefehler&) = default;
};

// A JSON reader's message without the value it quotes ("invalid type:
// string \"…\"" becomes "invalid type: string"): stored and received tokens
// must not reach a text the user sees.
[[nodiscard]] std::string lesefehler_ohne_werte(std::string text);

[[nodiscard]] inline std::string anmeldefehler_text(const Anmeldefehler& f) { return f.text(); }

}  // namespace kelvo::auth
