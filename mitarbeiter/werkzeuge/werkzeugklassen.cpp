#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

#include <initializer_list>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using A = Werkzeugabschnitt;

namespace j = core::json;

// A stored chat job still at its start: no dialog or an empty list (a longer one fails
// unread, as does a value that is no list), then no context.
struct Auftragsanfang {
    std::vector<nlohmann::json> dialog;
    static constexpr auto json_fields() {
        constexpr std::string_view begonnen = "Der Auftrag ist schon begonnen.";
        return j::record("Auftragsanfang",
                         j::field("dialog", &Auftragsanfang::dialog, j::wrong_kind(begonnen),
                                  j::within(0, 0, begonnen)))
            .lenient();
    }
};
struct Auftragskontext {
    nlohmann::json kontext;
    static constexpr auto json_fields() {
        return j::record("Auftragskontext", j::field("kontext", &Auftragskontext::kontext))
            .lenient();
    }
};
// The tool of a dialog entry; an entry without one is a result.
struct Dialogschritt {
    std::optional<std::string> werkzeug;
    static constexpr auto json_fields() {
        return j::record("Dialogschritt", j::field("werkzeug", &Dialogschritt::werkzeug))
            .lenient();
    }
};
struct Kontowahl {
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return j::record("Kontowahl", j::field("konto", &Kontowahl::konto)).lenient();
    }
};
struct Auftragsverlauf {
    std::string text;
    std::vector<Dialogschritt> dialog;
    static constexpr auto json_fields() {
        return j::record("Auftragsverlauf", j::field("text", &Auftragsverlauf::text),
                         j::field("dialog", &Auftragsverlauf::dialog))
            .lenient();
    }
};

bool teil_gueltig(std::string_view teil) {
    if (teil.empty() || teil.size() > 64) return false;
    for (char c : teil)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

bool einer_von(std::string_view name, std::initializer_list<std::string_view> namen) {
    for (auto n : namen)
        if (n == name) return true;
    return false;
}

bool ist_anbindung_werkzeugname(std::string_view name) {
    constexpr std::string_view kAnfang = "anbindung.";
    if (!name.starts_with(kAnfang)) return false;
    const auto rest = name.substr(kAnfang.size());
    const auto punkt = rest.find('.');
    if (punkt == std::string_view::npos) return false;
    return teil_gueltig(rest.substr(0, punkt)) && teil_gueltig(rest.substr(punkt + 1));
}

bool ist_ablauf_werkzeug(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->abschnitt == A::Ablauf;
}

bool dokumente_werkzeug_ist_lesend(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->abschnitt == A::Dokumente && karte->lesend;
}

bool eingebautes_werkzeug_ist_lesend(const Werkzeugregister& r, std::string_view name) {
    const auto* e = r.finden(name);
    if (!e) return false;
    if (e->abschnitt == A::Kern) return e->kern->recht.ends_with("-lesen");
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->lesend;
}

bool werkzeug_ist_lesend(const Werkzeugregister& r, std::string_view name,
                         const Anbindungslesend& anbindung_werkzeug_ist_lesend) {
    if (ist_anbindung_werkzeugname(name))
        return anbindung_werkzeug_ist_lesend && anbindung_werkzeug_ist_lesend(name);
    return eingebautes_werkzeug_ist_lesend(r, name);
}

bool werkzeug_braucht_freigabe(const Werkzeugregister& r, std::string_view name,
                               const nlohmann::json& argumente) {
    const auto* e = r.finden(name);
    if (!e) return true;
    if (e->abschnitt != A::Kern) {
        const auto* karte = mitarbeiterkarte_finden(name);
        return karte && karte->freigabe;
    }
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name))
        if (auto regel = app::werkzeugruf::mitarbeiterfreigabe(*karte, argumente)) return *regel;
    if (e->kern && e->kern->folgenreich) return true;
    return !ist_bekanntes_werkzeug(r, name);
}

bool nur_nutzerauftrag(std::string_view art, const nlohmann::json& inhalt) {
    if (art != "chat" || !inhalt.is_object()) return false;
    if (!argumente_lesen<Auftragsanfang>(inhalt)) return false;
    return angaben_lesen<Auftragskontext>(inhalt).kontext.is_null();
}

bool vorgabe_braucht_freigabe(std::string_view name, std::string_view art,
                              const nlohmann::json& inhalt) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->eigene_vorgaben && !nur_nutzerauftrag(art, inhalt);
}

std::string vorgabe_quelle(std::string_view art, std::int64_t arbeit,
                           const nlohmann::json& inhalt) {
    const std::string auftrag = " · Auftrag " + std::to_string(arbeit);
    const auto verlauf = angaben_lesen<Auftragsverlauf>(inhalt);
    if (nur_nutzerauftrag(art, inhalt))
        return "Nutzerauftrag: " + std::string(core::utf8::zeichen_anfang(verlauf.text, 2'000));
    for (auto it = verlauf.dialog.rbegin(); it != verlauf.dialog.rend(); ++it)
        if (const auto& w = it->werkzeug) {
            // An own-orders call's answer is the host's, not the text's origin.
            const auto* karte = mitarbeiterkarte_finden(*w);
            if (karte && karte->eigene_vorgaben) continue;
            return "Werkzeugergebnis von " + *w + auftrag;
        }
    if (art == "chat") return "Auswahl im Chat" + auftrag;
    return std::string(art) + auftrag;
}

void hauptkonto_einsetzen(const Werkzeugregister& r, std::string_view name,
                          nlohmann::json& argumente, const std::optional<std::string>& konto) {
    if (!konto || eingebautes_werkzeug_ist_lesend(r, name) || name.size() < 5) return;
    bool schreibend_mit_konto = false;
    for (auto anfang : {"mail.", "kalender.", "kontakte.", "aufgaben.", "notizen."})
        schreibend_mit_konto = schreibend_mit_konto || name.starts_with(anfang);
    if (!schreibend_mit_konto || !argumente.is_object()) return;
    if (const auto k = angaben_lesen<Kontowahl>(argumente).konto; k && !core::utf8::ist_leer(*k))
        return;
    argumente["konto"] = *konto;
}

bool kalenderaenderung_enthalten(const Werkzeugregister& r,
                                 std::span<const nlohmann::json> eintraege) {
    for (const auto& e : eintraege) {
        const auto w = angaben_lesen<Dialogschritt>(e).werkzeug;
        if (!w) continue;
        const auto& name = *w;
        if (name.starts_with("kalender.") && !eingebautes_werkzeug_ist_lesend(r, name)) return true;
    }
    return false;
}

}  // namespace kelvo::mitarbeiter
