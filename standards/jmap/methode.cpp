/*
 * Sends a JMAP method call and reduces the response to the arguments of its answer or to an error.
 * jmap_methode_aufrufen builds the request from the session and hands the body to
 * jmap_antwort_auswerten, which finds the answer by the fixed call id. jmap_abfrage_seiten repeats
 * such calls for a listing and carries the collected ids and the query state from page to page.
 * Nothing is remembered between calls; access and session come in as parameters.
 */
#include "standards/jmap/methode.hpp"

#include "core/json.hpp"

namespace kelvo::jmap {

namespace {

// A constant is enough because a request holds a single call, so there are no answers to tell
// apart by number.
constexpr std::string_view aufruf_id = "kelvo";

// An implicit Email/set (of onSuccessUpdateEmail) that names something it did not update.
bool ablage_abgelehnt(const nlohmann::json& antworten) {
    // Looks through all the responses, since the Email/set stands in an entry of its own beside
    // the submission's answer.
    for (const auto& e : antworten) {
        // The array and its size are checked before any index is used; an entry of another shape
        // is passed over.
        if (!e.is_array() || e.size() < 2 || e[0] != "Email/set" || !e[1].is_object()) continue;
        const auto n = e[1].find("notUpdated");
        // Null or an empty object means that nothing was refused.
        if (n != e[1].end() && n->is_object() && !n->empty()) return true;
    }
    return false;
}

}  // namespace

// A name counts only if the server lists it and the account does too. An unknown account or a
// section of the wrong type gives none. The result points to a literal and stays valid after the
// call.
std::optional<std::string_view> jmap_blob_faehigkeit(const JmapSitzung& sitzung) {
    const auto& d = sitzung.dokument;
    const auto faehig = d.find("capabilities");
    const auto konten = d.find("accounts");
    if (faehig == d.end() || !faehig->is_object() || konten == d.end() || !konten->is_object())
        return std::nullopt;
    const auto konto = konten->find(sitzung.account_id);
    if (konto == konten->end() || !konto->is_object()) return std::nullopt;
    const auto eigene = konto->find("accountCapabilities");
    if (eigene == konto->end() || !eigene->is_object()) return std::nullopt;
    // The order is the preference: when both names are offered, the standard one wins.
    for (const std::string_view name :
         {"urn:ietf:params:jmap:blob", "https://cyrusimap.org/ns/jmap/blob"}) {
        const std::string n(name);
        if (faehig->contains(n) && eigene->contains(n)) return name;
    }
    return std::nullopt;
}

core::BackendResult<nlohmann::json> jmap_methode_aufrufen(const JmapZugang& zugang,
                                                          const JmapSitzung& sitzung,
                                                          std::string_view name,
                                                          nlohmann::json argumente) {
    // Overwrites whatever the caller put there, so a call cannot reach another account than the
    // session's. Null arguments become an object here.
    argumente["accountId"] = sitzung.account_id;
    // A method is available only if its capability is listed in the request, so the method's
    // prefix decides what is added to these two.
    nlohmann::json using_ = {"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    if (name.starts_with("EmailSubmission/") || name.starts_with("Identity/")) {
        using_.push_back("urn:ietf:params:jmap:submission");
    }
    if (name.starts_with("Blob/")) {
        // Without a matching capability the call still goes out, with just the two basic entries.
        if (const auto blob = jmap_blob_faehigkeit(sitzung)) using_.push_back(*blob);
    }
    nlohmann::json anfrage = nlohmann::json::object();
    anfrage["using"] = std::move(using_);
    // The wire form is [[name, arguments, "kelvo"]]. array() is spelled out because bare braces
    // leave it to the JSON library whether they mean an array or an object.
    anfrage["methodCalls"] =
        nlohmann::json::array({nlohmann::json::array({name, std::move(argumente), aufruf_id})});

    auto api = jmap_dienst_adresse(zugang, sitzung, "apiUrl");
    if (!api) return std::unexpected(std::move(api.error()));
    auto antwort = jmap_anfrage_ausfuehren(zugang, "POST", api->text(), core::json::dump(anfrage),
                                           "application/json", jmap_antwortgrenze);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return jmap_antwort_auswerten(antwort->body, name, sitzung.account_id);
}

core::BackendResult<nlohmann::json> jmap_antwort_auswerten(std::string_view body,
                                                           std::string_view name,
                                                           std::string_view account_id) {
    auto gelesen = core::json::parse(body);
    if (!gelesen) return std::unexpected(jmap_protokollfehler("Antwort ist kein gültiges JSON"));
    auto antworten = jmap_liste_holen(*gelesen, "methodResponses");
    if (!antworten) return std::unexpected(std::move(antworten.error()));

    for (const auto& eintrag : **antworten) {
        // Shape first, then content: entries that are too short, carry another call id or have no
        // text as name are skipped, not reported.
        if (!eintrag.is_array() || eintrag.size() < 3 || eintrag[2] != aufruf_id ||
            !eintrag[0].is_string())
            continue;
        const auto& art = eintrag[0].get_ref<const std::string&>();
        // Has to come before the name comparison, since a failed call is answered under the name
        // "error" instead of the method's. Its type, such as unknownMethod, becomes the message.
        if (art == "error") {
            const auto& typ = eintrag[1].is_object() && eintrag[1].contains("type")
                                  ? eintrag[1]["type"]
                                  : nlohmann::json();
            return std::unexpected(jmap_protokollfehler(
                typ.is_string() ? typ.get<std::string>() : "Unbekannter Methodenfehler"));
        }
        // Further answers can share the call id: a submission with onSuccessUpdateEmail also
        // yields an Email/set. Only the one with the requested name is returned.
        if (art != name) continue;
        const auto& ergebnis = eintrag[1];
        if (!ergebnis.is_object() || !ergebnis.contains("accountId") ||
            ergebnis["accountId"] != std::string(account_id)) {
            return std::unexpected(jmap_protokollfehler("Antwort gehört zu einem anderen Konto"));
        }
        // The submission went out; only the filing afterwards failed, which must not read as
        // a failed send that is simply sent again.
        if (name == "EmailSubmission/set" && ablage_abgelehnt(**antworten)) {
            return std::unexpected(
                core::BackendError::other("JMAP hat den Versand angenommen, konnte aber die Ablage "
                                          "nicht abschließen. Versand vor einem neuen "
                                          "Auftrag prüfen."));
        }
        // Copied out, because the parsed document ends with this function.
        return ergebnis;
    }
    return std::unexpected(jmap_protokollfehler("Methodenantwort fehlt"));
}

core::BackendResult<std::vector<std::string>> jmap_abfrage_seiten(const JmapZugang& zugang,
                                                                  const JmapSitzung& sitzung,
                                                                  std::string_view methode,
                                                                  const nlohmann::json& argumente,
                                                                  const Abfragetexte& texte) {
    std::vector<std::string> ids;
    std::optional<std::string> stand;
    while (true) {
        nlohmann::json a = argumente;
        // The number collected so far is the next offset. With 250 hits the pages start at 0, 100
        // and 200, and a server that sends shorter pages is followed just as well.
        a["position"] = ids.size();
        a["limit"] = 100;
        // The server sends "total" only on request, and the loop needs it to know when it is done.
        a["calculateTotal"] = true;
        auto seite = jmap_methode_aufrufen(zugang, sitzung, methode, std::move(a));
        if (!seite) return std::unexpected(std::move(seite.error()));
        auto q = jmap_text_holen(*seite, "queryState");
        if (!q) return std::unexpected(std::move(q.error()));
        // A changed state may have shifted the positions, so going on could skip ids or collect
        // them twice. The listing is given up instead of being mended.
        if (stand && *stand != *q)
            return std::unexpected(core::BackendError::network(std::string(texte.geaendert)));
        stand = std::move(*q);
        auto liste = jmap_liste_holen(*seite, "ids");
        if (!liste) return std::unexpected(std::move(liste.error()));
        const auto total = nicht_negativ(seite->value("total", nlohmann::json()));
        if (!total) return std::unexpected(jmap_protokollfehler(texte.gesamt));
        const auto position = nicht_negativ(seite->value("position", nlohmann::json()));
        // The server may answer from another offset than the one asked for; such a page would not
        // join up with the ids at hand.
        if (!position || *position != ids.size()) {
            return std::unexpected(jmap_protokollfehler(texte.position));
        }
        const auto vorher = ids.size();
        for (const auto& id : **liste) {
            if (!id.is_string()) return std::unexpected(jmap_protokollfehler(texte.kennung));
            ids.push_back(id.get<std::string>());
        }
        // `hoechstens` must be set by the caller: with its default of 0 any listing with at least
        // one id is refused.
        if (*total < ids.size() || ids.size() > texte.hoechstens) {
            return std::unexpected(jmap_protokollfehler(texte.widerspruch));
        }
        // Also the way out for an empty result: total 0 and no ids end the first round.
        if (ids.size() == *total) return ids;
        // A page that adds nothing while ids are still due would otherwise be requested again
        // without end.
        if (ids.size() == vorher)
            return std::unexpected(jmap_protokollfehler(texte.unvollstaendig));
    }
}

}  // namespace kelvo::jmap
