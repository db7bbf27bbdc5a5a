/*
 * Runs an HTTPS server on its own thread; a test fills its state through the setters and reads it
 * back through the getters, while the server's handlers read and change the same state. One mutex,
 * `m_`, guards that state: public methods and handlers take it, the private helpers expect it to
 * be held already. The mailbox, the folder tree and the rules are kept as the XML text EWS would
 * answer, so a change is a search and replace in a string and an answer is put together from those
 * strings. A SOAP request passes `antworten` in a fixed order: log, back-off, mode, credential,
 * canned answer, then the operation itself. The constructor fills the store and binds the port
 * before the thread starts, and the destructor stops the server and joins the thread before the
 * members go.
 */
#pragma once

// For tests only: a fake Exchange server on 127.0.0.1 over TLS with a
// certificate for DNS:localhost and IP:127.0.0.1 (trusted through
// SSL_CERT_FILE while the fake lives). It answers from the XML fixtures
// beside this file, keeps a small mailbox (sent items with their markers,
// a sync state) so sync, the send probe and sending run end to end, logs
// every request, and can misbehave on purpose (`Modus`).

// cpp-httplib's OpenSSL mode comes with its pkg-config flags, which every
// target including this links.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "ews_fake.hpp braucht cpp-httplib mit CPPHTTPLIB_OPENSSL_SUPPORT (pkg-config cpp-httplib)"
#endif
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/zeit/zeit.hpp"
#include "ews/testdata/ews_xml.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::ews::test {

// One entry of the request log. `antwort` is filled where the answer goes through the `xml` helper
// of `antworten`; it stays empty for Autodiscover, the 401, 302 and bare 503 answers, the event
// stream and an UpdateItem whose answer is lost.
struct EwsAnfrage {
    std::string operation{};  // "GetFolder", "CreateItem", …
    std::string authorization{};
    std::string remote_user{};  // X-Remote-User from a proxy in front
    std::string body{};
    std::string antwort{};  // the body of the answer
};

// Handlers capture `this` and run on the server's threads, so the object has to stay at its
// address for as long as the server runs. The setters work while it runs and count from the next
// request that takes the lock.
class EwsFake {
  public:
    // A mode is looked at after the back-off check and before the credential check. Apart from
    // `normal` and `beschaeftigt`, each mode ends the request there, so the mailbox stays
    // unchanged. The Autodiscover path does not look at the mode.
    enum class Modus {
        normal,
        anmeldung_401,
        leer_503,
        lang_503,
        fehler_500,
        umleitung_302,
        beschaeftigt,      // the probe of a send answers ErrorServerBusy in a response message
        beschaeftigt_500,  // every request answers ErrorServerBusy as Exchange 2013+ does: a fault
    };
    // As Exchange keeps the back-off it names: a request that comes before its end is
    // refused with ErrorServerBusy again and counted (`zu_frueh`), whatever the mode.

