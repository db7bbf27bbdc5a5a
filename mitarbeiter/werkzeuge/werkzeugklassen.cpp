#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

#include <initializer_list>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using A = Werkzeugabschnitt;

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
    const auto d = inhalt.find("dialog");
    if (d != inhalt.end() && !(d->is_array() && d->empty())) return false;
    const auto k = inhalt.find("kontext");
    return k == inhalt.end() || k->is_null();
}

bool vorgabe_braucht_freigabe(std::string_view name, std::string_view art,
                              const nlohmann::json& inhalt) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->eigene_vorgaben && !nur_nutzerauftrag(art, inhalt);
}

std::string vorgabe_quelle(std::string_view art, std::int64_t arbeit,
                           const nlohmann::json& inhalt) {
    const std::string auftrag = " · Auftrag " + std::to_string(arbeit);
    if (nur_nutzerauftrag(art, inhalt)) {
        const auto t = inhalt.find("text");
        const std::string text = t != inhalt.end() && t->is_string() ? t->get<std::string>() : "";
        return "Nutzerauftrag: " + std::string(core::utf8::zeichen_anfang(text, 2'000));
    }
    if (inhalt.is_object())
        if (const auto d = inhalt.find("dialog"); d != inhalt.end() && d->is_array())
            for (auto it = d->rbegin(); it != d->rend(); ++it)
                if (it->is_object())
                    if (const auto w = it->find("werkzeug"); w != it->end() && w->is_string()) {
                        // An own-orders call's answer is the host's, not the text's origin.
                        const auto* karte = mitarbeiterkarte_finden(w->get_ref<const std::string&>());
                        if (karte && karte->eigene_vorgaben) continue;
                        return "Werkzeugergebnis von " + w->get<std::string>() + auftrag;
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
    const auto k = argumente.find("konto");
    if (k != argumente.end() && k->is_string() &&
        !core::utf8::ist_leer(k->get_ref<const std::string&>()))
        return;
    argumente["konto"] = *konto;
}

bool kalenderaenderung_enthalten(const Werkzeugregister& r,
                                 std::span<const nlohmann::json> eintraege) {
    for (const auto& e : eintraege) {
        if (!e.is_object()) continue;
        const auto w = e.find("werkzeug");
        if (w == e.end() || !w->is_string()) continue;
        const auto& name = w->get_ref<const std::string&>();
        if (name.starts_with("kalender.") && !eingebautes_werkzeug_ist_lesend(r, name)) return true;
    }
    return false;
}

}  // namespace kelvo::mitarbeiter
