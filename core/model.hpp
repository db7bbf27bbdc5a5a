// The shared item model: the records every account kind maps its data onto, the change feed and
// the queued mail changes. All are plain values; their JSON forms (core/json.hpp) are stored data
// (sync-state tokens, outbox payloads, the store's JSON columns) and must stay byte-exact.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace kelvo::core {

// Provider-specific values without a field of their own; std::map keeps byte order of the keys.
using Extensions = std::map<std::string, std::string>;

// ---------------------------------------------------------------------------------------------
// Mail

struct Address {
    // A missing key and null read alike, and both are written as null: {"email":"a@x"} comes back
    // as {"name":null,"email":"a@x"}. A present empty text is a different value.
    std::optional<std::string> name;
    std::string email;

    // Compares member by member, so a new member joins the comparison by itself. An absent
    // optional and one holding an empty text are unequal.
    friend bool operator==(const Address&, const Address&) = default;
    // The order of the fields is both the order of the written keys and the order of the values in
    // the array form, so inserting or swapping one changes stored data. The first argument is the
    // name that reading errors quote, as in `expected struct Address`.
    static constexpr auto json_fields() {
        return json::record("Address", json::field("name", &Address::name),
                            json::field("email", &Address::email));
    }
};

struct Attachment {
    std::string id;
    std::string filename;
    std::string mime_type;
    // Uses the full unsigned 64-bit range: 18446744073709551615 survives a round trip, while a
    // negative number is refused on reading.
    std::uint64_t size = 0;

    friend bool operator==(const Attachment&, const Attachment&) = default;
    static constexpr auto json_fields() {
        // No field is marked as defaulted, so an attachment lacking one of these keys fails to
        // read, and the message holding it fails too. The initial 0 of `size` serves only objects
        // built in code.
        return json::record("Attachment", json::field("id", &Attachment::id),
                            json::field("filename", &Attachment::filename),
                            json::field("mime_type", &Attachment::mime_type),
                            json::field("size", &Attachment::size));
    }
};

// A new value needs its word at the same position in the list below, and the list's size has to
// grow with it.
enum class Antwortstatus : std::uint8_t { keine, geantwortet, allen_geantwortet, weitergeleitet };
// The unnamed parameter only selects the overload for its enum; callers pass a value for its type
// alone. Word i belongs to the enumerator with value i. If the size is raised without adding a
// word, the code still compiles and the last entry is an empty text.
constexpr std::array<std::string_view, 4> json_names(Antwortstatus) {
    return {"keine", "geantwortet", "allen_geantwortet", "weitergeleitet"};
}

// A stored occasion may give the number in place of the word: 1 reads as `aktualisierung`, and 4
// is refused because the valid indices run from 0 to 3. Reordering the values would change the
// meaning of such data.
enum class Einladungsart : std::uint8_t { anfrage, aktualisierung, absage, antwort };
constexpr std::array<std::string_view, 4> json_names(Einladungsart) {
    return {"anfrage", "aktualisierung", "absage", "antwort"};
}

// The numbers count here as well: 4 in a stored invitation reads as `organisator`, while -1 is
// outside the range 0 to 4 that follows from the five words.
enum class Zusage : std::uint8_t { offen, zugesagt, mit_vorbehalt, abgesagt, organisator };
constexpr std::array<std::string_view, 5> json_names(Zusage) {
    return {"offen", "zugesagt", "mit_vorbehalt", "abgesagt", "organisator"};
}

// Its key `art` does not clash with the occasion's tag of the same name, because the invitation is
// an object one level deeper:
// {"art":"termin","start":5,"einladung":{"art":"absage","zusage":"offen"}}.
struct Einladung {
    Einladungsart art = Einladungsart::anfrage;
    Zusage zusage = Zusage::offen;

    friend bool operator==(const Einladung&, const Einladung&) = default;
    static constexpr auto json_fields() {
        // Neither field is defaulted. The initial values above apply to objects made in code,
        // whereas a stored {"art":"anfrage"} fails with a missing `zusage`.
        return json::record("Einladung", json::field("art", &Einladung::art),
                            json::field("zusage", &Einladung::zusage));
    }
};

namespace anlass {

// A meeting message.
struct Termin {
    std::int64_t start = 0;
    std::optional<std::int64_t> ende{};
    std::optional<std::string> ort{};
    std::optional<Einladung> einladung{};

