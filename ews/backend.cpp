/*
 * Sends Exchange Web Services requests for a mailbox and turns the SOAP answers into folders,
 * counts, ids or a BackendError. Each request goes through ews_aufruf, which stops early while the
 * mailbox is being throttled, wraps the body in an envelope and lets ews_soap_fault turn HTTP
 * status and text into an XML tree. The callers then look for their response message and pass a
 * failed one to ews_antwort_pruefen, because Exchange reports such failures with HTTP 200.
 * Throttling met on either path is stored per mailbox, so the next call sees it before sending.
 */
#include "ews/backend.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/verweigerung.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zurueckhaltung.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Declares the prefixes soap, m and t that the request bodies below rely on, so a body brings no
// declarations of its own. The header tells Exchange which schema version the request follows.
// kUmschlagEnde has to close what stays open here, in reverse order.
constexpr std::string_view kUmschlagAnfang =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\""
    " xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
    "<soap:Header><t:RequestServerVersion Version=\"Exchange2010_SP2\"/></soap:Header>"
    "<soap:Body>";
constexpr std::string_view kUmschlagEnde = "</soap:Body></soap:Envelope>";

std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

// The words of a text joined by single spaces.
std::string woerter(std::string_view text) {
    std::string aus;
    std::size_t i = 0;
    // Each round skips white space, marks the start of a word in a and runs to its end. After
    // trailing white space no word is left and i equals a, so no stray space is added: "  a \n b "
    // becomes "a b".
    while (i < text.size()) {
        while (i < text.size() && platform::ist_leerraum(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t a = i;
        while (i < text.size() && !platform::ist_leerraum(static_cast<unsigned char>(text[i]))) ++i;
        if (i > a) {
            if (!aus.empty()) aus += ' ';
            aus.append(text.substr(a, i - a));
        }
    }
    return aus;
}

// Finds a detail in either of two shapes: an element with this name, or a Value element whose Name
// attribute carries it. An empty element does not end the search, but the first matching Value
// does, even when it is empty.
std::optional<std::string> fehlerdetail(const XmlElement& detail, std::string_view name) {
    if (const auto* e = ews_xml_element_suchen(detail, name)) {
        auto t = getrimmt(e->text);
        if (!t.empty()) return t;
    }
    for (const auto* v : ews_xml_elemente_sammeln(detail, "Value")) {
        if (ews_xml_attribut(*v, "Name") == name) {
            auto t = getrimmt(v->text);
            if (t.empty()) return std::nullopt;
            return t;
        }
    }
    return std::nullopt;
}

// Only "Error" counts as a failure. A message with another class, such as "Warning", or without
// the attribute is handled as a success.
bool ist_fehler(const XmlElement& nachricht) {
    return ews_xml_attribut(nachricht, "ResponseClass") == "Error";
}

// The pointer leads into antwort, so the answer has to stay alive while the message is used.
const XmlElement* nachricht_finden(const XmlElement& antwort, std::string_view name) {
    return ews_xml_element_suchen(antwort, name);
}

// A missing or unreadable count becomes 0, so a folder is still listed without it. The limit is
// passed along because the result is narrowed to 32 bits.
std::uint32_t zaehler(const XmlElement& e, std::string_view name) {
    auto t = ews_xml_kindtext(e, name);
    if (!t) return 0;
    return static_cast<std::uint32_t>(ews_zahl_lesen(*t, UINT32_MAX).value_or(0));
}

// Asks for the whole tree below the mailbox root as one flat list, 512 entries at a time from
// offset on. zusatz is inserted as it stands and must be finished markup. The property 0x10f4 is
// requested in each case, because ews_ordner_versteckt reads it from the answer.
std::string findfolder_body(std::string_view zusatz, std::size_t offset,
                            std::string_view postfach) {
    return fmt::format(
        "<m:FindFolder Traversal=\"Deep\"><m:FolderShape><t:BaseShape>Default</t:BaseShape>"
        "<t:AdditionalProperties>{}<t:ExtendedFieldURI PropertyTag=\"0x10f4\" "
        "PropertyType=\"Boolean\"/></t:AdditionalProperties></m:FolderShape>"
        "<m:IndexedPageFolderView MaxEntriesReturned=\"512\" Offset=\"{}\" "
        "BasePoint=\"Beginning\"/><m:ParentFolderIds><t:DistinguishedFolderId "
        "Id=\"msgfolderroot\">{}</t:DistinguishedFolderId></m:ParentFolderIds></m:FindFolder>",
        zusatz, offset, ews_postfach_element(postfach));
}

// One FindFolder page of the tree: its "RootFolder".
BackendResult<XmlElement> ordnerseite(const EwsAdapter& a, std::string_view label,
                                      std::string_view zusatz, std::size_t offset) {
    auto antwort = ews_aufruf(a, label, findfolder_body(zusatz, offset, a.postfach()));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = nachricht_finden(*antwort, "FindFolderResponseMessage");
    if (!n)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", label)));
    // Checked before RootFolder is looked for, so that the server's own reason is reported and not
    // merely a missing element.
    if (ist_fehler(*n)) return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
    const auto* wurzel = ews_xml_kind(*n, "RootFolder");
    if (!wurzel)
        return std::unexpected(backendfehler_protokoll(fmt::format("{}: kein RootFolder", label)));
    // Returns a copy, since the tree that wurzel points into ends with this function.
    return *wurzel;
}

}  // namespace

// A bound on entries, not on pages. With full pages of 512, the offset after 195 pages is 99,840
// and the walk goes on; after 196 it is 100,352 and the walk gives up.
constexpr std::size_t kSeitengrenze = 100'000;

// The first ExtendedProperty with the tag 0x10f4 decides. The tag is compared without regard to
// case, so "0x10F4" matches too. A folder without this property counts as visible.
bool ews_ordner_versteckt(const XmlElement& ordner) {
    for (const auto& k : ordner.kinder) {
        if (k.name != "ExtendedProperty") continue;
        const auto* uri = ews_xml_kind(k, "ExtendedFieldURI");
        if (!uri) continue;
        auto tag = ews_xml_attribut(*uri, "PropertyTag");
        if (!tag || tag->size() != 6 || !platform::gleich_ohne_ascii_gross(*tag, "0x10f4"))
            continue;
        return ews_xml_kindtext(k, "Value") == "true";
    }
    return false;
}

// Reads the Id attribute of a child such as FolderId or ParentFolderId. A missing child and a
// missing attribute give the same empty result.
std::optional<std::string> ews_kind_id(const XmlElement& e, std::string_view kind) {
    const auto* k = ews_xml_kind(e, kind);
    if (!k) return std::nullopt;
    auto id = ews_xml_attribut(*k, "Id");
    if (!id) return std::nullopt;
    return std::string(*id);
}

// Calls nimm for each folder as the pages come in. If a later page fails, nimm has already seen
// the earlier ones, so a caller has to drop what it collected when an error comes back, as the
// callers here do.
BackendResult<void> ews_ordnerbaum_durchgehen(const EwsAdapter& a, std::string_view label,
                                              std::string_view zusatz,
                                              const std::function<void(const XmlElement&)>& nimm) {
    std::size_t offset = 0;
    while (true) {
        auto wurzel = ordnerseite(a, label, zusatz, offset);
        if (!wurzel) return std::unexpected(std::move(wurzel.error()));
        std::size_t n = 0;
        if (const auto* ordner = ews_xml_kind(*wurzel, "Folders")) {
            for (const auto& k : ordner->kinder) {
                // Counts each entry, including those nimm ignores, because the offset of the next
                // page refers to the server's list and not to the folders kept.
                ++n;
                nimm(k);
            }
        }
        // An empty page ends the walk even without the server's flag: the offset would not move
        // and the same page would be requested again and again.
        if (ews_xml_attribut(*wurzel, "IncludesLastItemInRange") == "true" || n == 0) return {};
        offset += n;
        if (offset > kSeitengrenze)
            return std::unexpected(backendfehler_protokoll(
                fmt::format("{}: der Server nimmt 'IncludesLastItemInRange' nie zurueck", label)));
    }
}

// ---------------------------------------------------------------------------------------------
// The adapter

EwsAdapter::EwsAdapter(EwsTransportHandle transport, std::string postfach, Lauschfristen fristen)
    : transport_(std::move(transport)), postfach_(std::move(postfach)), fristen_(fristen) {}

std::unique_ptr<EwsAdapter> ews_adapter_neu(EwsTransportHandle transport, std::string postfach,
                                            Lauschfristen fristen) {
    return std::make_unique<EwsAdapter>(std::move(transport), std::move(postfach), fristen);
}

core::Faehigkeiten EwsAdapter::capabilities() const {
    core::Faehigkeiten f;
    f.mail = f.kalender = f.kontakte = f.aufgaben = f.notizen = true;
    f.ohne_push = false;
    f.aenderungen = f.regeln = f.mailordner_anlegen = f.pim_ordner_anlegen = true;
    f.abwesenheit = f.einladungen_beantworten = true;
    return f;
}

// These three getters copy their value under a lock and return the copy, so the caller holds no
// reference into the adapter. Each value has its own mutex, so two calls in a row need not show
// the same moment.
StromGeht EwsAdapter::strom_geht() const {
    std::lock_guard l(strom_geht_m_);
    return strom_geht_;
}
std::optional<std::string> EwsAdapter::strom_abo() const {
    std::lock_guard l(strom_abo_m_);
    return strom_abo_;
}
std::optional<std::pair<std::string, std::string>> EwsAdapter::abo() const {
    std::lock_guard l(abo_m_);
    return abo_;
}

// ---------------------------------------------------------------------------------------------
// The SOAP exchange and its judgement

std::string ews_umschlag(std::string_view body) {
    std::string u;
    u.reserve(kUmschlagAnfang.size() + body.size() + kUmschlagEnde.size());
    u += kUmschlagAnfang;
    // The body goes in unchanged. Whoever builds it has to mask foreign text such as addresses and
    // ids beforehand.
    u += body;
    u += kUmschlagEnde;
    return u;
}

// Placed inside a DistinguishedFolderId, this makes Exchange look up the folder in the given
// mailbox instead of that of the signed-in user. The address is masked because it becomes part of
// the markup.
std::string ews_postfach_element(std::string_view postfach) {
    return "<t:Mailbox><t:EmailAddress>" + core::xml_maskieren(postfach) +
           "</t:EmailAddress></t:Mailbox>";
}

BackendError backendfehler_protokoll(std::string_view text) {
    return BackendError::protocol(std::string(text));
}

namespace {

// Exchange's throttling: the back-off it asks for in BackOffMilliseconds, rounded up to whole
// seconds; 60 s when it names none.
BackendError zurueckhalten(const XmlElement& wo) {
    std::uint64_t sekunden = 60;
    for (const auto* v : ews_xml_elemente_sammeln(wo, "Value")) {
        if (ews_xml_attribut(*v, "Name") != "BackOffMilliseconds") continue;
        // 1500 ms give 1 + 1 = 2 seconds, 2000 ms give exactly 2. Adding the remainder as a
        // separate step avoids the overflow that adding 999 before the division could cause. An
        // unreadable number leaves the 60 seconds in place.
        if (auto ms = ews_zahl_lesen(v->text)) sekunden = *ms / 1000 + (*ms % 1000 != 0 ? 1 : 0);
        break;
    }
    return BackendError::rate_limited(sekunden);
}

}  // namespace

// Handles successful answers as well as faults: with status 200 the text is parsed and its tree
// returned, and with any other status the result is an error. A 200 with unreadable XML is a
// protocol error.
BackendResult<XmlElement> ews_soap_fault(std::string_view label, std::uint16_t status,
                                         std::string_view text) {
    if (status == 200) {
        auto baum = ews_xml_reader(text);
        if (!baum)
            return std::unexpected(backendfehler_protokoll(
                fmt::format("{}: unlesbare Antwort ({})", label, baum.error())));
        return std::move(*baum);
    }
    // Decided before the body is parsed, so a refused sign-in is reported as such whatever text
    // came with it. A 403 leaves nicht_angekommen untouched.
    if (status == 401 || status == 403) {
        auto e = BackendError::auth(
            fmt::format("{}: {} — Der Server lehnt die Anmeldung ab.", label, status));
        // A refused sign-in: the server did not carry out the request.
        if (status == 401) e.nicht_angekommen = true;
        return std::unexpected(std::move(e));
    }
    std::optional<std::string> fault;
    std::vector<std::string> details;
    // A body that is not XML is no error of its own here. fault and details then stay empty, and
    // the text is quoted further down.
    if (auto baum = ews_xml_reader(text)) {
        // Exchange 2013 and later throttle with a SOAP fault, not with a response message.
        const auto* code = ews_xml_element_suchen(*baum, "faultcode");
        // Cuts off a namespace prefix: "a:ErrorServerBusy" becomes "ErrorServerBusy". Without a
        // colon rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
        const std::string_view name =
            code ? std::string_view(code->text).substr(code->text.rfind(':') + 1) : "";
        if (core::utf8::trimmen(name) == "ErrorServerBusy")
            return std::unexpected(zurueckhalten(*baum));
        if (const auto* f = ews_xml_element_suchen(*baum, "faultstring")) fault = f->text;
        if (const auto* d = ews_xml_element_suchen(*baum, "detail")) {
            // A schema violation is the more exact reason and wins over the general Message. The
            // Message is added only when it differs from the faultstring, so the same sentence
            // does not appear twice.
            if (auto v = fehlerdetail(*d, "Violation")) {
                details.push_back(std::move(*v));
            } else if (const auto* m = ews_xml_kind(*d, "Message")) {
                auto t = getrimmt(m->text);
                if (!t.empty() && t != getrimmt(fault.value_or("")))
                    details.push_back(std::move(t));
            }
            // Line and column are given only as a pair, for example "Zeile 3, Spalte 14".
            auto zeile = fehlerdetail(*d, "LineNumber");
            auto spalte = fehlerdetail(*d, "LinePosition");
            if (zeile && spalte)
                details.push_back(fmt::format("Zeile {}, Spalte {}", *zeile, *spalte));
        }
    }
    std::string suffix;
    // The first detail is set off with a dash and the following ones with semicolons, giving " —
    // a; b". Without details the suffix stays empty.
    for (std::size_t i = 0; i < details.size(); ++i) suffix += (i == 0 ? " — " : "; ") + details[i];
    std::string kern;
    // The server's own words come first. The explanations below are used only when neither a fault
    // text nor a detail was found.
    if (!getrimmt(fault.value_or("")).empty() || !suffix.empty()) {
        kern = fault.value_or("");
    } else {
        if (status == 503)
            kern =
                "Der Dienst ist gerade nicht erreichbar. Ohne SOAP-Rumpf antwortet nicht Exchange "
                "selbst, sondern die Web-Ebene davor — der EWS-Anwendungspool am Server oder ein "
                "Verteiler, der den Server gerade aus dem Verkehr nimmt. An Postfach und Anmeldung "
                "liegt es dann nicht.";
        else if (status >= 500 && status <= 599)
            kern = "Der Server meldet einen internen Fehler, schickt aber keinen SOAP-Fehler mit.";
        else
            kern = "Der Server weist die Anfrage ab, schickt aber keinen SOAP-Fehler mit.";
        // The body may be an HTML page with many line breaks, so its words are joined into one
        // line before an excerpt is taken. The ellipsis appears only if the excerpt is shorter
        // than the whole.
        const std::string w = woerter(text);
        if (w.empty()) {
            kern += " Der Rumpf der Antwort war leer.";
        } else {
            kern += " Er antwortete: ";
            const auto anfang = core::utf8::zeichen_anfang(w, 200);
            kern += anfang;
            if (anfang.size() < w.size()) kern += " …";
        }
    }
    return std::unexpected(
        BackendError::server(status, fmt::format("{}: {}{}", label, kern, suffix)));
}

// Gives an error while an earlier back-off for this mailbox still runs, and nothing otherwise. The
// clock is read once, so the lookup and the remaining seconds refer to the same moment.
// nicht_angekommen is set because no request has left.
std::optional<BackendError> ews_zurueckgehalten(std::string_view postfach) {
    const auto jetzt = core::jetzt_ms();
    const auto bis = core::zurueckhaltung_bis(postfach, jetzt);
    if (!bis) return std::nullopt;
    auto e = BackendError::rate_limited(core::zurueckhaltung_sekunden(*bis, jetzt));
    e.nicht_angekommen = true;
    return e;
}

namespace {

// Passes each error through unchanged and, for RateLimited, also stores the end of the back-off
// for the mailbox. This is what ews_zurueckgehalten finds at the next call.
BackendError zurueckhaltung_merken(std::string_view postfach, BackendError e) {
    if (e.kind == BackendError::Kind::RateLimited)
        core::zurueckhalten(postfach,
                            core::zurueckhaltung_ende(core::jetzt_ms(), e.retry_after_secs()));
    return e;
}

}  // namespace

BackendResult<XmlElement> ews_aufruf(const EwsAdapter& a, std::string_view label,
                                     std::string_view body) {
    // Comes before anything is sent, so a throttled mailbox causes no further traffic.
    if (auto warten = ews_zurueckgehalten(a.postfach())) return std::unexpected(std::move(*warten));
    auto r = a.transport().ews_transport_senden(ews_umschlag(body));
    if (!r) {
        const auto& f = r.error();
        auto text = fmt::format("{}: {}", label, f.text);
        auto e = f.art == EwsTransportFehler::Art::NichtErreichbar ? BackendError::network(text)
                                                                   : BackendError::auth(text);
        // The transport knows whether the request went out. Callers need this to tell a change
        // that surely did not happen from one whose fate is open.
        e.nicht_angekommen = f.nicht_gesendet;
        return std::unexpected(std::move(e));
    }
    auto antwort = ews_soap_fault(label, r->status, r->text);
    // Covers throttling sent as a SOAP fault. Throttling inside a response message arrives with
    // status 200 and is stored by ews_antwort_pruefen instead.
    if (!antwort)
        return std::unexpected(zurueckhaltung_merken(a.postfach(), std::move(antwort.error())));
    return antwort;
}

// Turns a failed message into an error. There is no success result, so the callers test
// ResponseClass first. A missing ResponseCode is read as an empty text and ends in the general
// server error at the bottom.
BackendError ews_antwort_pruefen(const XmlElement& nachricht, std::string_view label,
                                 std::string_view postfach) {
    const std::string code = ews_xml_kindtext(nachricht, "ResponseCode").value_or("");
    const std::string text = ews_xml_kindtext(nachricht, "MessageText").value_or("");
    if (code == "ErrorServerBusy") return zurueckhaltung_merken(postfach, zurueckhalten(nachricht));
    if (code == "ErrorAccessDenied" || code == "ErrorNonExistentMailbox") {
        auto e = BackendError::server(
            200,
            code == "ErrorAccessDenied"
                ? fmt::format("{}: Der Server verweigert den Zugriff auf {}. Fehlt der "
                              "Vollzugriff?",
                              label, postfach)
                : fmt::format("{}: Unter {} kennt der Server kein Postfach.", label, postfach));
        // The error carries status 200 like other refusals, so this flag is what sets a closed or
        // unknown mailbox apart from them.
        e.zugriff_verweigert = true;
        return e;
    }
    if (code == "ErrorSendAsDenied")
        return BackendError::server(
            200, fmt::format("{}: Senden im Namen von {} ist nicht erlaubt (das Recht 'Senden als' "
                             "fehlt).",
                             label, postfach));
    // Gets the kind NotFound, which ews_neue_item_id later uses to recognise an item the server no
    // longer knows.
    if (code == "ErrorItemNotFound" || code == "ErrorFolderNotFound")
        return BackendError::not_found(fmt::format("{}: {}", label, code));
    if (code == "ErrorCalendarViewRangeTooBig")
        return BackendError::protocol(fmt::format(
            "{}: Das Zeitfenster ist dem Server zu gross. Exchange löst höchstens zwei Jahre auf "
            "einmal auf.",
            label));
    // Both codes describe a passing state of the server although HTTP said 200. Storing 503 keeps
    // them apart from lasting refusals, which carry 200.
    const std::uint16_t status =
        code == "ErrorMailboxStoreUnavailable" || code == "ErrorInternalServerTransientError" ? 503
                                                                                              : 200;
    return BackendError::server(status, fmt::format("{}: {} — {}", label, code, text));
}

// Has three outcomes: true to use the message, false to skip this one item, and an error to stop.
// A damaged, unconvertible or vanished item thus does not cost the caller the rest of its batch.
BackendResult<bool> ews_antwort_tolerant_pruefen(const EwsAdapter& a, const XmlElement& nachricht,
                                                 std::string_view label) {
    if (!ist_fehler(nachricht)) return true;
    const auto code = ews_xml_kindtext(nachricht, "ResponseCode");
    if (code && (*code == "ErrorItemCorrupt" || *code == "ErrorMimeContentConversionFailed" ||
                 *code == "ErrorItemNotFound"))
        return false;
    return std::unexpected(ews_antwort_pruefen(nachricht, label, a.postfach()));
}

// Returns the id of the new item, an empty optional when the request succeeded but the answer
// names no ItemId, or a failure already sorted for als_ergebnis. An empty optional is therefore no
// error.
std::expected<std::optional<std::string>, AntwortFehlschlag> ews_neue_item_id(
    const EwsAdapter& a, const XmlElement& antwort, std::string_view nachrichtname,
    std::string_view label) {
    const auto* n = nachricht_finden(antwort, nachrichtname);
    if (!n)
        return std::unexpected(
            AntwortFehlschlag{fmt::format("{}: keine Antwortmeldung", label), false});
    if (ist_fehler(*n)) {
        auto e = ews_antwort_pruefen(*n, label, a.postfach());
        // A move's ErrorFolderNotFound names its target, never the item.
        const bool ziel = nachrichtname == "MoveItemResponseMessage" &&
                          ews_xml_kindtext(*n, "ResponseCode") == "ErrorFolderNotFound";
        // A NotFound normally means that the item itself is gone. For a missing move target this
        // must stay false, or the item would be taken for lost although it still lies in its old
        // folder.
        const bool unbekannt = e.kind == BackendError::Kind::NotFound && !ziel;
        // The values are assigned by position, so their order has to match the struct. The fourth
        // marks a lasting refusal: a missing target, or a server error that is neither passing nor
        // about an unknown item. ErrorItemNotFound on a move sets the third value and not the
        // fourth.
        return std::unexpected(AntwortFehlschlag{
            core::backend_error_text(e), core::voruebergehend(e), unbekannt,
            ziel ||
                (!unbekannt && !core::voruebergehend(e) && e.kind == BackendError::Kind::Server),
            ziel, e.message});
    }
    const auto* item = ews_xml_element_suchen(*n, "ItemId");
    if (!item) return std::nullopt;
    auto id = ews_xml_attribut(*item, "Id");
    if (!id) return std::nullopt;
    return std::string(*id);
}

BackendResult<void> ews_loeschantwort_pruefen(const EwsAdapter& a, const XmlElement& antwort,
                                              std::string_view label, std::string_view praefix) {
    constexpr std::string_view nachrichtname = "DeleteItemResponseMessage";
    // Looked at first because the general path below turns each failure into a protocol error and
    // would lose the kind NotFound. A malformed id is treated like a missing item, since neither
    // names anything that could be deleted.
    if (const auto* n = nachricht_finden(antwort, nachrichtname); n && ist_fehler(*n)) {
        const auto code = ews_xml_kindtext(*n, "ResponseCode");
        if (code && (*code == "ErrorItemNotFound" || *code == "ErrorInvalidIdMalformed"))
            return std::unexpected(BackendError::not_found(fmt::format("{}: {}", label, *code)));
    }
    // The id itself is of no interest here; the call is used for its checks. A successful deletion
    // without an ItemId passes.
    auto id = ews_neue_item_id(a, antwort, nachrichtname, label);
    if (!id)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}{}", praefix, id.error().text)));
    return {};
}

