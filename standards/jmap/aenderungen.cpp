// Local mail changes written back: each keyword, move or delete change is one Email/set patch
// (RFC 8621 §4.6) that counts only when the server lists the message under "updated".

#include <optional>
#include <variant>

#include "core/base64url.hpp"
#include "core/verweigerung.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/ordner.hpp"
#include "standards/jmap/versand.hpp"

namespace kelvo::jmap {

namespace {

constexpr std::string_view kategorie_praefix = "Kelvo-";

template <class... F>
struct Faelle : F... {
    using F::operator()...;
};

// Keyword changes may be repeated by the outbox after a passing fault; moves and deletes not.
std::uint8_t wiederholen(const core::BackendError& e, bool schluesselwort) {
    return schluesselwort && core::voruebergehend(e) ? 1 : 0;
}

struct Patch {
    std::string email;
    std::string postfach;  // the source mailbox of the mail's id
    nlohmann::json eintraege = nlohmann::json::object();
    nlohmann::json state = nullptr;  // ifInState
    bool nichts_zu_tun = false;
    // A move changes the item id (it names the mailbox); the Email id stays.
    std::optional<std::string> neue_kennung = {};
};

core::BackendResult<Patch> patch_bauen(const JmapZugang& zugang, const JmapSitzung& s,
                                       const core::Mutation& m) {
    const auto* id = std::visit(
        [](const auto& x) -> const std::string* {
            if constexpr (requires { x.id; }) return &x.id;
            return nullptr;
        },
        m);
    auto k = kennung_pruefen(s, *id);
    if (!k) return std::unexpected(std::move(k.error()).vor_dem_senden());
    Patch p{k->email, k->folder};
    auto& e = p.eintraege;
    const auto wahr_oder_null = [](bool b) {
        return b ? nlohmann::json(true) : nlohmann::json(nullptr);
    };
    const auto verschieben = [&](const std::string& ziel) {
        if (ziel == p.postfach) {
            p.nichts_zu_tun = true;
            return;
        }
        e["mailboxIds/" + json_zeiger_maskieren(p.postfach)] = nullptr;
        e["mailboxIds/" + json_zeiger_maskieren(ziel)] = true;
        p.neue_kennung = kennung_bilden(s, ziel, p.email);
    };
    using namespace core::mutation;
    return std::visit(
        Faelle{
            [&](const MarkRead& x) -> core::BackendResult<Patch> {
                e["keywords/$seen"] = wahr_oder_null(x.read);
                return std::move(p);
            },
            [&](const Flag& x) -> core::BackendResult<Patch> {
                e["keywords/$flagged"] = wahr_oder_null(x.flagged);
                return std::move(p);
            },
            [&](const MarkAnswered& x) -> core::BackendResult<Patch> {
                e["keywords/$answered"] =
                    wahr_oder_null(x.antwort == core::Antwortstatus::geantwortet ||
                                   x.antwort == core::Antwortstatus::allen_geantwortet);
                e["keywords/$forwarded"] =
                    wahr_oder_null(x.antwort == core::Antwortstatus::weitergeleitet);
                return std::move(p);
            },
            [&](const SetCategories& x) -> core::BackendResult<Patch> {
                auto antwort =
                    jmap_methode_aufrufen(zugang, s, "Email/get",
                                          {{"ids", {p.email}}, {"properties", {"id", "keywords"}}});
                if (!antwort) return std::unexpected(std::move(antwort.error()));
                auto liste = jmap_liste_holen(*antwort, "list");
                if (!liste) return std::unexpected(std::move(liste.error()));
                if ((*liste)->empty())
                    return std::unexpected(core::BackendError::not_found("Nachricht"));
                const auto& erste = (**liste)[0];
                if (!erste.is_object() || !erste.contains("keywords") ||
                    !erste["keywords"].is_object()) {
                    return std::unexpected(jmap_protokollfehler("Schlagworte fehlen"));
                }
                for (const auto& [wort, _] : erste["keywords"].items()) {
                    if (wort.starts_with(kategorie_praefix))
                        e["keywords/" + json_zeiger_maskieren(wort)] = nullptr;
                }
                for (const auto& kategorie : x.kategorien) {
                    e["keywords/" + std::string(kategorie_praefix) +
                      core::base64url_kodieren(kategorie)] = true;
                }
                auto state = jmap_text_holen(*antwort, "state");
                if (!state) return std::unexpected(std::move(state.error()));
                p.state = std::move(*state);
                return std::move(p);
            },
            [&](const Move& x) -> core::BackendResult<Patch> {
                auto ziel = kennung_pruefen(s, x.to);
                if (!ziel) return std::unexpected(std::move(ziel.error()).vor_dem_senden());
                verschieben(ziel->folder);
                return std::move(p);
            },
            [&](const Delete&) -> core::BackendResult<Patch> {
                // Delete moves to the trash and never destroys at the server.
                auto papierkorb = jmap_rollenordner_holen(zugang, s, "trash");
                if (!papierkorb) return std::unexpected(std::move(papierkorb.error()));
                verschieben(*papierkorb);
                return std::move(p);
            },
            [&](const auto&) -> core::BackendResult<Patch> {
                return std::unexpected(core::BackendError::other("Nicht unterstützt"));
            },
        },
        m);
}

bool zustand_veraltet(const core::BackendError& e) {
    return e.kind == core::BackendError::Kind::Protocol && e.message == "JMAP: stateMismatch";
}

// A SetError under "notUpdated": the server left the message as it was (RFC 8620 §5.3), so
// the change is refused for good; only a rate limit may pass.
core::BackendError verweigerung(const nlohmann::json& eintrag, const core::Mutation& m) {
    const auto typ = eintrag["type"].get<std::string>();
    if (typ == "rateLimit") return jmap_protokollfehler(typ);
    std::string detail = typ;
    if (const auto d = eintrag.find("description"); d != eintrag.end() && d->is_string())
        detail += ": " + d->get<std::string>();
    bool ziel = false;
    if (const auto f = eintrag.find("properties"); f != eintrag.end() && f->is_array()) {
        for (const auto& e : *f) {
            ziel = ziel || (e.is_string() && e.get<std::string>().starts_with("mailboxIds"));
            if (e.is_string()) detail += " " + e.get<std::string>();
        }
    }
    const bool verschoben = std::holds_alternative<core::mutation::Move>(m);
    return core::verweigert(verschoben && typ == "invalidProperties" && ziel
                                ? core::ZIELORDNER_FEHLT
                                : core::AENDERUNG_VERWEIGERT,
                            detail);
}

// The item's new id where the change gave it one.
core::BackendResult<std::optional<std::string>> einmal_anwenden(const JmapZugang& zugang,
                                                                const JmapSitzung& s,
                                                                const core::Mutation& m) {
    auto p = patch_bauen(zugang, s, m);
    if (!p) return std::unexpected(std::move(p.error()));
    if (p->nichts_zu_tun) return std::nullopt;
    auto antwort = jmap_methode_aufrufen(
        zugang, s, "Email/set", {{"ifInState", p->state}, {"update", {{p->email, p->eintraege}}}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto geaendert = antwort->find("updated");
    if (geaendert != antwort->end() && geaendert->is_object() && geaendert->contains(p->email))
        return std::move(p->neue_kennung);
    const auto abgelehnt = antwort->find("notUpdated");
    if (abgelehnt != antwort->end() && abgelehnt->is_object() && abgelehnt->contains(p->email)) {
        const auto& eintrag = (*abgelehnt)[p->email];
        if (eintrag.is_object() && eintrag.contains("type") && eintrag["type"].is_string())
            return std::unexpected(verweigerung(eintrag, m));
    }
    return std::unexpected(jmap_protokollfehler("Änderung nicht bestätigt"));
}

// Categories are written against the state they were read in; new mail in between makes the
// server refuse, so they are read and written again a few times.
core::BackendResult<std::optional<std::string>> anwenden(const JmapZugang& zugang,
                                                         const JmapSitzung& s,
                                                         const core::Mutation& m) {
    auto r = einmal_anwenden(zugang, s, m);
    if (!std::holds_alternative<core::mutation::SetCategories>(m)) return r;
    for (int wiederholt = 0; wiederholt < 3 && !r && zustand_veraltet(r.error()); ++wiederholt) {
        r = einmal_anwenden(zugang, s, m);
    }
    return r;
}

}  // namespace

core::BackendResult<std::vector<core::MutationOutcome>> JmapAdapter::apply_mutation(
    std::vector<core::Mutation> mutations) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    std::vector<core::MutationOutcome> ergebnisse;
    ergebnisse.reserve(mutations.size());
    for (const auto& m : mutations) {
        const auto* entwurf = std::get_if<core::mutation::SaveDraft>(&m);
        const auto* senden = std::get_if<core::mutation::Send>(&m);
        if (entwurf != nullptr || senden != nullptr) {
            const auto& roh = entwurf != nullptr ? entwurf->raw_mime : senden->raw_mime;
            auto r = jmap_versand_ausfuehren(
                zugang_, *s, journal_,
                entwurf != nullptr ? entwurf->client_token : senden->client_token,
                std::string_view(reinterpret_cast<const char*>(roh.data()), roh.size()),
                senden != nullptr);
            if (r) {
                ergebnisse.emplace_back(core::outcome::Done{std::move(*r)});
            } else {
                ergebnisse.emplace_back(
                    core::outcome::gescheitert(r.error(), 0, r.error().abgelehnt));
            }
            continue;
        }
        const bool schluesselwort = std::holds_alternative<core::mutation::MarkRead>(m) ||
                                    std::holds_alternative<core::mutation::Flag>(m) ||
                                    std::holds_alternative<core::mutation::MarkAnswered>(m) ||
                                    std::holds_alternative<core::mutation::SetCategories>(m);
        auto r = anwenden(zugang_, *s, m);
        if (r) {
            ergebnisse.emplace_back(core::outcome::Done{std::move(*r)});
        } else {
            ergebnisse.emplace_back(core::outcome::gescheitert(
                r.error(), wiederholen(r.error(), schluesselwort), r.error().abgelehnt));
        }
    }
    return ergebnisse;
}

}  // namespace kelvo::jmap