    friend bool operator==(const Termin&, const Termin&) = default;
    static constexpr auto json_fields() {
        // Lists the payload only; the tag comes from the Union specialization for Anlass.
        // `einladung` is defaulted, so the array ["termin",5,null,"R"] is complete without it.
        // `ort` is optional but not defaulted and must keep its place in an array even when it is
        // null.
        return json::variant_record("Anlass::Termin", json::field("start", &Termin::start),
                                    json::field("ende", &Termin::ende),
                                    json::field("ort", &Termin::ort),
                                    json::field("einladung", &Termin::einladung, json::defaulted));
    }
};

// A task assignment.
struct Aufgabe {
    std::optional<std::int64_t> faellig;

    friend bool operator==(const Aufgabe&, const Aufgabe&) = default;
    static constexpr auto json_fields() {
        // An object may leave `faellig` out, which reads as null. The array form may not:
        // ["aufgabe",7] is complete, but ["aufgabe"] fails with length 0, since the tag is not
        // counted.
        return json::variant_record("Anlass::Aufgabe", json::field("faellig", &Aufgabe::faellig));
    }
};

}  // namespace anlass

// The occasion a message carries; JSON: one flat object tagged by "art".
using Anlass = std::variant<anlass::Termin, anlass::Aufgabe>;

// Of the nineteen keys, twelve must be present when a message is read. The two bodies may be
// missing because they are optional, and the last five because they are defaulted. Writing puts
// out all nineteen, so a short stored message grows when it is saved again.
struct Message {
    std::string id;
    std::string account;
    std::string folder;
    std::string thread;
    Address from;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::string subject;
    // Signed, so negative times and the smallest 64-bit value round-trip. Only integer notation is
    // read; 1.0 and 1e3 are refused although they are whole numbers.
    std::int64_t received_at = 0;
    std::optional<std::string> body_text;
    std::optional<std::string> body_html;
    bool is_read = false;
    bool is_flagged = false;
    // A value of its own, not derived from `attachments`. Code that changes the list has to set
    // this mark itself.
    bool has_attachments = false;
    Antwortstatus antwort = Antwortstatus::keine;
    // Null or a missing key means no occasion. One that is present but unreadable fails the whole
    // message: {"art":"termin"} stops it with a missing `start`.
    std::optional<Anlass> anlass;
    std::vector<std::string> kategorien;
    std::vector<Attachment> attachments;
    // A key given twice keeps its later value, and writing sorts: {"z":"1","b":"x","b":"y"}
    // becomes {"b":"y","z":"1"}. Values must be texts; a number is refused.
    Extensions extensions;

    friend bool operator==(const Message&, const Message&) = default;
    static constexpr auto json_fields() {
        // The five defaulted fields form the tail of the list, which lets an array stop early: 14
        // values up to `has_attachments` are enough, 13 are not. A new field without `defaulted`
        // would make stored arrays of 14 unreadable. Defaulted covers a missing key, not null:
        // `kategorien` as null fails, while `anlass` as null reads because its type is optional.
        return json::record(
            "Message", json::field("id", &Message::id), json::field("account", &Message::account),
            json::field("folder", &Message::folder), json::field("thread", &Message::thread),
            json::field("from", &Message::from), json::field("to", &Message::to),
            json::field("cc", &Message::cc), json::field("subject", &Message::subject),
            json::field("received_at", &Message::received_at),
            json::field("body_text", &Message::body_text),
            json::field("body_html", &Message::body_html),
            json::field("is_read", &Message::is_read),
            json::field("is_flagged", &Message::is_flagged),
            json::field("has_attachments", &Message::has_attachments),
            json::field("antwort", &Message::antwort, json::defaulted),
            json::field("anlass", &Message::anlass, json::defaulted),
            json::field("kategorien", &Message::kategorien, json::defaulted),
            json::field("attachments", &Message::attachments, json::defaulted),
            json::field("extensions", &Message::extensions, json::defaulted));
    }
};

