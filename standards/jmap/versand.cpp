#include "standards/jmap/versand.hpp"

#include <algorithm>
#include <charconv>

#include "core/sha256.hpp"
#include "platform/journaldatei.hpp"
#include "platform/sperrdatei.hpp"
#include "platform/text.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/ordner.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/umschlag.hpp"

namespace kelvo::jmap {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view offen_text =
    "Ein früherer JMAP-Auftrag ist nicht eindeutig abgeschlossen. Bitte Entwürfe und Versand "
    "prüfen; keine "
    "automatische Wiederholung.";

core::BackendError journalfehler(std::string_view text) {
    return core::BackendError::other("JMAP-Versandjournal: " + std::string(text));
}

// The journal of one job on disk: created once, then every later state replaces it whole.
class Journal {
  public:
    explicit Journal(fs::path datei) : datei_(std::move(datei)) {}

    core::BackendResult<std::optional<Versand>> lesen() {
        auto inhalt = platform::journaldatei_lesen(datei_);
        if (!inhalt) return std::unexpected(journalfehler(inhalt.error().text()));
        if (!*inhalt) return std::optional<Versand>{};
        angelegt_ = true;
        auto v = core::json::from_json<Versand>(**inhalt);
        if (!v) {
            return std::unexpected(core::BackendError::other(
                "JMAP-Versandjournal unlesbar; vor Wiederholung Versand prüfen."));
        }
        return std::optional<Versand>(std::move(*v));
    }

    core::BackendResult<void> schreiben(const Versand& v) {
        const std::string text = core::json::to_json(v);
        if (!angelegt_) {
            auto r = platform::journaldatei_anlegen(datei_, text);
            if (!r) return std::unexpected(journalfehler(r.error().text()));
            // Someone else made it between our read and now: their job, not ours.
            if (!*r) return std::unexpected(journalfehler("Die Datei besteht bereits."));
            angelegt_ = true;
            return {};
        }
        auto r = platform::journaldatei_ueberschreiben(datei_, text);
        if (!r) return std::unexpected(journalfehler(r.error().text()));
        return {};
    }

