// Attachments of the Graph adapter: the list of a message and the content
// of one, files and attached mails.

#include "core/base64url.hpp"
#include "core/json_felder.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

// The selection leaves out contentBytes, so listing does not load the files themselves. Further
// pages are followed, and entries that graph_attachment_model gives no result for are left out
// without an error.
BackendResult<std::vector<core::Attachment>> GraphAdapter::graph_list_attachments(
    std::string_view message_id) const {
    auto eintraege =
        graph_get_all_pages(graph_mailbox_root() + "/messages/" + graph_escape_segment(message_id) +
                                "/attachments?$select=id,name,contentType,size,isInline&$top=100",
                            {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Attachment> aus;
    for (const auto& e : *eintraege)
        if (auto a = graph_attachment_model(e)) aus.push_back(std::move(*a));
    return aus;
}

// The first request tells the kind of attachment. A file already brings its content in that JSON
// as Base64, while an attached mail needs a second request to "/$value" for its raw MIME text.
BackendResult<core::AttachmentContent> GraphAdapter::fetch_attachment(
    std::string_view message_id, std::string_view attachment_id) {
    const std::string pfad = graph_mailbox_root() + "/messages/" +
                             graph_escape_segment(message_id) + "/attachments/" +
                             graph_escape_segment(attachment_id);
    auto a = graph_get_json(pfad);
    if (!a) return fehler(std::move(a.error()));
    if (graph_is_mail_attachment(*a)) {
        const std::string wert = pfad + "/$value";
        auto roh = transport_->get_bytes(wert);
        if (!roh) return fehler(roh.error().backend_error());
        // The error body arrives as raw bytes and is parsed so that graph_check_status can find
        // Graph's message in it; if that fails, JSON null leaves the plain status text. The status
        // is outside 2xx here, so `geprueft` surely holds an error to hand on.
        if (roh->status < 200 || roh->status > 299) {
            auto body = core::json::parse(roh->body);
            auto geprueft = graph_check_status(
                GraphResponse{roh->status, body ? std::move(*body) : json(), {}}, wert);
            return fehler(std::move(geprueft.error()));
        }
        return core::AttachmentContent{
            std::vector<std::uint8_t>(roh->body.begin(), roh->body.end()), "message/rfc822"};
    }
    // Has to come after the mail branch, since attached mails have another type and would be
    // refused here.
    if (core::json::textkopie(*a, "@odata.type") != "#microsoft.graph.fileAttachment")
        return fehler(BackendError::unsupported("Dieser Anhang ist keine herunterladbare Datei."));
    const auto inhalt = core::json::textkopie(*a, "contentBytes");
    if (!inhalt) return protokoll("Graph hat den Dateiinhalt des Anhangs nicht geliefert.");
    // Strict decoding turns damaged content into an error instead of a file with wrong bytes.
    auto bytes = core::base64_streng_dekodieren(*inhalt);
    if (!bytes) return protokoll("Graph hat einen besch\u00E4digten Dateiinhalt geliefert.");
    // A missing or empty type becomes the general binary type, so `mime_type` is never empty.
    auto typ = core::json::textkopie(*a, "contentType");
    return core::AttachmentContent{
        std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
        typ && !typ->empty() ? std::move(*typ) : std::string("application/octet-stream")};
}

}  // namespace kelvo::graph