// The extension of a `Message` with its Date header's time in Unix milliseconds
// (decimal text); lists order mails of the same arrival second by it.
inline constexpr std::string_view kKopfdatumErweiterung = "mail.date";
// The extension ("1") of a `Message` whose bytes hold no readable message (no header block):
// it carries them as its text body, sender and subject empty.
inline constexpr std::string_view kUnlesbarErweiterung = "mail.unlesbar";
// A card of an address book that cannot be read: the contact carries its file name as the
// name and, under this key, why; it is named to the user, never stored, and hides no other.
inline constexpr std::string_view kKarteUnlesbarErweiterung = "dav.unlesbar";

// ---------------------------------------------------------------------------------------------
// Calendar, contacts, tasks

struct CalendarEvent {
    std::string id{};
    std::string account{};
    std::string collection{};
    std::string title{};
    std::int64_t starts_at = 0;
    // Not checked against the start: an event from 10 to 5 is read and written back unchanged, so
    // code computing a duration must expect a negative one.
    std::int64_t ends_at = 0;
    bool all_day = false;
    std::optional<std::string> location{};
    std::optional<std::string> body{};
    std::optional<Address> organizer{};
    std::vector<Address> attendees{};
    std::optional<std::string> recurrence{};
    Extensions extensions{};

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
    static constexpr auto json_fields() {
        using E = CalendarEvent;
        // A defaulted field in the middle does not let an array end there. With 8 values, up to
        // `location`, `body` takes its default, but `organizer` is not defaulted and reading fails
        // with length 9. An array may stop only after `recurrence`, leaving out `extensions`.
        return json::record(
            "CalendarEvent", json::field("id", &E::id), json::field("account", &E::account),
            json::field("collection", &E::collection), json::field("title", &E::title),
            json::field("starts_at", &E::starts_at), json::field("ends_at", &E::ends_at),
            json::field("all_day", &E::all_day), json::field("location", &E::location),
            json::field("body", &E::body, json::defaulted), json::field("organizer", &E::organizer),
            json::field("attendees", &E::attendees), json::field("recurrence", &E::recurrence),
            json::field("extensions", &E::extensions, json::defaulted));
    }
};

enum class Anschriftsart : std::uint8_t { geschaeftlich, privat, sonstige };
// The words are matched exactly, so "Privat" is refused rather than read as `privat`.
constexpr std::array<std::string_view, 3> json_names(Anschriftsart) {
    return {"geschaeftlich", "privat", "sonstige"};
}

struct Anschrift {
    // This initial value also applies on reading, since the field is defaulted: an address stored
    // as {} is of the kind `geschaeftlich`.
    Anschriftsart art = Anschriftsart::geschaeftlich;
    std::string strasse;
    std::string plz;
    std::string ort;
    std::string region;
    std::string land;

    // True when all five texts are empty or Unicode white space; the kind does not count.
    [[nodiscard]] bool ist_leer() const;

    friend bool operator==(const Anschrift&, const Anschrift&) = default;
    static constexpr auto json_fields() {
        using A = Anschrift;
        // With all six fields defaulted, {} and [] both give a blank address, and ["privat","Weg
        // 1"] fills the first two and leaves the rest empty. A text given as null still fails,
        // because these members are not optional.
        return json::record("Anschrift", json::field("art", &A::art, json::defaulted),
                            json::field("strasse", &A::strasse, json::defaulted),
                            json::field("plz", &A::plz, json::defaulted),
                            json::field("ort", &A::ort, json::defaulted),
                            json::field("region", &A::region, json::defaulted),
                            json::field("land", &A::land, json::defaulted));
    }
};

struct Contact {
    std::string id{};
    std::string account{};
    std::string collection{};
    std::string display_name{};
    std::vector<std::string> emails{};
    std::vector<std::string> phones{};
    std::optional<std::string> organization{};
    // Null or a missing key means no address, whereas {} gives an address that is present but
    // blank. Code that treats both as nothing has to test the optional and then ist_leer().
    std::optional<Anschrift> address{};
    Extensions extensions{};

    friend bool operator==(const Contact&, const Contact&) = default;
    static constexpr auto json_fields() {
        using C = Contact;
        // `organization` is optional but not defaulted, so it needs a place in the array form even
        // when null: 7 values read, 6 fail. `address` and `extensions` may be cut off.
        return json::record(
            "Contact", json::field("id", &C::id), json::field("account", &C::account),
            json::field("collection", &C::collection),
            json::field("display_name", &C::display_name), json::field("emails", &C::emails),
            json::field("phones", &C::phones), json::field("organization", &C::organization),
            json::field("address", &C::address, json::defaulted),
            json::field("extensions", &C::extensions, json::defaulted));
    }
};