  private:
    fs::path datei_;
    bool angelegt_ = false;
};

// The `notCreated` entry of the creation "neu": the server's clear refusal.
const nlohmann::json* abgewiesen(const nlohmann::json& antwort) {
    const auto n = antwort.find("notCreated");
    if (n == antwort.end() || !n->is_object()) return nullptr;
    const auto e = n->find("neu");
    if (e == n->end() || !e->is_object()) return nullptr;
    return &*e;
}

// The `notCreated` type of the creation "neu", or `sonst`.
core::BackendError nicht_angelegt(const nlohmann::json& antwort, std::string_view sonst) {
    if (const auto* e = abgewiesen(antwort)) {
        const auto t = e->find("type");
        if (t != e->end() && t->is_string()) return jmap_protokollfehler(t->get<std::string>());
    }
    return jmap_protokollfehler(sonst);
}

// The Email an import refused as "alreadyExists" names (RFC 8621 §4.8): the same message was
// imported before, by an attempt whose answer got lost.
std::optional<std::string> schon_importiert(const nlohmann::json& antwort) {
    const auto* e = abgewiesen(antwort);
    if (e == nullptr || e->value("type", nlohmann::json()) != "alreadyExists") return std::nullopt;
    const auto id = e->find("existingId");
    if (id == e->end() || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

// The draft an import whose answer got lost left in `entwuerfe`, found by the message's
// Message-ID; none when the server holds no such draft. The header filter may match parts of
// the value, so each hit's `messageId` is compared whole.
core::BackendResult<std::optional<std::string>> entwurf_suchen(const JmapZugang& zugang,
                                                               const JmapSitzung& s,
                                                               const std::string& entwuerfe,
                                                               const std::string& message_id) {
    auto q = jmap_methode_aufrufen(
        zugang, s, "Email/query",
        {{"filter", {{"inMailbox", entwuerfe}, {"header", {"Message-ID", "<" + message_id + ">"}}}},
         {"limit", 50}});
    if (!q) return std::unexpected(std::move(q.error()));
    auto ids = jmap_liste_holen(*q, "ids");
    if (!ids) return std::unexpected(std::move(ids.error()));
    if ((*ids)->empty()) return std::optional<std::string>{};
    auto g = jmap_methode_aufrufen(zugang, s, "Email/get",
                                   {{"ids", **ids}, {"properties", {"id", "messageId"}}});
    if (!g) return std::unexpected(std::move(g.error()));
    auto liste = jmap_liste_holen(*g, "list");
    if (!liste) return std::unexpected(std::move(liste.error()));
    for (const auto& e : **liste) {
        if (!e.is_object()) continue;
        const auto mid = e.find("messageId");
        if (mid == e.end() || !mid->is_array()) continue;
        if (mid->size() != 1 || (*mid)[0] != message_id) continue;
        const auto id = e.find("id");
        if (id != e.end() && id->is_string())
            return std::optional<std::string>(id->get<std::string>());
    }
    return std::optional<std::string>{};
}

enum class Einreichung { gesendet, nicht_gesendet, unklar };

// Whether the server made the submission of `email` whose answer got lost: an EmailSubmission of
// it, or its draft filed in `gesendet` without "$draft" (the submission's onSuccessUpdateEmail),
// means sent; the draft still in `entwuerfe` as a draft with no submission means none was made.
// Anything else (the draft gone or moved by hand) cannot be told apart.
core::BackendResult<Einreichung> einreichung_suchen(const JmapZugang& zugang, const JmapSitzung& s,
                                                    const std::string& entwuerfe,
                                                    const std::string& gesendet,
                                                    const std::string& email) {
    auto q = jmap_methode_aufrufen(zugang, s, "EmailSubmission/query",
                                   {{"filter", {{"emailIds", nlohmann::json::array({email})}}}});
    if (!q) return std::unexpected(std::move(q.error()));
    auto ids = jmap_liste_holen(*q, "ids");
    if (!ids) return std::unexpected(std::move(ids.error()));
    if (!(*ids)->empty()) return Einreichung::gesendet;
    auto g = jmap_methode_aufrufen(zugang, s, "Email/get",
                                   {{"ids", nlohmann::json::array({email})},
                                    {"properties", {"id", "mailboxIds", "keywords"}}});
    if (!g) return std::unexpected(std::move(g.error()));
    auto liste = jmap_liste_holen(*g, "list");
    if (!liste) return std::unexpected(std::move(liste.error()));
    for (const auto& e : **liste) {
        if (!e.is_object() || e.value("id", nlohmann::json()) != email) continue;
        const auto ordner = e.find("mailboxIds");
        const auto marken = e.find("keywords");
        if (ordner == e.end() || !ordner->is_object() || marken == e.end() || !marken->is_object())
            break;
        const auto wahr = [](const nlohmann::json& o, const std::string& name) {
            const auto w = o.find(name);
            return w != o.end() && *w == true;
        };
        const bool entwurf = wahr(*marken, "$draft");
        if (entwurf && wahr(*ordner, entwuerfe)) return Einreichung::nicht_gesendet;
        if (!entwurf && wahr(*ordner, gesendet)) return Einreichung::gesendet;
        break;
    }
    return Einreichung::unklar;
}

// The `type` of the creation "neu"'s refusal; empty without one.
std::string abweisungsart(const nlohmann::json& antwort) {
    const auto* e = abgewiesen(antwort);
    if (e == nullptr) return {};
    const auto t = e->find("type");
    return t != e->end() && t->is_string() ? t->get<std::string>() : std::string();
}

// The SIZE the submission server names among the account's submission
// extensions (RFC 8621 §1.3.2), where it names one.
std::optional<std::uint64_t> versand_size(const JmapSitzung& s) {
    const auto konten = s.dokument.find("accounts");
    if (konten == s.dokument.end() || !konten->is_object()) return std::nullopt;
    const auto konto = konten->find(s.account_id);
    if (konto == konten->end() || !konto->is_object()) return std::nullopt;
    const auto faehig = konto->find("accountCapabilities");
    if (faehig == konto->end() || !faehig->is_object()) return std::nullopt;
    const auto sub = faehig->find("urn:ietf:params:jmap:submission");
    if (sub == faehig->end() || !sub->is_object()) return std::nullopt;
    const auto ext = sub->find("submissionExtensions");
    if (ext == sub->end() || !ext->is_object()) return std::nullopt;
    for (const auto& [name, werte] : ext->items()) {
        if (!platform::gleich_ohne_ascii_gross(name, "SIZE") || !werte.is_array() ||
            werte.empty() || !werte[0].is_string())
            continue;
        const std::string& t = werte[0].get_ref<const std::string&>();
        std::uint64_t n = 0;
        const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (fehler == std::errc{} && ende == t.data() + t.size() && n > 0) return n;
    }
    return std::nullopt;
}

// The `id` of the creation "neu", when the server made it.
std::optional<std::string> angelegte_id(const nlohmann::json& antwort) {
    const auto c = antwort.find("created");
    if (c == antwort.end() || !c->is_object() || !c->contains("neu")) return std::nullopt;
    const auto& e = (*c)["neu"];
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) return std::nullopt;
    return e["id"].get<std::string>();
}

struct Absender {
    std::string identitaet;
    nlohmann::json umschlag;
    std::string bytes;  // without Bcc and Resent-Bcc
};

core::BackendResult<Absender> absender_klaeren(const JmapZugang& zugang, const JmapSitzung& s,
                                               std::string_view nachricht) {
    auto u = mail::versandumschlag_aus_mime(nachricht);
    if (!u) return std::unexpected(std::move(u.error()));
    auto antwort = jmap_methode_aufrufen(zugang, s, "Identity/get", nlohmann::json::object());
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const std::string& von = u->umschlag.absender();
    if (von.empty()) return std::unexpected(jmap_protokollfehler("Absender fehlt"));
    auto liste = jmap_liste_holen(*antwort, "list");
    if (!liste) return std::unexpected(std::move(liste.error()));
    const auto* identitaet = jmap_identitaet_suchen(**liste, von);
    if (identitaet == nullptr) {
        return std::unexpected(
            core::BackendError::other("Der Absender passt zu keiner JMAP-Versandidentität."));
    }
    auto id = jmap_text_holen(*identitaet, "id");
    if (!id) return std::unexpected(std::move(id.error()));
    nlohmann::json an = nlohmann::json::array();
    for (const auto& e : u->umschlag.empfaenger()) an.push_back({{"email", e}});
    return Absender{std::move(*id),
                    {{"mailFrom", {{"email", von}}}, {"rcptTo", std::move(an)}},
                    std::move(u->bytes)};
}

core::BackendResult<std::string> hochladen(const JmapZugang& zugang, const JmapSitzung& s,
                                           std::string_view bytes) {
    auto ziel = jmap_dienst_adresse(zugang, s, "uploadUrl");
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    auto antwort = jmap_anfrage_ausfuehren(zugang, "POST", ziel->text(), bytes, "message/rfc822",
                                           jmap_antwortgrenze);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto json = core::json::parse(antwort->body);
    if (!json || !json->is_object())
        return std::unexpected(jmap_protokollfehler("Uploadantwort unlesbar"));
    const auto konto = json->find("accountId");
    if (konto == json->end() || *konto != s.account_id) {
        return std::unexpected(jmap_protokollfehler("Upload gehört zu einem anderen Konto"));
    }
    return jmap_text_holen(*json, "blobId");
}

}  // namespace

std::optional<std::uint64_t> jmap_groesste_nachricht(const JmapSitzung& s) {
    auto upload = jmap_kernzahl(s.dokument, "maxSizeUpload");
    if (upload && *upload == 0) upload.reset();
    const auto size = versand_size(s);
    if (upload && size) return std::min(*upload, *size);
    return upload ? upload : size;
}

fs::path jmap_journaldatei(const fs::path& ordner, std::string_view scope, std::string_view token,
                           bool senden) {
    std::string schluessel(scope);
    schluessel += '\0';
    schluessel += token;
    schluessel += '\0';
    schluessel += senden ? "true" : "false";
    return ordner / ("jmap-" + core::sha256_hex(schluessel));
}

const nlohmann::json* jmap_identitaet_suchen(const nlohmann::json& identitaeten,
                                             std::string_view absender) {
    if (!identitaeten.is_array()) return nullptr;
    for (const auto& i : identitaeten) {
        if (!i.is_object()) continue;
        const auto e = i.find("email");
        if (e != i.end() && e->is_string() &&
            platform::gleich_ohne_ascii_gross(e->get_ref<const std::string&>(), absender)) {
            return &i;
        }
    }
    return nullptr;
}

core::BackendResult<std::optional<std::string>> jmap_versand_ausfuehren(
    const JmapZugang& zugang, const JmapSitzung& s, const fs::path& journalordner,
    std::string_view token, std::string_view nachricht, bool senden) {
    if (nachricht.size() > jmap_nachrichtgrenze || token.empty()) {
        return std::unexpected(core::BackendError::other(
            "Versandkennung fehlt oder Nachricht ist größer als 50 MiB."));
    }
    const std::string digest = core::sha256_hex(nachricht);
    // Journal trouble before anything left: the order may simply run again. Refusals of what
    // the journal holds are not marked, since an earlier run may have reached the server.
    const auto vorab = [](core::BackendError e) {
        return std::unexpected(std::move(e).vor_dem_senden());
    };
    // The journal's own failure carries its kind only where it came before the step it was to
    // record: the outbox lets a send of that kind go again once it finds no entry. After a step
    // the failure may stand beside a draft or a sent message, and under a changed connection the
    // entry has another name, so no entry is found.
    const auto journal_vorab = [&vorab](core::BackendError e) {
        e.journal = true;
        return vorab(std::move(e));
    };
    if (auto r = platform::journalordner_sichern(journalordner); !r)
        return journal_vorab(journalfehler(r.error().text()));
    const fs::path datei = jmap_journaldatei(journalordner, s.scope, token, senden);
    auto sperre = platform::Sperrdatei::oeffnen(datei.string() + ".lock");
    if (!sperre) return journal_vorab(journalfehler(sperre.error()));
    if (!sperre->versuchen())
        return vorab(core::BackendError::other("Dieser JMAP-Auftrag wird bereits bearbeitet."));

    Journal journal(datei);
    auto gelesen = journal.lesen();
    if (!gelesen) return std::unexpected(std::move(gelesen.error()));
    Versand v;
    if (*gelesen) {
        v = std::move(**gelesen);
        if (v.digest != digest) {
            return std::unexpected(core::BackendError::other(
                "Versandkennung wurde für eine andere Nachricht verwendet."));
        }
        if (v.fertig) return std::optional<std::string>{};
    } else {
        v.digest = digest;
        if (auto r = journal.schreiben(v); !r) return journal_vorab(std::move(r.error()));
    }
    // From here on, while the journal shows no step in doubt, a failure leaves nothing at the
    // server that a new run would repeat: the order may simply run again.
    const auto ohne_offenen_schritt = [&](core::BackendError e) {
        if (!v.import_offen && !v.versand_offen) e = std::move(e).vor_dem_senden();
        return std::unexpected(std::move(e));
    };
    // The server's answer to the step `offen` marks as open created nothing: a clear refusal
    // closes the step again (nothing happened), any other answer leaves it open.
    const auto nicht_ausgefuehrt = [&](const nlohmann::json& antwort, bool& offen,
                                       std::string_view sonst) {
        auto fehler = nicht_angelegt(antwort, sonst);
        if (abgewiesen(antwort) == nullptr) return std::unexpected(std::move(fehler));
        offen = false;
        if (auto r = journal.schreiben(v); !r) return std::unexpected(std::move(r.error()));
        return ohne_offenen_schritt(std::move(fehler));
    };

    std::optional<Absender> absender;
    if (senden) {
        auto a = absender_klaeren(zugang, s, nachricht);
        if (!a) return ohne_offenen_schritt(std::move(a.error()));
        absender = std::move(*a);
    }
    // Larger than the server takes: refused for good before anything is uploaded.
    const std::string_view hochzuladen = senden ? std::string_view(absender->bytes) : nachricht;
    if (!v.email && !v.import_offen)
        if (const auto grenze = jmap_groesste_nachricht(s); grenze && hochzuladen.size() > *grenze)
            return vorab(core::BackendError::zu_gross(hochzuladen.size(), grenze));
    auto entwuerfe = jmap_rollenordner_holen(zugang, s, "drafts");
    if (!entwuerfe) return ohne_offenen_schritt(std::move(entwuerfe.error()));
    std::string gesendet;
    if (senden) {
        auto g = jmap_rollenordner_holen(zugang, s, "sent");
        if (!g) return ohne_offenen_schritt(std::move(g.error()));
        gesendet = std::move(*g);
    }

    // A submission whose answer got lost, or that never left: the server tells which.
    if (v.versand_offen) {
        if (!v.email) return std::unexpected(core::BackendError::other(std::string(offen_text)));
        auto e = einreichung_suchen(zugang, s, *entwuerfe, gesendet, *v.email);
        if (!e) return std::unexpected(std::move(e.error()));
        if (*e == Einreichung::unklar)
            return std::unexpected(core::BackendError::other(std::string(offen_text)));
        v.versand_offen = false;
        v.fertig = *e == Einreichung::gesendet;
        if (auto r = journal.schreiben(v); !r) return std::unexpected(std::move(r.error()));
        if (v.fertig) return std::optional<std::string>(kennung_bilden(s, gesendet, *v.email));
    }

    // An import whose answer got lost: its draft, if the server made it, carries the message's
    // Message-ID. Without one nothing can be looked up and the outcome stays open.
    if (v.import_offen) {
        auto mid = mail::message_id_aus_mime(nachricht);
        if (!mid || !*mid)
            return std::unexpected(core::BackendError::other(std::string(offen_text)));
        auto gefunden = entwurf_suchen(zugang, s, *entwuerfe, **mid);
        if (!gefunden) return std::unexpected(std::move(gefunden.error()));
        v.email = std::move(*gefunden);
        v.import_offen = false;
        if (auto r = journal.schreiben(v); !r) return std::unexpected(std::move(r.error()));
    }

    if (!v.email) {
        auto blob = hochladen(zugang, s, hochzuladen);
        if (!blob) return ohne_offenen_schritt(std::move(blob.error()));
        v.import_offen = true;
        if (auto r = journal.schreiben(v); !r) return journal_vorab(std::move(r.error()));
        auto antwort =
            jmap_methode_aufrufen(zugang, s, "Email/import",
                                  {{"emails",
                                    {{"neu",
                                      {{"blobId", *blob},
                                       {"mailboxIds", {{*entwuerfe, true}}},
                                       {"keywords", {{"$draft", true}, {"$seen", true}}}}}}}});
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        auto email = angelegte_id(*antwort);
        if (!email) email = schon_importiert(*antwort);
        if (!email) return nicht_ausgefuehrt(*antwort, v.import_offen, "Import nicht bestätigt");
        v.email = std::move(*email);
        v.import_offen = false;
        if (auto r = journal.schreiben(v); !r) return std::unexpected(std::move(r.error()));
    }
    const std::string email = *v.email;

    if (senden) {
        v.versand_offen = true;
        if (auto r = journal.schreiben(v); !r) return journal_vorab(std::move(r.error()));
        auto antwort = jmap_methode_aufrufen(
            zugang, s, "EmailSubmission/set",
            {{"create",
              {{"neu",
                {{"identityId", absender->identitaet},
                 {"emailId", email},
                 {"envelope", absender->umschlag}}}}},
             {"onSuccessUpdateEmail",
              {{"#neu",
                {{"keywords/$draft", nullptr},
                 {"mailboxIds/" + json_zeiger_maskieren(*entwuerfe), nullptr},
                 {"mailboxIds/" + json_zeiger_maskieren(gesendet), true}}}}}});
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        // Too large for the submission server: refused for good, so the
        // draft this order imported goes again (a failed removal leaves it
        // for the user, the refusal stands).
        if (!angelegte_id(*antwort) && abweisungsart(*antwort) == "tooLarge") {
            (void)jmap_methode_aufrufen(zugang, s, "Email/set",
                                        {{"destroy", nlohmann::json::array({email})}});
            v.email.reset();
            v.versand_offen = false;
            if (auto r = journal.schreiben(v); !r) return std::unexpected(std::move(r.error()));
            return vorab(core::BackendError::zu_gross(hochzuladen.size(), versand_size(s)));
        }
        // Refused, nothing was submitted: the draft stays for the next run.
        if (!angelegte_id(*antwort))
            return nicht_ausgefuehrt(*antwort, v.versand_offen, "Versand nicht bestätigt");
        v.versand_offen = false;
    }
    v.fertig = true;
    if (auto r = journal.schreiben(v); !r) return std::unexpected(std::move(r.error()));
    return std::optional<std::string>(kennung_bilden(s, senden ? gesendet : *entwuerfe, email));
}

}  // namespace kelvo::jmap