    explicit EwsFake(bool ohne_umgebung = false)
        : zertifikat_(ordner_.pfad(), "DNS:localhost,IP:127.0.0.1"),
          server_(zertifikat_.zertifikat.c_str(), zertifikat_.schluessel.c_str()) {
        // With `ohne_umgebung` the process environment stays as it is, and a client has to be
        // given the file from `zertifikat()` in some other way or refuse the connection.
        if (!ohne_umgebung) umgebung_.setzen("SSL_CERT_FILE", zertifikat_.zertifikat.string());
        server_.Post("/EWS/Exchange.asmx",
                     [this](const httplib::Request& q, httplib::Response& a) { antworten(q, a); });
        // This handler takes the lock itself and does not go through `antworten`, so back-off,
        // mode and credential have no effect on Autodiscover. The request is logged under the
        // made-up operation name "Autodiscover".
        server_.Post("/autodiscover/autodiscover.xml",
                     [this](const httplib::Request& q, httplib::Response& a) {
                         std::lock_guard l(m_);
                         log_.push_back({"Autodiscover", q.get_header_value("Authorization"),
                                         q.get_header_value("X-Remote-User"), q.body});
                         a.status = autodiscover_.empty() ? 404 : 200;
                         a.set_content(autodiscover_, "text/xml; charset=utf-8");
                     });
        const auto baum = fixture("findfolder.xml");
        // The back reference \1 ends a match at the closing tag of the same folder type. A dot
        // does not match a line break in this regex grammar, so each folder element of the fixture
        // has to stand on one line to be found.
        static const std::regex ordner_re(
            "<t:(Folder|CalendarFolder|ContactsFolder|TasksFolder)>.*?</t:\\1>");
        for (auto i = std::sregex_iterator(baum.begin(), baum.end(), ordner_re);
             i != std::sregex_iterator(); ++i)
            baum_.push_back(i->str());
        // One rule a line; blank lines and lines that begin with a comment are skipped. Each line
        // is stored whole and listed again as it stands.
        std::istringstream regelzeilen(fixture("regeln.xml"));
        for (std::string z; std::getline(regelzeilen, z);)
            if (!z.empty() && !z.starts_with("<!--")) regeln_.push_back(z);
        // Binding before the thread starts means `port_` is written before any handler can read
        // it, and the caller knows the port as soon as the constructor returns. For the same
        // reason the store above is filled without the lock.
        port_ = server_.bind_to_any_port("127.0.0.1");
        faden_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the accept loop at most 500 times 2 ms, about one second, so that a test's
        // first request and the `stop()` of the destructor meet a running server.
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // `stop()` lets `listen_after_bind` return, which is what ends the thread; joining first would
    // wait for ever. The join has to come before the members are destroyed, since the handlers use
    // them and destroying a joinable std::thread ends the process.
    ~EwsFake() {
        server_.stop();
        faden_.join();
    }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string endpunkt(const std::string& host = "localhost") const {
        return "https://" + host + ":" + std::to_string(port_) + "/EWS/Exchange.asmx";
    }
    [[nodiscard]] const std::filesystem::path& zertifikat() const { return zertifikat_.zertifikat; }
    [[nodiscard]] const std::filesystem::path& schluessel() const { return zertifikat_.schluessel; }

    // A back-off already named goes on after a change of mode, even back to `normal`: requests
    // before its end are still refused and counted.
    void modus(Modus m) {
        std::lock_guard l(m_);
        modus_ = m;
    }
    // The BackOffMilliseconds the ErrorServerBusy fault names (120,000 unless set).
    void rueckhaltung(std::chrono::milliseconds dauer) {
        // Applies to the next busy fault; a back-off that already runs keeps its end. With 0 ms
        // the fault names 0 and the following request is not counted as early.
        std::lock_guard l(m_);
        rueckhaltung_ = dauer;
    }
    // Requests that came inside a back-off the fake had named.
    [[nodiscard]] int zu_frueh() const {
        std::lock_guard l(m_);
        return zu_frueh_;
    }
    // Only this Basic credential is accepted (empty: any, also none).
    void zugang(std::string basic) {
        // The value is what follows "Basic " in the Authorization header, so it has to be passed
        // already encoded as Base64, not as user and password.
        std::lock_guard l(m_);
        zugang_ = std::move(basic);
    }
    // A message carrying this marker lies in Sent Items.
    void gesendet_ablegen(std::string marke) {
        // The list keeps duplicates: the same marker stored twice makes the probe in Sent Items
        // find two messages.
        std::lock_guard l(m_);
        gesendet_.push_back(std::move(marke));
    }
    // The fixture SyncFolderItems answers from.
    void abgleich(std::string fixture) {
        // Takes the name of a fixture, not its content; the file is read when a SyncFolderItems
        // request comes in.
        std::lock_guard l(m_);
        abgleich_ = std::move(fixture);
    }
    // The Autodiscover answer (empty: 404).
    void autodiscover(std::string antwort) {
        std::lock_guard l(m_);
        autodiscover_ = std::move(antwort);
    }
    // The envelopes a GetStreamingEvents answer delivers, as chunks.
    void strom(std::vector<std::string> stuecke) {
        // A stream copies the list when its request arrives, so a later call changes later streams
        // and not one that is already open.
        std::lock_guard l(m_);
        strom_ = std::move(stuecke);
    }
    // An item of the mailbox, written as EWS answers it ("<t:Message><t:ItemId Id=…"); its
    // folder is the one its ParentFolderId names.
    void item(const std::string& xml) {
        std::lock_guard l(m_);
        item_ablegen(xml);
    }
    // Every item of a fixture, one element a line ("<!--" lines are comments; a line
    // "[ordner]<t:…" puts an item without ParentFolderId into that folder).
    void items(const std::string& name) {
        // For the line "[kalender]<t:CalendarItem>…" the bracket is found at position 9, so the
        // XML starts at 10 and the folder is the 8 characters from position 1, "kalender". The
        // folder is kept beside the XML and not written into it, so GetItem answers such an item
        // without a ParentFolderId.
        std::lock_guard l(m_);
        std::istringstream zeilen(fixture(name));
        for (std::string z; std::getline(zeilen, z);)
            if (z.starts_with("[")) {
                const auto ende = z.find(']');
                item_ablegen(z.substr(ende + 1), z.substr(1, ende - 1));
            } else if (!z.empty() && !z.starts_with("<!--")) {
                item_ablegen(z);
            }
    }
    // Gives the XML with all changes made by requests so far. An item that was moved is found
    // under its new id; the old id gives nullopt, as does a deleted one.
    [[nodiscard]] std::optional<std::string> item_xml(const std::string& id) const {
        std::lock_guard l(m_);
        for (const auto& e : items_)
            if (e.id == id) return e.xml;
        return std::nullopt;
    }
    // The order is that of the store, and an item stored again under the same id moves to the end.
    [[nodiscard]] std::vector<std::string> item_ids(const std::string& ordner) const {
        std::lock_guard l(m_);
        std::vector<std::string> aus;
        for (const auto& e : items_)
            if (e.ordner == ordner) aus.push_back(e.id);
        return aus;
    }
    // The content (Base64) GetAttachment gives for an attachment id.
    void anhang(std::string id, std::string base64, std::string typ = "image/png") {
        std::lock_guard l(m_);
        anhaenge_[std::move(id)] = {std::move(base64), std::move(typ)};
    }
    // The default calendar of a mailbox as the planning view asks for it (GetFolder with the
    // mailbox): its folder id and whether the signed-in user may create items in it.
    void kalenderordner(std::string postfach, std::string ordner_id, bool erstellen = true) {
        std::lock_guard l(m_);
        kalenderordner_[std::move(postfach)] = {std::move(ordner_id), erstellen};
    }
    // The calendar's permission set (inside PermissionSet), replacing the fixture's.
    void rechte(std::string set) {
        // The revision in the folder's ChangeKey stays as it was; an UpdateFolder request that
        // writes permissions is what raises it.
        std::lock_guard l(m_);
        rechte_ = std::move(set);
    }
    // Misbehaviour of the planning moves.
    enum class Planungsfehler {
        // Stays in force until it is set back to `keiner`, and applies on top of the mode: a
        // request the mode refuses does not get as far as these.
        keiner,
        zeit_bleibt,       // UpdateItem answers success but keeps the old time
        bleibt_in_quelle,  // MoveItem answers success and copies instead of moving
        antwort_verloren,  // UpdateItem is applied, its answer never arrives whole
    };
    void planungsfehler(Planungsfehler f) {
        std::lock_guard l(m_);
        planungsfehler_ = f;
    }
    // A folder deleted on the server: a move into it is answered ErrorFolderNotFound.
    void ordner_entfernt(std::string id) {
        // The folder stays in the tree, so FindFolder and GetFolder still show it, as a client
        // with an old view would see it; the refusal comes from MoveItem.
        std::lock_guard l(m_);
        entfernte_ordner_.insert(std::move(id));
    }
    // Answers one operation with a fixed body instead (inside the SOAP body).
    void antwort(std::string operation, std::string inhalt) {
        // The canned body is looked up after the mode and the credential but before the operation
        // runs, so the store is not changed by that request. The key is the operation name as the
        // dispatch compares it, which for the automatic replies is "GetUserOofSettingsRequest" and
        // "SetUserOofSettingsRequest". A second call for the same operation replaces the first.
        std::lock_guard l(m_);
        feste_[std::move(operation)] = std::move(inhalt);
    }
    // The folder tree as FindFolder answers it, one element a folder.
    [[nodiscard]] std::vector<std::string> ordner() const {
        std::lock_guard l(m_);
        return baum_;
    }
    [[nodiscard]] std::vector<EwsAnfrage> protokoll() const {
        std::lock_guard l(m_);
        return log_;
    }
    // Takes no lock of its own because `protokoll()` does: std::mutex is not recursive, and
    // locking it twice on one thread would hang or worse. The loop runs over the copy, outside the
    // lock.
    [[nodiscard]] std::vector<std::string> operationen() const {
        std::vector<std::string> aus;
        for (const auto& e : protokoll()) aus.push_back(e.operation);
        return aus;
    }
    [[nodiscard]] std::vector<std::string> gesendet() const {
        std::lock_guard l(m_);
        return gesendet_;
    }
    // Clears the log alone; the mailbox, the sent markers and the count of early requests stay.
    void leeren() {
        std::lock_guard l(m_);
        log_.clear();
    }
    // Turns true when a write to some event stream has failed, and stays true for the life of the
    // fake, so it tells nothing about which of several streams ended.
    [[nodiscard]] bool strom_geschlossen() const {
        std::lock_guard l(m_);
        return strom_geschlossen_;
    }

  private:
    // `id` and `ordner` repeat what the XML says, so that lookups need no parsing. Code that
    // changes one of them in the XML has to change the field too, as `verschieben` does.
    struct Eintrag {
        std::string id;
        std::string ordner;
        std::string xml;
    };

    // The lock has to be held. A folder passed in wins over the ParentFolderId in the XML. An
    // entry with the same id is removed first, so ids stay unique and storing an item twice
    // replaces it. The vector may move its elements here, which makes pointers from `finden`
    // invalid.
    void item_ablegen(const std::string& xml, std::string ordner = {}) {
        Eintrag e{zwischen(xml, "<t:ItemId Id=\"", "\""),
                  ordner.empty() ? zwischen(xml, "<t:ParentFolderId Id=\"", "\"") : ordner, xml};
        std::erase_if(items_, [&](const Eintrag& x) { return x.id == e.id; });
        items_.push_back(std::move(e));
    }
    // Each requested id gets its own response message, in the order asked. With two ids of which
    // one is unknown, the answer holds one success and one ErrorItemNotFound, and the HTTP status
    // is still 200.
    std::string getitem(const std::string& body) const {
        std::string m;
        for (const auto& id : alle(body, "<t:ItemId Id=\"([^\"]*)\"")) {
            auto it = std::find_if(items_.begin(), items_.end(),
                                   [&](const Eintrag& e) { return e.id == id; });
            m += it == items_.end()
                     ? fehlermeldung("GetItemResponseMessage", "ErrorItemNotFound")
                     : meldung("GetItemResponseMessage", "<m:Items>" + it->xml + "</m:Items>");
        }
        return antwortrahmen("GetItem", m);
    }
    std::string getattachment(const std::string& body) const {
        std::string m;
        // In the stored pair, first is the Base64 content and second the content type. The file
        // name in the answer is "bild" for each attachment.
        for (const auto& id : alle(body, "<t:AttachmentId Id=\"([^\"]*)\"")) {
            auto it = anhaenge_.find(id);
            m += it == anhaenge_.end()
                     ? fehlermeldung("GetAttachmentResponseMessage", "ErrorAttachmentNotFound")
                     : meldung("GetAttachmentResponseMessage",
                               "<m:Attachments><t:FileAttachment><t:AttachmentId Id=\"" + id +
                                   "\"/><t:Name>bild</t:Name><t:ContentType>" + it->second.second +
                                   "</t:ContentType><t:Content>" + it->second.first +
                                   "</t:Content></t:FileAttachment></m:Attachments>");
        }
        return antwortrahmen("GetAttachment", m);
    }
    // A listing of one folder: ids only (with the start of calendar items), paged by
    // IndexedPageItemView; a CalendarView gives every calendar item at once.
    std::string finditem(const std::string& body) const {
        const auto ordner = ordner_von(body);
        const bool kalender = body.find("<m:CalendarView") != std::string::npos;
        std::vector<const Eintrag*> treffer;
        // A time that is missing or can't be read counts as 0, the start of the millisecond count,
        // instead of failing the request.
        const auto zeit = [](const std::string& t) { return core::iso_zeit_zu_ms(t).value_or(0); };
        const auto von = zeit(erstes(body, "StartDate=\"([^\"]*)\""));
        const auto bis = zeit(erstes(body, "EndDate=\"([^\"]*)\""));
        // A restriction by the planning-move marker: only the items that carry its value.
        const auto marke = erstes(body, "<m:Restriction>.*?<t:Constant Value=\"([^\"]*)\"");
        for (const auto& e : items_) {
            if (e.ordner != ordner) continue;
            if (body.find("<m:Restriction>") != std::string::npos &&
                (e.xml.find("PropertyName=\"RaveloPlanningMove\"") == std::string::npos ||
                 e.xml.find("<t:Value>" + marke + "</t:Value>") == std::string::npos))
                continue;
            if (kalender) {
                // A calendar view expands series: the masters themselves are not listed.
                if (e.xml.find("<t:CalendarItemType>RecurringMaster<") != std::string::npos)
                    continue;
                const auto start = zeit(zwischen(e.xml, "<t:Start>", "<"));
                const auto ende_text = zwischen(e.xml, "<t:End>", "<");
                const auto ende = ende_text.empty() ? start : zeit(ende_text);
                // The window is half open. For a view from 10:00 to 12:00, an item from 9:00 to
                // 10:00 and one from 12:00 to 13:00 are left out, while one from 11:30 to 12:30 is
                // listed. An item without length would fail `ende > von` at exactly 10:00, so the
                // second condition lets it in.
                if (!(start < bis && (ende > von || (ende == start && start >= von)))) continue;
            }
            // Pointers into `items_` are enough here: the lock is held and this method does not
            // change the vector.
            treffer.push_back(&e);
        }
        // Without MaxEntriesReturned everything from the offset on is listed. With five hits,
        // Offset 2 and a maximum of 2, entries 2 and 3 are given, the next offset is 4 and
        // IncludesLastItemInRange is false; asking again from 4 gives the last one and true. An
        // offset behind the end gives an empty list and true, so a paging client stops.
        std::size_t offset = 0, hoechstens = treffer.size();
        if (!kalender) {
            if (auto o = erstes(body, "Offset=\"([0-9]+)\""); !o.empty()) offset = std::stoul(o);
        } else {
            // A calendar view lists by start, the first entries only when there are more.
            std::stable_sort(treffer.begin(), treffer.end(),
                             [&](const Eintrag* x, const Eintrag* y) {
                                 return zeit(zwischen(x->xml, "<t:Start>", "<")) <
                                        zeit(zwischen(y->xml, "<t:Start>", "<"));
                             });
        }
        if (auto n = erstes(body, "MaxEntriesReturned=\"([0-9]+)\""); !n.empty())
            hoechstens = std::stoul(n);
        std::string liste;
        std::size_t i = offset;
        for (; i < treffer.size() && i < offset + hoechstens; ++i) {
            const auto& e = *treffer[i];
            const auto art = art_von(e.xml);
            liste += "<t:" + art + "><t:ItemId Id=\"" + e.id + "\" ChangeKey=\"" +
                     zwischen(e.xml, "ChangeKey=\"", "\"") + "\"/>";
            if (kalender) liste += "<t:Start>" + zwischen(e.xml, "<t:Start>", "<") + "</t:Start>";
            liste += "</t:" + art + ">";
        }
        const bool letzte = i >= treffer.size();
        return antwortrahmen(
            "FindItem", meldung("FindItemResponseMessage",
                                "<m:RootFolder IndexedPagingOffset=\"" + std::to_string(i) +
                                    "\" TotalItemsInView=\"" + std::to_string(treffer.size()) +
                                    "\" IncludesLastItemInRange=\"" + (letzte ? "true" : "false") +
                                    "\"><t:Items>" + liste + "</t:Items></m:RootFolder>"));
    }
    // CreateItem of a calendar item, contact, task or note: stored with a new id in the folder
    // the request names. Answers to invitations create nothing to keep.
    std::string anlegen(const std::string& body) {
        // [\s\S] also matches line breaks, which a dot would not, so the item's body may span
        // lines. Group 1 is the element's type, which \1 demands again at the end, and group 3 is
        // everything inside it.
        static const std::regex re(
            "<m:Items><t:([A-Za-z]+)( [^>]*)?>([\\s\\S]*)</t:\\1></m:Items>");
        std::smatch m;
        std::string meldungen;
        if (std::regex_search(body, m, re)) {
            const auto art = m[1].str();
            // The ending covers both AcceptItem and TentativelyAcceptItem. The lookup comes before
            // the counter is raised, so an answer to an invitation uses up no id.
            if (art.ends_with("AcceptItem") || art == "DeclineItem")
                return antwortrahmen("CreateItem",
                                     meldung("CreateItemResponseMessage", "<m:Items/>"));
            // One counter serves items, folders, rules and new ChangeKeys, so the numbers are not
            // consecutive within one kind: a first item "neu-1" that is then updated gets the key
            // "CK2".
            const auto id = "neu-" + std::to_string(++zaehler_);
            // A request that names no folder puts the item into the default folder of its type, as
            // a mailbox does; whatever is not a calendar item, contact or task goes to the notes.
            auto ordner = ordner_von(body);
            if (ordner.empty())
                ordner = art == "CalendarItem" ? "kalender"
                         : art == "Contact"    ? "kontakte"
                         : art == "Task"       ? "aufgaben"
                                               : "notizen";
            item_ablegen("<t:" + art + "><t:ItemId Id=\"" + id + "\" ChangeKey=\"AQ==\"/>" +
                             "<t:ParentFolderId Id=\"" + ordner + "\"/>" + m[3].str() +
                             "</t:" + art + ">",
                         ordner);
            meldungen = meldung("CreateItemResponseMessage",
                                "<m:Items><t:" + art + "><t:ItemId Id=\"" + id +
                                    "\" ChangeKey=\"AQ==\"/></t:" + art + "></m:Items>");
        }
        return antwortrahmen("CreateItem", meldungen);
    }
    // The pointer leads into `items_` and is good until an entry is added or removed. An unknown
    // id gives nullptr, which the callers turn into ErrorItemNotFound.
    Eintrag* finden(const std::string& id) {
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const Eintrag& e) { return e.id == id; });
        return it == items_.end() ? nullptr : &*it;
    }
    std::string aendern(const std::string& body) {
        const auto id = erstes(body, "<t:ItemChange><t:ItemId Id=\"([^\"]*)\"");
        auto* e = finden(id);
        if (!e)
            return antwortrahmen("UpdateItem",
                                 fehlermeldung("UpdateItemResponseMessage", "ErrorItemNotFound"));
        // Group 1 is the property without its prefix, group 2 the whole property element inside
        // the item wrapper. From "calendar:Start" with
        // <t:CalendarItem><t:Start>T</t:Start></t:CalendarItem> come "Start" and
        // "<t:Start>T</t:Start>". The wrapper is recognised by its closing tag standing directly
        // before that of SetItemField.
        static const std::regex setzen(
            "<t:SetItemField><t:FieldURI FieldURI=\"[a-z]+:([A-Za-z]+)\"/><t:[A-Za-z]+>(.*?)"
            "</t:[A-Za-z]+></t:SetItemField>");
        for (auto i = std::sregex_iterator(body.begin(), body.end(), setzen);
             i != std::sregex_iterator(); ++i)
            if (planungsfehler_ != Planungsfehler::zeit_bleibt ||
                ((*i)[1].str() != "Start" && (*i)[1].str() != "End"))
                feld_setzen(e->xml, (*i)[1].str(), (*i)[2].str());
        // The planning-move marker, an extended property: replaced as a whole.
        static const std::regex marke(
            "<t:ExtendedProperty><t:ExtendedFieldURI "
            "[^>]*PropertyName=\"RaveloPlanningMove\"[^>]*/>"
            "<t:Value>[^<]*</t:Value></t:ExtendedProperty>");
        std::smatch neue_marke;
        // The old marker is taken out before the new one goes in, so an item carries one at most
        // after this. The last closing tag in the text is the item's own, which makes the marker
        // its last child. A request without a marker leaves the stored one alone.
        if (std::regex_search(body, neue_marke, marke)) {
            e->xml = std::regex_replace(e->xml, marke, "");
            e->xml.insert(e->xml.rfind("</t:"), neue_marke[0].str());
        }
        // An empty text stands for the removed property in `feld_setzen`.
        for (const auto& feld :
             alle(body, "<t:DeleteItemField><t:FieldURI FieldURI=\"[a-z]+:([A-Za-z]+)\"/>"))
            feld_setzen(e->xml, feld, "");
        const auto neu = "CK" + std::to_string(++zaehler_);
        // Just the first ChangeKey is replaced, the one of the item's own ItemId at its head; keys
        // further down belong to other elements and have to stay.
        e->xml = std::regex_replace(e->xml, std::regex("ChangeKey=\"[^\"]*\""),
                                    "ChangeKey=\"" + neu + "\"",
                                    std::regex_constants::format_first_only);
        return antwortrahmen(
            "UpdateItem", meldung("UpdateItemResponseMessage", "<m:Items><t:Item><t:ItemId Id=\"" +
                                                                   id + "\" ChangeKey=\"" + neu +
                                                                   "\"/></t:Item></m:Items>"));
    }
    // The item leaves the store whatever kind of deletion the request asks for; it is not put into
    // the deleted items. Ids are handled one by one, so an unknown id does not keep the others
    // from being deleted, and an id named twice gets a success and then ErrorItemNotFound.
    std::string loeschen(const std::string& body) {
        std::string m;
        for (const auto& id : alle(body, "<t:ItemId Id=\"([^\"]*)\"")) {
            if (!finden(id)) {
                m += fehlermeldung("DeleteItemResponseMessage", "ErrorItemNotFound");
                continue;
            }
            std::erase_if(items_, [&](const Eintrag& x) { return x.id == id; });
            m += meldung("DeleteItemResponseMessage", "");
        }
        return antwortrahmen("DeleteItem", m);
    }
    // MoveItem: the item gets a new id in its new folder, as Exchange gives moved items.
    std::string verschieben(const std::string& body) {
        const auto ziel = ordner_von(body);
        std::string m;
        // The pattern starts at the ItemIds element, so it picks the first id of that list and
        // can't take an ItemId from elsewhere in the request.
        for (const auto& id : alle(body, "<m:ItemIds>.*?<t:ItemId Id=\"([^\"]*)\"")) {
            auto* e = finden(id);
            if (!e) {
                m += fehlermeldung("MoveItemResponseMessage", "ErrorItemNotFound");
                continue;
            }
            if (entfernte_ordner_.contains(ziel)) {
                m += fehlermeldung("MoveItemResponseMessage", "ErrorFolderNotFound");
                continue;
            }
            // Item "a1" moved to "kalender" becomes "a1-in-kalender", and from there to
            // "papierkorb" it becomes "a1-in-kalender-in-papierkorb". The id tells a test the path
            // the item took, and a request with the old id gets ErrorItemNotFound.
            const auto neu = id + "-in-" + ziel;
            // The copy goes to the end and is then changed like a moved item, while the original
            // keeps its id and folder. `e` has to be set anew because push_back may move the
            // vector's elements.
            if (planungsfehler_ == Planungsfehler::bleibt_in_quelle) {
                items_.push_back(*e);
                e = &items_.back();
            }
            ersetzen(e->xml, "Id=\"" + id + "\"", "Id=\"" + neu + "\"");
            e->xml = std::regex_replace(e->xml, std::regex("<t:ParentFolderId Id=\"[^\"]*\""),
                                        "<t:ParentFolderId Id=\"" + ziel + "\"");
            e->id = neu;
            e->ordner = ziel;
            const auto art = art_von(e->xml);
            m += meldung("MoveItemResponseMessage", "<m:Items><t:" + art + "><t:ItemId Id=\"" +
                                                        neu + "\" ChangeKey=\"AQ==\"/></t:" + art +
                                                        "></m:Items>");
        }
        return antwortrahmen("MoveItem", m);
    }

    // Looks for "<t:FolderId" with its bracket, which does not match a ParentFolderId, so a folder
    // is found by its own id and not by that of its parent. The pointer is good until a folder is
    // added or removed.
    std::string* ordner_finden(const std::string& id) {
        for (auto& o : baum_)
            if (erstes(o, "<t:FolderId Id=\"([^\"]*)\"") == id) return &o;
        return nullptr;
    }
    // Gives the whole tree as a single last page, whatever the request asks; folders moved to the
    // deleted items are part of it, with "papierkorb" as their parent.
    std::string findfolder() const {
        std::string liste;
        for (const auto& o : baum_) liste += o;
        return antwortrahmen(
            "FindFolder",
            meldung("FindFolderResponseMessage",
                    "<m:RootFolder IndexedPagingOffset=\"" + std::to_string(baum_.size()) +
                        "\" TotalItemsInView=\"" + std::to_string(baum_.size()) +
                        "\" IncludesLastItemInRange=\"true\"><t:Folders>" + liste +
                        "</t:Folders></m:RootFolder>"));
    }
    // The folder actions on the tree: create, rename, move, delete (to the deleted items),
    // empty (items and subfolders gone for good).
    std::string ordneraktion(const std::string& op, const std::string& body) {
        const auto name = op + "ResponseMessage";
        const auto antwort_mit = [&](const std::string& id) {
            return antwortrahmen(op, meldung(name, "<m:Folders><t:Folder><t:FolderId Id=\"" + id +
                                                       "\" ChangeKey=\"AQ==\"/></t:Folder>"
                                                       "</m:Folders>"));
        };
        if (op == "CreateFolder") {
            const auto eltern = ordner_von(body);
            // The element's type follows from the class: "IPF.Task" gives a TasksFolder,
            // "IPF.Contact" a ContactsFolder, any other or no class a plain Folder.
            const auto klasse = erstes(body, "<t:FolderClass>([^<]*)<");
            const auto art = klasse == "IPF.Task"      ? "TasksFolder"
                             : klasse == "IPF.Contact" ? "ContactsFolder"
                                                       : "Folder";
            const auto id = "ordner-" + std::to_string(++zaehler_);
            baum_.push_back(std::string("<t:") + art + "><t:FolderId Id=\"" + id +
                            "\" ChangeKey=\"AQ==\"/><t:ParentFolderId Id=\"" + eltern +
                            "\"/><t:FolderClass>" + klasse + "</t:FolderClass><t:DisplayName>" +
                            erstes(body, "<t:DisplayName>([^<]*)<") +
                            "</t:DisplayName><t:TotalCount>0</t:TotalCount><t:ChildFolderCount>"
                            "0</t:ChildFolderCount></t:" +
                            art + ">");
            return antwort_mit(id);
        }
        // What follows the id tells which one is meant: the updates in an UpdateFolder, the end of
        // FolderIds in the other actions. So a MoveFolder is not confused by the id of its target,
        // which stands in another element.
        const auto id = erstes(body,
                               "<t:FolderId Id=\"([^\"]*)\"(?: ChangeKey=\"[^\"]*\")?/>"
                               "(?:<t:Updates>|</m:FolderIds>)");
        auto* o = ordner_finden(id);
        if (!o) return antwortrahmen(op, fehlermeldung(name, "ErrorFolderNotFound"));
        const auto eltern_setzen = [&](const std::string& neu) {
            *o = std::regex_replace(*o, std::regex("<t:ParentFolderId Id=\"[^\"]*\""),
                                    "<t:ParentFolderId Id=\"" + neu + "\"");
        };
        if (op == "UpdateFolder") {
            *o = std::regex_replace(
                *o, std::regex("<t:DisplayName>[^<]*</t:DisplayName>"),
                "<t:DisplayName>" + erstes(body, "<t:DisplayName>([^<]*)<") + "</t:DisplayName>");
        } else if (op == "MoveFolder") {
            eltern_setzen(ordner_von(body));
        } else if (op == "DeleteFolder") {
            // The folder just gets a new parent; its items and subfolders stay in the store and
            // can still be found by their ids.
            eltern_setzen("papierkorb");
            return antwortrahmen(op, meldung(name, ""));
        } else if (op == "EmptyFolder") {
            // Everything below the folder goes, however deep.
            std::vector<std::string> weg{id};
            // Repeats until a round adds nothing, because a subfolder may stand before its parent
            // in the tree. With the order C (in B), B (in A) and A to be emptied, the first round
            // adds B, the second C, the third nothing. The check for ids already in the list keeps
            // the loop finite.
            for (bool mehr = true; mehr;) {
                mehr = false;
                for (const auto& x : baum_) {
                    const auto xid = erstes(x, "<t:FolderId Id=\"([^\"]*)\"");
                    const auto p = erstes(x, "<t:ParentFolderId Id=\"([^\"]*)\"");
                    if (std::find(weg.begin(), weg.end(), p) != weg.end() &&
                        std::find(weg.begin(), weg.end(), xid) == weg.end()) {
                        weg.push_back(xid);
                        mehr = true;
                    }
                }
            }
            std::erase_if(items_, [&](const Eintrag& e) {
                return std::find(weg.begin(), weg.end(), e.ordner) != weg.end();
            });
            std::erase_if(baum_, [&](const std::string& x) {
                const auto xid = erstes(x, "<t:FolderId Id=\"([^\"]*)\"");
                // The emptied folder itself is in the list too, so that its items go above; here
                // it is spared and stays in the tree.
                return xid != id && std::find(weg.begin(), weg.end(), xid) != weg.end();
            });
            return antwortrahmen(op, meldung(name, ""));
        }
        return antwort_mit(id);
    }
    // Inbox rules: listed from the store, created with a new id, deleted by id.
    std::string regeln(const std::string& op, const std::string& body) {
        if (op == "GetInboxRules") {
            std::string liste;
            for (const auto& r : regeln_) liste += r;
            auto t = fixture("getinboxrules.xml");
            ersetzen(t, "{REGELN}", liste);
            return t;
        }
        static const std::regex neu("<t:CreateRuleOperation><t:Rule>(.*)</t:Rule>");
        std::smatch m;
        // A request that contains a CreateRuleOperation is taken as a creation; otherwise it is a
        // deletion. The new id is put in front of the content the client sent, which is stored as
        // it is.
        if (std::regex_search(body, m, neu)) {
            regeln_.push_back("<t:Rule><t:RuleId>neu-regel-" + std::to_string(++zaehler_) +
                              "</t:RuleId>" + m[1].str() + "</t:Rule>");
        } else {
            const auto id = erstes(body, "<t:DeleteRuleOperation><t:RuleId>([^<]*)<");
            const auto vorher = regeln_.size();
            std::erase_if(regeln_, [&](const std::string& r) {
                return r.find("<t:RuleId>" + id + "</t:RuleId>") != std::string::npos;
            });
            // An unchanged count means that no rule had this id, and this is the error case of the
            // answer.
            if (regeln_.size() == vorher)
                return "<UpdateInboxRulesResponse ResponseClass=\"Error\" "
                       "xmlns=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
                       "<MessageText>Die Regel fehlt.</MessageText><ResponseCode>"
                       "ErrorRuleNotFound</ResponseCode></UpdateInboxRulesResponse>";
        }
        return "<UpdateInboxRulesResponse ResponseClass=\"Success\" "
               "xmlns=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
               "<ResponseCode>NoError</ResponseCode></UpdateInboxRulesResponse>";
    }
    // The automatic replies: what SetUserOofSettings wrote, GetUserOofSettings reads.
    std::string abwesenheit(const std::string& op, const std::string& body) {
        if (op == "GetUserOofSettings") {
            auto t = fixture("getuseroofsettings.xml");
            ersetzen(t, "{EINSTELLUNGEN}", abwesenheit_);
            return t;
        }
        // The settings are kept as raw text and put back unparsed, so a client reads exactly the
        // elements it wrote.
        abwesenheit_ = erstes(body, "<t:UserOofSettings>(.*)</t:UserOofSettings>");
        return "<SetUserOofSettingsResponse "
               "xmlns=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
               "<ResponseMessage ResponseClass=\"Success\"><ResponseCode>NoError</ResponseCode>"
               "</ResponseMessage></SetUserOofSettingsResponse>";
    }

    // A request naming the root is the lookup of the well-known folders and is answered from its
    // own fixture. The inbox has a fixture as well; other folders come from the tree and so show
    // renames and moves.
    std::string getfolder(const std::string& body) const {
        if (body.find("\"msgfolderroot\"") != std::string::npos)
            return fixture("getfolder_rollen.xml");
        const auto id = ordner_von(body);
        if (id != "eingang") {
            for (const auto& o : baum_)
                if (erstes(o, "<t:FolderId Id=\"([^\"]*)\"") == id)
                    return antwortrahmen("GetFolder", meldung("GetFolderResponseMessage",
                                                              "<m:Folders>" + o + "</m:Folders>"));
            return antwortrahmen("GetFolder",
                                 fehlermeldung("GetFolderResponseMessage", "ErrorFolderNotFound"));
        }
        return fixture("getfolder_eingang.xml");
    }

    void antworten(const httplib::Request& q, httplib::Response& a) {
        // The lock is held for the whole request, which makes requests run one after another and
        // lets `log_.back()` below mean this request. It is a unique_lock because the event stream
        // gives it up early.
        std::unique_lock l(m_);
        EwsAnfrage e{operation_von(q.body), q.get_header_value("Authorization"),
                     q.get_header_value("X-Remote-User"), q.body};
        // Logged before any check, so refused requests, early ones included, show up in the log as
        // well.
        log_.push_back(e);
        const auto xml = [&](int status, const std::string& text) {
            log_.back().antwort = text;
            a.status = status;
            a.set_content(text, "text/xml; charset=utf-8");
        };
        const auto jetzt = std::chrono::steady_clock::now();
        const auto beschaeftigt = [&] {
            auto t = fixture("soap_beschaeftigt.xml");
            ersetzen(t, "120000", std::to_string(rueckhaltung_.count()));
            // The end of the back-off can only move later: if a test has shortened the duration
            // meanwhile, the longer end already named still holds.
            frei_ab_ = std::max(frei_ab_, jetzt + rueckhaltung_);
            return xml(500, t);
        };
        // An early request names the back-off anew. With 200 ms, a fault at 0 frees the server at
        // 200; a request at 150 is counted and moves the end to 350.
        if (jetzt < frei_ab_) {
            ++zu_frueh_;
            return beschaeftigt();
        }
        switch (modus_) {
            case Modus::anmeldung_401:
                a.status = 401;
                a.set_header("WWW-Authenticate", "Basic realm=\"ews\"");
                return;
            case Modus::leer_503:
                a.status = 503;
                return;
            case Modus::lang_503: {
                // A proxy's page: 1,000 characters, each two bytes in UTF-8.
                std::string seite;
                for (int i = 0; i < 1000; ++i) seite += "ä";
                a.status = 503;
                a.set_content(seite, "text/html; charset=utf-8");
                return;
            }
            case Modus::fehler_500:
                return xml(500, fixture("soap_fehler.xml"));
            case Modus::beschaeftigt_500:
                return beschaeftigt();
            case Modus::umleitung_302:
                a.status = 302;
                // Leads to the same server, but by its address where the default endpoint says
                // localhost, so to a client it is a redirect to another host. The certificate
                // covers both names.
                a.set_header("Location",
                             "https://127.0.0.1:" + std::to_string(port_) + "/EWS/Exchange.asmx");
                return;
            case Modus::beschaeftigt:
            case Modus::normal:
                break;
        }
        // A request with X-Remote-User counts as signed in by the proxy in front and needs no
        // Basic credential.
        if (!zugang_.empty() && e.authorization != "Basic " + zugang_ && e.remote_user.empty()) {
            a.status = 401;
            a.set_header("WWW-Authenticate", "Basic realm=\"ews\"");
            return;
        }
        if (auto f = feste_.find(e.operation); f != feste_.end())
            return xml(200, umschlag(f->second));
        // The two permission cases have to come before the general GetFolder and UpdateFolder
        // below, which would answer from the folder tree. The revision in the ChangeKey starts at
        // 1 and goes up with each write, from "AgAAAA1" to "AgAAAA2".
        if (e.operation == "GetFolder" &&
            q.body.find("\"folder:PermissionSet\"") != std::string::npos) {
            auto t = fixture("getfolder_kalender_rechte.xml");
            ersetzen(t, "{SCHLUESSEL}", "AgAAAA" + std::to_string(rechte_stand_));
            ersetzen(t, "{RECHTE}", rechte_);
            return xml(200, umschlag(t));
        }
        if (e.operation == "UpdateFolder" &&
            q.body.find("\"folder:PermissionSet\"") != std::string::npos) {
            // The set the request writes replaces the whole set; unresolved entries stay.
            const auto neu = erstes(q.body, "(<t:CalendarPermissions>.*</t:CalendarPermissions>)");
            // Read from the old set before it is overwritten in the next line.
            const auto unbekannt = erstes(rechte_, "(<t:UnknownEntries>.*</t:UnknownEntries>)");
            rechte_ = neu + unbekannt;
            ++rechte_stand_;
            return xml(200, umschlag(antwortrahmen(
                                "UpdateFolder",
                                meldung("UpdateFolderResponseMessage",
                                        "<m:Folders><t:CalendarFolder><t:FolderId Id=\"kalender\" "
                                        "ChangeKey=\"AgAAAA" +
                                            std::to_string(rechte_stand_) +
                                            "\"/></t:CalendarFolder></m:Folders>"))));
        }
        // A mailbox that was not set up through `kalenderordner` falls through to the general
        // GetFolder.
        if (e.operation == "GetFolder" &&
            q.body.find("<t:Mailbox><t:EmailAddress>") != std::string::npos)
            if (auto k = kalenderordner_.find(zwischen(q.body, "<t:Mailbox><t:EmailAddress>", "<"));
                k != kalenderordner_.end())
                return xml(
                    200, umschlag(antwortrahmen(
                             "GetFolder", meldung("GetFolderResponseMessage",
                                                  "<m:Folders><t:CalendarFolder><t:FolderId Id=\"" +
                                                      k->second.first +
                                                      "\" ChangeKey=\"AQ==\"/><t:EffectiveRights>"
                                                      "<t:CreateContents>" +
                                                      (k->second.second ? "true" : "false") +
                                                      "</t:CreateContents><t:Modify>true</t:Modify>"
                                                      "</t:EffectiveRights></t:CalendarFolder>"
                                                      "</m:Folders>"))));
        if (e.operation == "GetFolder") return xml(200, umschlag(getfolder(q.body)));
        if (e.operation == "GetItem") return xml(200, umschlag(getitem(q.body)));
        if (e.operation == "GetAttachment") return xml(200, umschlag(getattachment(q.body)));
        if (e.operation == "FindFolder") return xml(200, umschlag(findfolder()));
        if (e.operation == "GetInboxRules" || e.operation == "UpdateInboxRules")
            return xml(200, umschlag(regeln(e.operation, q.body)));
        if (e.operation == "GetUserOofSettingsRequest")
            return xml(200, umschlag(abwesenheit("GetUserOofSettings", q.body)));
        if (e.operation == "SetUserOofSettingsRequest")
            return xml(200, umschlag(abwesenheit("SetUserOofSettings", q.body)));
        for (const char* op :
             {"CreateFolder", "UpdateFolder", "MoveFolder", "DeleteFolder", "EmptyFolder"})
            if (e.operation == op) return xml(200, umschlag(ordneraktion(op, q.body)));
        if (e.operation == "SyncFolderItems") return xml(200, umschlag(fixture(abgleich_)));
        // A listing of any folder but Sent Items comes from the store. The one on Sent Items is
        // the probe of a send, which is answered from the markers below.
        if (e.operation == "FindItem" && q.body.find("Id=\"sentitems\"") == std::string::npos)
            return xml(200, umschlag(finditem(q.body)));
        if (e.operation == "FindItem") {
            if (modus_ == Modus::beschaeftigt)
                return xml(200, umschlag(fixture("finditem_beschaeftigt.xml")));
            // Counts the stored markers the query asks for. The messages in the answer are made up
            // from that count, with ids "gesendet-0", "gesendet-1" and so on; no hit gives an
            // empty list, which means not sent.
            std::size_t treffer = 0;
            for (const auto& marke : gesendet_)
                if (q.body.find("<t:Constant Value=\"" + marke + "\"/>") != std::string::npos)
                    ++treffer;
            auto t = fixture("finditem.xml");
            std::string items;
            for (std::size_t i = 0; i < treffer; ++i)
                items += "<t:Message><t:ItemId Id=\"gesendet-" + std::to_string(i) +
                         "\" ChangeKey=\"CQ==\"/><t:Subject>Hallo</t:Subject></t:Message>";
            ersetzen(t, "{ANZAHL}", std::to_string(treffer));
            ersetzen(t, "{ITEMS}", items);
            return xml(200, umschlag(t));
        }
        // Has to stand before the CreateItem for mail below, which would take the new item for a
        // message and record its first value as a sent marker.
        if (e.operation == "CreateItem" && ist_pim_anlage(q.body))
            return xml(200, umschlag(anlegen(q.body)));
        if (e.operation == "UpdateItem") {
            // The change is made before the failure is decided, so the store holds the new state
            // while the client sees a 503 with no body and has to read the item to learn what
            // happened.
            auto antwort = umschlag(aendern(q.body));
            if (planungsfehler_ == Planungsfehler::antwort_verloren) {
                a.status = 503;
                return;
            }
            return xml(200, antwort);
        }
        if (e.operation == "DeleteItem") return xml(200, umschlag(loeschen(q.body)));
        if (e.operation == "MoveItem") return xml(200, umschlag(verschieben(q.body)));
        if (e.operation == "CreateItem") {
            static const std::regex re("<t:Value>([^<]*)</t:Value>");
            std::smatch m;
            // The first value in the request is taken as the marker, for a saved draft as well as
            // for a sent message. A request without one is answered with success but leaves
            // nothing for the probe to find.
            if (std::regex_search(q.body, m, re)) gesendet_.push_back(m[1].str());
            // A saved draft is named in the answer; a sent message is not.
            const bool entwurf =
                q.body.find("MessageDisposition=\"SaveOnly\"") != std::string::npos;
            return xml(200,
                       umschlag(fixture(entwurf ? "createitem_entwurf.xml" : "createitem.xml")));
        }
        if (e.operation == "Subscribe") return xml(200, umschlag(fixture("subscribe.xml")));
        if (e.operation == "GetStreamingEvents") {
            // httplib calls the provider after this method has returned and without the lock, so
            // it works on its own copy of the chunks and keeps its position in `i`.
            auto stuecke = strom_;
            l.unlock();
            a.status = 200;
            a.set_chunked_content_provider(
                "text/xml; charset=utf-8",
                [this, stuecke, i = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    // Each call sends one chunk after a pause of 20 ms, so three chunks leave
                    // after about 20, 40 and 60 ms. After that a blank follows every 50 ms or so,
                    // and the first one that can't be written ends the stream.
                    if (i < stuecke.size()) {
                        const auto& s = stuecke[i++];
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        return sink.write(s.data(), s.size());
                    }
                    // Then the stream stays open, as Exchange keeps it for minutes, with a
                    // blank now and then that shows when the client has gone.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (sink.is_writable() && sink.write(" ", 1)) return true;
                    // Takes the lock afresh, since the one of the request was given up long
                    // before.
                    std::lock_guard g(m_);
                    strom_geschlossen_ = true;
                    return false;
                });
            return;
        }
        // An operation not handled above is answered with a SOAP fault, so a test notices a
        // request the fake does not know.
        xml(500, fixture("soap_fehler.xml"));
    }

    // The order of these members matters: the certificate is written into the folder, and the
    // server loads it from there. They are built in this order and destroyed in reverse, so the
    // server goes before the files it was started with.
    platform::test::Testordner ordner_;
    platform::test::Umgebung umgebung_;
    platform::test::TlsZertifikat zertifikat_;
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread faden_;
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_;
    Modus modus_ = Modus::normal;
    std::chrono::milliseconds rueckhaltung_{120'000};
    // Starts at the clock's epoch, which lies in the past, so the first request is not taken as
    // early.
    std::chrono::steady_clock::time_point frei_ab_{};
    int zu_frueh_ = 0;
    std::string zugang_;
    std::vector<std::string> gesendet_;
    std::vector<std::string> strom_;
    std::string autodiscover_;
    std::string abgleich_ = "syncfolderitems.xml";
    std::vector<EwsAnfrage> log_;
    bool strom_geschlossen_ = false;
    std::vector<Eintrag> items_;
    std::map<std::string, std::pair<std::string, std::string>> anhaenge_;
    std::map<std::string, std::string> feste_;
    int zaehler_ = 0;
    std::vector<std::string> baum_;
    std::vector<std::string> regeln_;
    // The line break at the end of the fixture is cut off, so that the set can be put into an
    // answer and joined with other text without one.
    std::string rechte_ = [] {
        auto t = fixture("kalender_rechte.xml");
        if (!t.empty() && t.back() == '\n') t.pop_back();
        return t;
    }();
    int rechte_stand_ = 1;
    // Mailbox address to the folder id and whether items may be created there.
    std::map<std::string, std::pair<std::string, bool>> kalenderordner_;
    std::set<std::string> entfernte_ordner_;
    Planungsfehler planungsfehler_ = Planungsfehler::keiner;
    std::string abwesenheit_ =
        "<OofState>Disabled</OofState><ExternalAudience>Known</ExternalAudience><InternalReply>"
        "<Message></Message></InternalReply><ExternalReply><Message></Message></ExternalReply>";
};

}  // namespace kelvo::ews::test