struct Task {
    std::string id{};
    std::string account{};
    std::string title{};
    std::optional<std::int64_t> due_at{};
    bool completed = false;
    std::optional<std::string> source_message{};
    // A plain text, so a missing key reads as empty and null is refused. `source_message` differs:
    // it accepts both and keeps them as absent.
    std::string collection{};
    Extensions extensions{};

    friend bool operator==(const Task&, const Task&) = default;
    static constexpr auto json_fields() {
        using T = Task;
        // `collection` stands after `source_message` so that arrays of six values stay readable:
        // the two defaulted fields form the tail. Placed earlier, it would shift the meaning of
        // the values behind it.
        return json::record("Task", json::field("id", &T::id), json::field("account", &T::account),
                            json::field("title", &T::title), json::field("due_at", &T::due_at),
                            json::field("completed", &T::completed),
                            json::field("source_message", &T::source_message),
                            json::field("collection", &T::collection, json::defaulted),
                            json::field("extensions", &T::extensions, json::defaulted));
    }
};

// ---------------------------------------------------------------------------------------------
// Items, the change feed and queued mutations

// One item of any kind; JSON: {"Message":{...}}, {"Event":{...}}, {"Contact":{...}},
// {"Task":{...}}.
using Item = std::variant<Message, CalendarEvent, Contact, Task>;

namespace change {

// The id is held beside the item because the item may be absent. The item carries its own tag,
// which names its kind: {"Upsert":{"id":"t","item":{"Task":{..}}}}.
struct Upsert {
    std::string id;
    std::optional<Item> item;

    friend bool operator==(const Upsert&, const Upsert&) = default;
    static constexpr auto json_fields() {
        // An `item` left out and one given as null read alike; both are written as null.
        return json::variant_record("Change::Upsert", json::field("id", &Upsert::id),
                                    json::field("item", &Upsert::item));
    }
};

// A different type from mutation::Delete, which has the same members; the namespaces and the
// record names keep the two apart. Unknown payload keys, such as an `item`, are skipped on reading
// and not written back.
struct Delete {
    std::string id;

    friend bool operator==(const Delete&, const Delete&) = default;
    static constexpr auto json_fields() {
        return json::variant_record("Change::Delete", json::field("id", &Delete::id));
    }
};

// Only the flags of an item the caller already holds changed: its read
// mark, flag, answered state and categories, and extension values that
// follow them (set key by key over the stored ones). A caller that does not
// hold the item loads it, as for an `Upsert` without item.
struct Flags {
    std::string id;
    bool is_read = false;
    bool is_flagged = false;
    Antwortstatus antwort = Antwortstatus::keine;
    std::vector<std::string> kategorien;
    Extensions extensions;

    friend bool operator==(const Flags&, const Flags&) = default;
    static constexpr auto json_fields() {
        // Nothing is defaulted here, in contrast to Message. A payload with only an id fails on
        // `is_read`, so an incomplete entry cannot pass as one that clears the marks and
        // categories.
        return json::variant_record(
            "Change::Flags", json::field("id", &Flags::id), json::field("is_read", &Flags::is_read),
            json::field("is_flagged", &Flags::is_flagged), json::field("antwort", &Flags::antwort),
            json::field("kategorien", &Flags::kategorien),
            json::field("extensions", &Flags::extensions));
    }
};

}  // namespace change

// One entry of a provider's change feed; JSON: {"Upsert":{"id":..,"item":..}}, {"Delete":{..}}
// or {"Flags":{..}}.
using Change = std::variant<change::Upsert, change::Delete, change::Flags>;