// Translates the sorted failure for the core. A refusal gets its text from core::verweigert, with
// the server's words as detail. Other failures keep their own text along with the marks for
// passing and unknown. A success carries the new id if there was one.
core::MutationOutcome als_ergebnis(std::expected<std::optional<std::string>, AntwortFehlschlag> r) {
    if (!r && r.error().abgelehnt) {
        const auto e = core::verweigert(
            r.error().zielordner_fehlt ? core::ZIELORDNER_FEHLT : core::AENDERUNG_VERWEIGERT,
            r.error().detail);
        return core::outcome::Failed{e.text(), 0, false, true, false};
    }
    if (!r)
        return core::outcome::Failed{std::move(r.error().text),
                                     r.error().voruebergehend ? std::uint8_t{1} : std::uint8_t{0},
                                     false, false, r.error().unbekannt};
    return core::outcome::Done{std::move(*r)};
}

// ---------------------------------------------------------------------------------------------
// Folders

BackendResult<std::vector<core::Folder>> EwsAdapter::list_folders() {
    // The first entry is the root, which has no role, so rollen_ids[i] belongs to rollen[i - 1]:
    // index 1 is the inbox and takes rollen[0]. Both tables and the bound 6 in the loop below have
    // to change together.
    static constexpr std::string_view rollen_ids[] = {"msgfolderroot", "inbox",        "drafts",
                                                      "sentitems",     "deleteditems", "junkemail"};
    static constexpr core::FolderRole rollen[] = {core::FolderRole::inbox, core::FolderRole::drafts,
                                                  core::FolderRole::sent, core::FolderRole::trash,
                                                  core::FolderRole::junk};
    const std::string mb = ews_postfach_element(postfach_);
    std::string ids;
    for (const auto id : rollen_ids)
        ids +=
            fmt::format("<t:DistinguishedFolderId Id=\"{}\">{}</t:DistinguishedFolderId>", id, mb);
    auto antwort = ews_aufruf(*this, "Ordnerrollen (GetFolder)",
                              "<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape>"
                              "</m:FolderShape><m:FolderIds>" +
                                  ids + "</m:FolderIds></m:GetFolder>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto nachrichten = ews_xml_elemente_sammeln(*antwort, "GetFolderResponseMessage");
    if (nachrichten.empty())
        return std::unexpected(
            backendfehler_protokoll("Ordnerrollen (GetFolder): keine Antwortmeldung"));
    // An error on the root ends the listing, because the parent links cannot be judged without its
    // id. Errors on the other entries are passed over below, so a mailbox without a junk folder,
    // for instance, still gets its list.
    if (ist_fehler(*nachrichten[0]))
        return std::unexpected(
            ews_antwort_pruefen(*nachrichten[0], "Ordnerliste (GetFolder)", postfach_));
    const auto folder_id = [](const XmlElement& n) -> std::optional<std::string> {
        const auto* f = ews_xml_element_suchen(n, "FolderId");
        if (!f) return std::nullopt;
        auto id = ews_xml_attribut(*f, "Id");
        if (!id) return std::nullopt;
        return std::string(*id);
    };
    auto wurzel_id = folder_id(*nachrichten[0]);
    if (!wurzel_id)
        return std::unexpected(
            backendfehler_protokoll("Ordnerrollen: die Wurzel traegt keine Kennung"));
    std::vector<std::pair<std::string, core::FolderRole>> rollenpaare;
    // The messages come in the order of the requested ids, which is how a role is found by index.
    // The bound keeps rollen[i - 1] inside its five entries even if the answer holds more
    // messages.
    for (std::size_t i = 1; i < nachrichten.size() && i < 6; ++i) {
        if (ist_fehler(*nachrichten[i])) continue;
        if (auto id = folder_id(*nachrichten[i]))
            rollenpaare.emplace_back(std::move(*id), rollen[i - 1]);
    }

    std::vector<core::Folder> liste;
    // FolderClass and ParentFolderId are requested explicitly because the filter and the parent
    // link in the callback read them.
    auto r = ews_ordnerbaum_durchgehen(
        *this, "Ordnerliste (FindFolder)",
        "<t:FieldURI FieldURI=\"folder:ParentFolderId\"/><t:FieldURI "
        "FieldURI=\"folder:FolderClass\"/>",
        [&](const XmlElement& k) {
            // Calendars, contacts and tasks come as elements with names of their own, such as
            // TasksFolder, and drop out here.
            if (k.name != "Folder") return;
            auto id = ews_kind_id(k, "FolderId");
            if (!id || ews_ordner_versteckt(k)) return;
            // A folder with no class or an empty one counts as a mail folder. Otherwise the class
            // has to begin with IPF.Note, so IPF.Note.Extra stays and IPF.StickyNote is left out.
            if (auto klasse = ews_xml_kindtext(k, "FolderClass");
                klasse && !klasse->empty() &&
                !(klasse->size() >= 8 && klasse->starts_with("IPF.Note")))
                return;
            core::Folder f;
            f.id = *id;
            f.account = postfach_;
            // The root is not part of the list, so its direct children get no parent and stand at
            // the top level.
            if (auto p = ews_kind_id(k, "ParentFolderId"); p && *p != *wurzel_id)
                f.parent = std::move(*p);
            f.name = ews_xml_kindtext(k, "DisplayName").value_or(*id);
            for (const auto& [rid, rolle] : rollenpaare)
                if (rid == *id) {
                    f.role = rolle;
                    break;
                }
            f.total = zaehler(k, "TotalCount");
            f.unread = zaehler(k, "UnreadCount");
            liste.push_back(std::move(f));
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return liste;
}

std::optional<std::uint64_t> EwsAdapter::estimate_folder(std::string_view folder_id,
                                                         core::SyncAnfrage anfrage) {
    // The contract's second window value is the stored state: a folder already synced
    // needs no estimate.
    if (anfrage.stand) return std::nullopt;
    // Asks for a single entry with nothing but its id, because the number wanted is the
    // TotalItemsInView attribute of the answer and not the items.
    std::string body =
        "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
        "</m:ItemShape><m:IndexedPageItemView MaxEntriesReturned=\"1\" Offset=\"0\" "
        "BasePoint=\"Beginning\"/>";
    // With a time window the server counts only items received since then. The schema fixes the
    // order of the elements, so the restriction has to stand after the view and before
    // ParentFolderIds.
    if (anfrage.seit_ms)
        body += fmt::format(
            "<m:Restriction><t:IsGreaterThanOrEqualTo><t:FieldURI "
            "FieldURI=\"item:DateTimeReceived\"/>"
            "<t:FieldURIOrConstant><t:Constant Value=\"{}\"/></t:FieldURIOrConstant>"
            "</t:IsGreaterThanOrEqualTo></m:Restriction>",
            core::ms_zu_iso_utc(*anfrage.seit_ms));
    body += "<m:ParentFolderIds><t:FolderId Id=\"" + core::xml_maskieren(folder_id) +
            "\"/></m:ParentFolderIds></m:FindItem>";
    auto antwort = ews_aufruf(*this, "Schaetzung (FindItem)", body);
    // An estimate may be missing, so a failed call, an error message and an absent total alike end
    // in an empty result and no error is passed on.
    if (!antwort) return std::nullopt;
    const auto* n = nachricht_finden(*antwort, "FindItemResponseMessage");
    if (!n || ist_fehler(*n)) return std::nullopt;
    const auto* w = ews_xml_kind(*n, "RootFolder");
    if (!w) return std::nullopt;
    auto total = ews_xml_attribut(*w, "TotalItemsInView");
    if (!total) return std::nullopt;
    return ews_zahl_lesen(*total);
}

// Reads a single page. The caller supplies the complete body, offset included, and decides about
// further pages from the returned copy of RootFolder.
BackendResult<XmlElement> ews_finditem_seite_lesen(const EwsAdapter& a, std::string_view body,
                                                   std::string_view label) {
    auto antwort = ews_aufruf(a, label, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = nachricht_finden(*antwort, "FindItemResponseMessage");
    if (!n)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", label)));
    if (ist_fehler(*n)) return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
    const auto* w = ews_xml_kind(*n, "RootFolder");
    if (!w)
        return std::unexpected(backendfehler_protokoll(fmt::format("{}: kein RootFolder", label)));
    return *w;
}

// Resolves a fixed name such as "inbox" to the folder's real id. Folder listings carry only real
// ids, so a comparison with them needs this step.
BackendResult<std::string> ews_standardordner_holen(const EwsAdapter& a,
                                                    std::string_view distinguished_id,
                                                    std::string_view label) {
    auto antwort = ews_aufruf(
        a, label,
        fmt::format("<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape></m:FolderShape>"
                    "<m:FolderIds><t:DistinguishedFolderId Id=\"{}\">{}</t:DistinguishedFolderId>"
                    "</m:FolderIds></m:GetFolder>",
                    distinguished_id, ews_postfach_element(a.postfach())));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = nachricht_finden(*antwort, "GetFolderResponseMessage");
    if (!n)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", label)));
    if (ist_fehler(*n)) return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
    const auto* f = ews_xml_element_suchen(*n, "FolderId");
    auto id = f ? ews_xml_attribut(*f, "Id") : std::nullopt;
    if (!id)
        return std::unexpected(backendfehler_protokoll(
            fmt::format("{}: Der Ordner kam ohne Kennung zurueck.", label)));
    return std::string(*id);
}

BackendResult<std::vector<core::PimOrdner>> ews_ordner_suchen(const EwsAdapter& a,
                                                              std::string_view standardordner,
                                                              std::string_view elementname,
                                                              std::string_view klassenpraefix,
                                                              std::string_view label) {
    // Fetched before the walk, because the callback compares each folder with this id to mark the
    // standard one.
    auto standard = ews_standardordner_holen(a, standardordner, label);
    if (!standard) return std::unexpected(std::move(standard.error()));
    std::vector<core::PimOrdner> liste;
    auto r = ews_ordnerbaum_durchgehen(
        a, label, "<t:FieldURI FieldURI=\"folder:FolderClass\"/>", [&](const XmlElement& k) {
            if (k.name != elementname) return;
            auto id = ews_kind_id(k, "FolderId");
            if (!id || ews_ordner_versteckt(k)) return;
            auto klasse = ews_xml_kindtext(k, "FolderClass");
            // A class that is present has to match the prefix. Without one the element name
            // decides: a TasksFolder says what it is and is kept, while a plain Folder could hold
            // anything and is dropped.
            if (klasse && !klasse->empty()) {
                if (!klasse->starts_with(klassenpraefix)) return;
            } else if (elementname == "Folder") {
                return;
            }
            core::PimOrdner o;
            o.id = *id;
            o.account = a.postfach();
            o.name = ews_xml_kindtext(k, "DisplayName").value_or(*id);
            o.standard = *id == *standard;
            liste.push_back(std::move(o));
        });
    if (!r) return std::unexpected(std::move(r.error()));
    // The filter may have removed the standard folder, for example because it is hidden or has
    // another class. It is then added with a fixed name, so a successful result contains it in any
    // case. The choice of name fits callers looking for tasks or notes.
    if (std::none_of(liste.begin(), liste.end(), [](const auto& o) { return o.standard; }))
        liste.push_back(
            {*standard, a.postfach(), elementname == "TasksFolder" ? "Aufgaben" : "Notizen", true});
    return liste;
}

// Fetches the items in batches of 20, so 45 ids make requests of 20, 20 and 5, and an empty list
// sends nothing. Items of earlier batches have already reached nimm if a later one fails. Skipped
// items leave no trace, so nimm should go by an item's id and not by its position.
BackendResult<void> ews_getitem_stapelweise(const EwsAdapter& a, std::span<const std::string> ids,
                                            std::string_view label, std::string_view form,
                                            const std::function<void(const XmlElement&)>& nimm) {
    constexpr std::size_t stapel = 20;
    for (std::size_t anfang = 0; anfang < ids.size(); anfang += stapel) {
        auto antwort = ews_aufruf(
            a, label,
            fmt::format("<m:GetItem><m:ItemShape>{}</m:ItemShape><m:ItemIds>{}</m:ItemIds>"
                        "</m:GetItem>",
                        form,
                        ews_item_ids_schreiben(
                            ids.subspan(anfang, std::min(stapel, ids.size() - anfang)))));
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        const auto nachrichten = ews_xml_elemente_sammeln(*antwort, "GetItemResponseMessage");
        if (nachrichten.empty())
            return std::unexpected(
                backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", label)));
        for (const auto* n : nachrichten) {
            auto nutzen = ews_antwort_tolerant_pruefen(a, *n, label);
            if (!nutzen) return std::unexpected(std::move(nutzen.error()));
            if (!*nutzen) continue;
            if (const auto* items = ews_xml_kind(*n, "Items"))
                for (const auto& k : items->kinder) nimm(k);
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Shared mailboxes of the Autodiscover answer

std::vector<Vertretungspostfach> alternative_postfaecher_lesen(std::string_view antwort) {
    std::vector<Vertretungspostfach> aus;
    auto baum = ews_xml_reader(antwort);
    // An unreadable answer gives an empty list, the same as an answer without shared mailboxes.
    if (!baum) return aus;
    for (const auto* e : ews_xml_elemente_sammeln(*baum, "AlternativeMailbox")) {
        // Other types, such as an archive, are not mailboxes someone has shared and are passed
        // over.
        if (ews_xml_kindtext(*e, "Type") != "Delegate") continue;
        auto adresse = ews_xml_kindtext(*e, "SmtpAddress");
        if (!adresse) continue;
        // Trimmed and put in lower case so that an address has one spelling when compared. One
        // that consists of white space alone is dropped, while a missing display name is accepted
        // as empty.
        std::string klein = core::klein(core::utf8::trimmen(*adresse));
        if (klein.empty()) continue;
        aus.push_back({std::move(klein), ews_xml_kindtext(*e, "DisplayName").value_or("")});
    }
    return aus;
}

}  // namespace kelvo::ews
