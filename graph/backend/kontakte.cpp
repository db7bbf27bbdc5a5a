// Contacts and contact folders of the Graph adapter.

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

namespace {

constexpr std::size_t kMaxKontaktordner = 200;

}  // namespace

std::string GraphAdapter::kontakte_pfad(std::string_view buch) const {
    if (buch.empty()) return graph_mailbox_root() + "/contacts";
    return graph_mailbox_root() + "/contactFolders/" + graph_escape_segment(buch) + "/contacts";
}

BackendResult<std::vector<core::Contact>> GraphAdapter::graph_contacts_list(
    std::string_view buch) const {
    auto eintraege = graph_get_all_pages(
        kontakte_pfad(buch) +
            "?$select=id,displayName,givenName,surname,companyName,emailAddresses,businessPhones,"
            "homePhones,"
            "mobilePhone,parentFolderId,businessAddress,homeAddress,otherAddress&$top=100",
        {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Contact> aus;
    for (const auto& e : *eintraege) {
        const std::string ort = buch.empty()
                                    ? core::json::textkopie(e, "parentFolderId").value_or("")
                                    : std::string(buch);
        auto k = graph_contact_model(e, konto_, ort);
        if (!k) return protokoll("Kontakt unlesbar; Adressbuchabruf ist unvollst\u00E4ndig");
        aus.push_back(std::move(*k));
    }
    return aus;
}

BackendResult<std::vector<core::Contact>> GraphAdapter::list_contacts() {
    return graph_contacts_list("");
}

BackendResult<std::vector<core::Contact>> GraphAdapter::list_contacts_in(
    std::string_view address_book_id) {
    return graph_contacts_list(address_book_id);
}

BackendResult<std::string> GraphAdapter::save_contact(const core::Contact& contact) {
    auto antwort = contact.id.empty()
                       ? graph_write(GraphMethod::post, kontakte_pfad(contact.collection),
                                     graph_contact_write(contact))
                       : graph_write(GraphMethod::patch,
                                     kontakte_pfad(contact.collection) + "/" +
                                         graph_escape_segment(contact.id),
                                     graph_contact_write(contact));
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = bestaetigte_id(*antwort, contact.id);
    if (!id) return protokoll("Graph hat den neuen Kontakt ohne Kennung bestaetigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_contact(std::string_view contact_id,
                                                 std::string_view address_book_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del, kontakte_pfad(address_book_id) + "/" + graph_escape_segment(contact_id),
        std::nullopt));
}

BackendResult<std::string> GraphAdapter::move_contact(std::string_view contact_id,
                                                      std::string_view source_address_book_id,
                                                      std::string_view target_address_book_id) {
    if (source_address_book_id == target_address_book_id) return std::string(contact_id);
    const std::string quelle =
        kontakte_pfad(source_address_book_id) + "/" + graph_escape_segment(contact_id);
    if (auto bild = graph_get_json(quelle + "/photo"); bild) {
        return fehler(BackendError::unsupported("Der Kontakt " + std::string(contact_id) +
                                                " hat ein Bild. Microsoft Graph kann Kontakte "
                                                "nicht verschieben; der Ersatzweg \u2014 im "
                                                "Zielordner anlegen, im Ursprung loeschen \u2014 "
                                                "wuerde das Bild verlieren. Fenra Kelvo "
                                                "verschiebt ihn deshalb nicht."));
    } else if (bild.error().kind != BackendError::Kind::NotFound) {
        return fehler(std::move(bild.error()));
    }
    auto kontakt = graph_get_json(quelle);
    if (!kontakt) return fehler(std::move(kontakt.error()));
    if (!kontakt->is_object())
        return protokoll("Der Kontakt kam nicht als Objekt zurueck; es gibt nichts zu kopieren.");
    json kopie = json::object();
    for (const auto& [name, wert] : kontakt->items())
        if (graph_copyable_key(name)) kopie[name] = wert;
    auto antwort = graph_write(GraphMethod::post, kontakte_pfad(target_address_book_id), kopie);
    if (!antwort) return fehler(std::move(antwort.error()));
    auto neu = core::json::textkopie(*antwort, "id");
    if (!neu || neu->empty())
        return protokoll(
            "Graph hat die Kopie ohne Kennung bestaetigt; der Kontakt bleibt, wo er war.");
    if (auto r = graph_write(GraphMethod::del, quelle, std::nullopt); !r) {
        return fehler(BackendError::other(
            "Der Kontakt steht jetzt zweimal da: im Zielordner als " + *neu +
            ", und im Ursprung, weil das Loeschen dort scheiterte (" + r.error().text() +
            "). Bitte im Ursprungsordner von Hand loeschen."));
    }
    return std::move(*neu);
}

BackendResult<std::vector<core::PimOrdner>> GraphAdapter::list_contact_folders() {
    const std::string wurzel = graph_mailbox_root();
    std::vector<core::PimOrdner> aus;
    auto probe = graph_get_json(wurzel + "/contacts?$top=1");
    if (!probe) return fehler(std::move(probe.error()));
    if (const json* erster = core::json::feld(*probe, "value");
        erster != nullptr && erster->is_array() && !erster->empty())
        if (auto ordner = core::json::textkopie(erster->front(), "parentFolderId");
            ordner && !core::utf8::ist_leer(*ordner))
            aus.push_back(core::PimOrdner{std::move(*ordner), konto_, "Kontakte", true});
    std::vector<std::string> schlange{wurzel + "/contactFolders?$top=100"};
    for (std::size_t i = 0; i < schlange.size(); ++i) {
        auto eintraege = graph_get_all_pages(schlange[i], {});
        if (!eintraege) return fehler(std::move(eintraege.error()));
        for (const auto& e : *eintraege) {
            auto id = core::json::textkopie(e, "id");
            if (!id) continue;
            if (aus.size() >= kMaxKontaktordner) {
                return protokoll("Mehr als " + std::to_string(kMaxKontaktordner) +
                                 " Kontaktordner \u2014 der Anbieter verweist im Kreis.");
            }
            schlange.push_back(wurzel + "/contactFolders/" + graph_escape_segment(*id) +
                               "/childFolders?$top=100");
            aus.push_back(core::PimOrdner{std::move(*id), konto_,
                                          core::json::textkopie(e, "displayName").value_or(""),
                                          false});
        }
    }
    return aus;
}

}  // namespace kelvo::graph