namespace mutation {

struct MarkRead {
    std::string id;
    bool read = false;
    friend bool operator==(const MarkRead&, const MarkRead&) = default;
    static constexpr auto json_fields() {
        // A payload without `read` fails to load instead of counting as false, and the number 1 is
        // refused as a boolean. Objects may give the keys in either order; writing puts `id`
        // first.
        return json::variant_record("Mutation::MarkRead", json::field("id", &MarkRead::id),
                                    json::field("read", &MarkRead::read));
    }
};

struct Flag {
    std::string id;
    bool flagged = false;
    friend bool operator==(const Flag&, const Flag&) = default;
    static constexpr auto json_fields() {
        return json::variant_record("Mutation::Flag", json::field("id", &Flag::id),
                                    json::field("flagged", &Flag::flagged));
    }
};

// The answered state travels as its word, as in
// {"MarkAnswered":{"id":"A","antwort":"weitergeleitet"}}.
struct MarkAnswered {
    std::string id;
    Antwortstatus antwort = Antwortstatus::keine;
    friend bool operator==(const MarkAnswered&, const MarkAnswered&) = default;
    static constexpr auto json_fields() {
        // `antwort` is required here although the member has an initial value. In Message the same
        // key may be missing and then reads as `keine`.
        return json::variant_record("Mutation::MarkAnswered", json::field("id", &MarkAnswered::id),
                                    json::field("antwort", &MarkAnswered::antwort));
    }
};

struct SetCategories {
    std::string id;
    // Order and repeats are kept as given. An empty list is a valid value, unlike a missing key,
    // which fails to read.
    std::vector<std::string> kategorien;
    friend bool operator==(const SetCategories&, const SetCategories&) = default;
    static constexpr auto json_fields() {
        return json::variant_record("Mutation::SetCategories",
                                    json::field("id", &SetCategories::id),
                                    json::field("kategorien", &SetCategories::kategorien));
    }
};

struct Move {
    std::string id;
    std::string to;
    friend bool operator==(const Move&, const Move&) = default;
    static constexpr auto json_fields() {
        // The array form ["A","F"] means id "A", target "F". Both are texts, so swapping the two
        // fields would exchange their meaning in such data without a type error.
        return json::variant_record("Mutation::Move", json::field("id", &Move::id),
                                    json::field("to", &Move::to));
    }
};

struct Delete {
    std::string id;
    friend bool operator==(const Delete&, const Delete&) = default;
    static constexpr auto json_fields() {
        return json::variant_record("Mutation::Delete", json::field("id", &Delete::id));
    }
};

// Has no message id, unlike the mutations above; the client token is the only identifier it
// carries.
struct SaveDraft {
    std::string client_token;
    std::vector<std::uint8_t> raw_mime;
    friend bool operator==(const SaveDraft&, const SaveDraft&) = default;
    static constexpr auto json_fields() {
        // The bytes are written as Base64 text but read from either form: "YWJj" and [97,98,99]
        // give the same three bytes. Numbers outside 0 to 255 are refused.
        return json::variant_record(
            "Mutation::SaveDraft", json::field("client_token", &SaveDraft::client_token),
            json::field("raw_mime", &SaveDraft::raw_mime, json::base64_text));
    }
};

// Has the same members as SaveDraft. Only the variant's alternative, and thus the tag in the
// stored text, tells sending from saving.
struct Send {
    std::string client_token;
    std::vector<std::uint8_t> raw_mime;
    friend bool operator==(const Send&, const Send&) = default;
    static constexpr auto json_fields() {
        return json::variant_record("Mutation::Send",
                                    json::field("client_token", &Send::client_token),
                                    json::field("raw_mime", &Send::raw_mime, json::base64_text));
    }
};

}  // namespace mutation

// A queued mail change, stored as JSON in the outbox: {"Move":{"id":"A","to":"F"}}.
using Mutation = std::variant<mutation::MarkRead, mutation::Flag, mutation::MarkAnswered,
                              mutation::SetCategories, mutation::Move, mutation::Delete,
                              mutation::SaveDraft, mutation::Send>;

// ---------------------------------------------------------------------------------------------
// Folders and notes

enum class FolderRole : std::uint8_t { inbox, drafts, sent, trash, junk, archive, other };
// folder_role_text indexes this list with the enum value and folder_role_from_text turns a
// position back into a role, so a word out of order would corrupt both directions.
constexpr std::array<std::string_view, 7> json_names(FolderRole) {
    return {"inbox", "drafts", "sent", "trash", "junk", "archive", "other"};
}
// The role's lower-case word ("inbox" .. "other").
[[nodiscard]] std::string_view folder_role_text(FolderRole role);
// The role for a stored word; every unknown word is `other`.
[[nodiscard]] FolderRole folder_role_from_text(std::string_view text);

struct Folder {
    std::string id{};
    std::string account{};
    std::optional<std::string> parent{};
    std::string name{};
    // In JSON the key is required, and an unknown word there is an error. Only
    // folder_role_from_text turns unknown words into `other`.
    FolderRole role = FolderRole::other;
    std::uint32_t total = 0;
    std::uint32_t unread = 0;
    Extensions extensions{};  // provider values such as "imap.delimiter"

    friend bool operator==(const Folder&, const Folder&) = default;
    static constexpr auto json_fields() {
        return json::record(
            "Folder", json::field("id", &Folder::id), json::field("account", &Folder::account),
            json::field("parent", &Folder::parent), json::field("name", &Folder::name),
            json::field("role", &Folder::role), json::field("total", &Folder::total),
            json::field("unread", &Folder::unread),
            json::field("extensions", &Folder::extensions, json::defaulted));
    }
};

// An address book, task folder or note folder.
struct PimOrdner {
    std::string id;
    std::string account;
    std::string name;
    bool standard = false;

    friend bool operator==(const PimOrdner&, const PimOrdner&) = default;
    static constexpr auto json_fields() {
        // Nothing is optional or defaulted, so all four keys must be present.
        return json::record("PimOrdner", json::field("id", &PimOrdner::id),
                            json::field("account", &PimOrdner::account),
                            json::field("name", &PimOrdner::name),
                            json::field("standard", &PimOrdner::standard));
    }
};

struct Note {
    std::string id{};
    std::string account{};
    std::string ordner{};  // empty: the standard note folder
    std::string titel{};
    std::string text{};
    std::string html{};  // empty when the note has no formatted content
    std::int64_t erstellt_ms = 0;
    std::int64_t geaendert_ms = 0;

    friend bool operator==(const Note&, const Note&) = default;
    static constexpr auto json_fields() {
        // Every key is required. A note without formatted content must still store `html`, as an
        // empty text and not as null.
        return json::record(
            "Note", json::field("id", &Note::id), json::field("account", &Note::account),
            json::field("ordner", &Note::ordner), json::field("titel", &Note::titel),
            json::field("text", &Note::text), json::field("html", &Note::html),
            json::field("erstellt_ms", &Note::erstellt_ms),
            json::field("geaendert_ms", &Note::geaendert_ms));
    }
};

}  // namespace kelvo::core

// Tags of the unions.
template <>
struct kelvo::core::json::Union<kelvo::core::Anlass> {
    static constexpr std::string_view name = "Anlass";
    // Internal tagging puts the tag among the payload's own keys: {"art":"termin","start":5}. It
    // may stand at any position in an object, but comes first in an array.
    static constexpr Tagging tagging = Tagging::internal;
    // Neither payload may declare a field with this key, since tag and fields share one object.
    static constexpr std::string_view tag_key = "art";
    // Tag i belongs to alternative i of the variant, so both lists must be changed together and in
    // the same order.
    static constexpr std::array<std::string_view, 2> tags{"termin", "aufgabe"};
};

template <>
struct kelvo::core::json::Union<kelvo::core::Item> {
    static constexpr std::string_view name = "Item";
    // External tagging wraps the payload in an object whose single key is the tag. An empty
    // object, a second key beside the tag or the tag as a bare text is refused.
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::string_view tag_key = "";
    // The second tag is "Event", not the type's name CalendarEvent, which is refused on reading.
    static constexpr std::array<std::string_view, 4> tags{"Message", "Event", "Contact", "Task"};
};

template <>
struct kelvo::core::json::Union<kelvo::core::Change> {
    static constexpr std::string_view name = "Change";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::string_view tag_key = "";
    // Follows the order of the variant. The tags are matched with their case, and an unknown one
    // fails the entry instead of being skipped.
    static constexpr std::array<std::string_view, 3> tags{"Upsert", "Delete", "Flags"};
};

template <>
struct kelvo::core::json::Union<kelvo::core::Mutation> {
    static constexpr std::string_view name = "Mutation";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::string_view tag_key = "";
    // Eight tags in the order of the variant's alternatives. They are part of stored outbox data,
    // so renaming one makes the payloads queued under the old word unreadable.
    static constexpr std::array<std::string_view, 8> tags{
        "MarkRead", "Flag", "MarkAnswered", "SetCategories", "Move", "Delete", "SaveDraft", "Send"};
};
