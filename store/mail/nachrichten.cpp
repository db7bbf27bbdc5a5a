/*
 * Writes messages to the store and reads them back as rows, stubs, identities and counts. A write
 * first derives a Zeilenwerte from the message, upserts the row, then upserts the bodies with a
 * second statement, and at the end records categories and correspondents. The bound texts are
 * views, so the message and its Zeilenwerte must stay unchanged until both statements have run.
 * Placeholder order in the SQL builders and value order in zeile_binden and koerper_binden depend
 * on each other, as do the column numbers of the readers and their select lists. Lookups of one
 * message return an empty optional, false or empty lists when there is no such row.
 */
#include "store/mail/nachrichten.hpp"

#include <charconv>
#include <unordered_set>

#include "core/base64url.hpp"
#include "core/html/html_aus_text.hpp"
#include "core/versuch.hpp"
#include "store/json_spalten.hpp"
#include "store/mail/adressen.hpp"

namespace kelvo::store {

namespace {

// SQLite numbers rows from 1 when it picks the rowid itself, so 0 can stand for "no insert
// happened". nachricht_schreiben sets it before the upsert and compares afterwards.
constexpr int kSentinelRowid = 0;

// body_html as an empty BLOB: the HTML form built from body_text
// (core::html_aus_text), left out of the row and built again on a full read.
// Rows written before hold their HTML as TEXT and read as they are.
constexpr char kHtmlAusTextMarke = 0;
// The pointer must not be null although the length is 0: SQLite binds a null blob pointer as NULL,
// and a NULL body would mean "no HTML" instead of "build it from the text".
const Bytes kHtmlAusText{&kHtmlAusTextMarke, 0};

// body_html of column 10 beside the text body read from column 9.
std::expected<std::optional<std::string>, StoreError> html_lesen(
    const Zeile& z, const std::optional<std::string>& body_text) {
    // The marker means something only beside a text body, because the HTML is built from that
    // text.
    if (body_text && z.typ(10) == Spaltentyp::Blob) {
        // A BLOB with content is not the marker and falls through to the plain read.
        if (auto b = z.bytes(10); b && b->empty()) return core::html_aus_text(*body_text);
    }
    return z.text_opt(10);
}

// Reverse of antwort_text. The empty string and unknown words both read as keine, so a new status
// needs its word in both functions or it is lost on reading.
core::Antwortstatus antwort_aus_text(std::string_view t) {
    if (t == "geantwortet") return core::Antwortstatus::geantwortet;
    if (t == "allen") return core::Antwortstatus::allen_geantwortet;
    if (t == "weitergeleitet") return core::Antwortstatus::weitergeleitet;
    return core::Antwortstatus::keine;
}

// Reverse of einladungsart_text. An unknown word reads as anfrage, which is also the word that
// function falls back to.
core::Einladungsart einladungsart_aus_text(std::string_view t) {
    if (t == "aktualisierung") return core::Einladungsart::aktualisierung;
    if (t == "absage") return core::Einladungsart::absage;
    if (t == "antwort") return core::Einladungsart::antwort;
    return core::Einladungsart::anfrage;
}

// Reverse of zusage_text; the stored word for mit_vorbehalt is "vorbehalt". An unknown word reads
// as offen, so it never passes for an answer already given.
core::Zusage zusage_aus_text(std::string_view t) {
    if (t == "zugesagt") return core::Zusage::zugesagt;
    if (t == "vorbehalt") return core::Zusage::mit_vorbehalt;
    if (t == "abgesagt") return core::Zusage::abgesagt;
    if (t == "organisator") return core::Zusage::organisator;
    return core::Zusage::offen;
}

// Runs the statement to its end and takes column 0 of each row, so the id must come first in the
// select or RETURNING list.
std::expected<std::vector<std::string>, StoreError> ids_lesen(Anweisung& a) {
    return a.alle([](const Zeile& z) { return z.text(0); });
}

}  // namespace

// The result views a string literal and therefore outlives any statement it is bound to. No reply
// is stored as an empty string, not as NULL, which is why store_read_message_row can read the
// column as mandatory text.
std::string_view antwort_text(core::Antwortstatus a) {
    switch (a) {
        case core::Antwortstatus::geantwortet:
            return "geantwortet";
        case core::Antwortstatus::allen_geantwortet:
            return "allen";
        case core::Antwortstatus::weitergeleitet:
            return "weitergeleitet";
        case core::Antwortstatus::keine:
            break;
    }
    return "";
}

// Called just for appointments that carry an invitation. Without one the column stays NULL, and
// that NULL is what store_read_anlass and store_set_einladung_zusage test.
std::string_view einladungsart_text(core::Einladungsart a) {
    switch (a) {
        case core::Einladungsart::aktualisierung:
            return "aktualisierung";
        case core::Einladungsart::absage:
            return "absage";
        case core::Einladungsart::antwort:
            return "antwort";
        case core::Einladungsart::anfrage:
            break;
    }
    return "anfrage";
}

std::string_view zusage_text(core::Zusage z) {
    switch (z) {
        case core::Zusage::zugesagt:
            return "zugesagt";
        case core::Zusage::mit_vorbehalt:
            return "vorbehalt";
        case core::Zusage::abgesagt:
            return "abgesagt";
        case core::Zusage::organisator:
            return "organisator";
        case core::Zusage::offen:
            break;
    }
    return "offen";
}

// Short form for lists: the first recipient's name, or the address if the name is missing or
// empty, then the number of the others. Three recipients with "Anna" first give "Anna, +2"; a
// single one gives just "Anna".
std::string empfaenger_text(const std::vector<core::Address>& to) {
    if (to.empty()) return "";
    const auto& erster = to.front();
    std::string text = erster.name && !erster.name->empty() ? *erster.name : erster.email;
    if (to.size() > 1) text += ", +" + std::to_string(to.size() - 1);
    return text;
}

// Builds the event from the columns whose positions `s` names, so select lists with other layouts
// can share it. The invitation is read first but ends up only in an appointment; for a task, or
// without a kind, it is dropped.
std::expected<std::optional<core::Anlass>, StoreError> store_read_anlass(const Zeile& z,
                                                                         AnlassSpalten s) {
    KELVO_VERSUCH(auto einladung_art, z.text_opt(s.einladung_art));
    std::optional<core::Einladung> einladung;
    if (einladung_art) {
        core::Einladung e;
        e.art = einladungsart_aus_text(*einladung_art);
        // A reply of the wrong type reads as open, like an unknown word.
        if (auto zusage = z.text_opt(s.einladung_zusage); zusage && *zusage)
            e.zusage = zusage_aus_text(**zusage);
        einladung = e;
    }
    KELVO_VERSUCH(auto art, z.text_opt(s.art));
    // A NULL kind means the mail has no event, whatever the other columns hold.
    if (!art) return std::optional<core::Anlass>{};
    if (*art == "aufgabe") {
        // A task keeps its due date in the start column, where zeilenwerte put it. NULL is allowed
        // here: a task may have no date.
        KELVO_VERSUCH(auto faellig, z.i64_opt(s.start));
        return std::optional<core::Anlass>{core::anlass::Aufgabe{faellig}};
    }
    if (*art == "termin") {
        KELVO_VERSUCH(auto start, z.i64_opt(s.start));
        // An appointment must have a start, so a row without one reads as no event instead of
        // failing the whole message.
        if (!start) return std::optional<core::Anlass>{};
        KELVO_VERSUCH(auto ende, z.i64_opt(s.ende));
        KELVO_VERSUCH(auto ort, z.text_opt(s.ort));
        return std::optional<core::Anlass>{
            core::anlass::Termin{*start, ende, std::move(ort), einladung}};
    }
    // An unknown kind also reads as no event, without an error.
    return std::optional<core::Anlass>{};
}

namespace {

// The record of a standard account's id, read only for its UID.
struct Mailkennung {
    std::string folder;
    std::uint32_t validity = 0;
    std::uint32_t uid = 0;
    std::string server;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("MailId", j::field("folder", &Mailkennung::folder),
                         j::field("validity", &Mailkennung::validity),
                         j::field("uid", &Mailkennung::uid),
                         j::field("server", &Mailkennung::server));
    }
};

}  // namespace

// Gives the UID held inside a message id, or 0 if there is none: another prefix, text that is not
// base64url, or JSON that does not fit the record. The nine bytes of the prefix fill exactly
// twelve base64 characters, so what follows them cannot change it. The folder must be the first
// field of the JSON for an id to be recognised.
std::int64_t store_mail_uid(std::string_view id) {
    // base64url of `{"folder"`: any other id is passed over without decoding.
    if (!id.starts_with("eyJmb2xkZXIi")) return 0;
    const auto bytes = core::base64url_dekodieren(id);
    if (!bytes) return 0;
    const auto k = core::json::from_json<Mailkennung>(*bytes);
    return k ? k->uid : 0;
}

// Reads the header date from its extension, where it is stored as decimal text. A missing entry,
// an empty text, a number too large for 64 bits or trailing characters all give
// kKopfdatumUnbekannt.
std::int64_t store_kopfdatum(const core::Extensions& extensions) {
    const auto it = extensions.find(std::string(core::kKopfdatumErweiterung));
    if (it == extensions.end()) return kKopfdatumUnbekannt;
    std::int64_t ms = 0;
    const auto* ende = it->second.data() + it->second.size();
    const auto [p, fehler] = std::from_chars(it->second.data(), ende, ms);
    // from_chars stops at the first character that is no digit and still reports success, so "12x"
    // would pass as 12 without the comparison of `p` with the end.
    if (fehler != std::errc() || p != ende || ms == kKopfdatumUnbekannt) return kKopfdatumUnbekannt;
    return ms;
}

// The numbers are positions in NACHRICHT_SPALTEN. A query that uses this reader must select those
// columns in that order, and a column moved there has to move here too. The first column that
// fails to read ends the function with its error.
std::expected<MessageRow, StoreError> store_read_message_row(const Zeile& z) {
    MessageRow r;
    KELVO_VERSUCH(auto id, z.text(0));
    KELVO_VERSUCH(auto folder, z.text(1));
    KELVO_VERSUCH(auto thread, z.text(2));
    KELVO_VERSUCH(auto from_email, z.text(3));
    KELVO_VERSUCH(auto from_name, z.text_opt(4));
    KELVO_VERSUCH(auto subject, z.text(5));
    KELVO_VERSUCH(auto received_at, z.i64(6));
    KELVO_VERSUCH(auto is_read, z.flag(7));
    KELVO_VERSUCH(auto is_flagged, z.flag(8));
    KELVO_VERSUCH(auto body_text, z.text_opt(9));
    // Column 9 has to be read before this, since the HTML may have to be built from it.
    KELVO_VERSUCH(auto body_html, html_lesen(z, body_text));
    KELVO_VERSUCH(auto empfaenger, z.text(11));
    KELVO_VERSUCH(auto has_attachments, z.flag(12));
    KELVO_VERSUCH(auto antwort, z.text(13));
    // The event's columns are not contiguous: 18 and 19 between them hold the categories and the
    // attachments.
    KELVO_VERSUCH(auto anlass, store_read_anlass(z, {14, 15, 16, 17, 20, 21}));
    KELVO_VERSUCH(auto kategorien, z.text(18));
    KELVO_VERSUCH(auto anhaenge, z.text(19));
    r.id = std::move(id);
    r.folder = std::move(folder);
    r.thread = std::move(thread);
    r.from_email = std::move(from_email);
    r.from_name = std::move(from_name);
    r.subject = std::move(subject);
    r.received_at = received_at;
    r.is_read = is_read;
    r.is_flagged = is_flagged;
    r.body_text = std::move(body_text);
    r.body_html = std::move(body_html);
    r.empfaenger = std::move(empfaenger);
    r.has_attachments = has_attachments;
    r.antwort = antwort_aus_text(antwort);
    r.anlass = std::move(anlass);
    // This JSON reader returns no error, unlike json_spalte_lesen_streng, so a damaged list column
    // does not make the message unreadable.
    r.kategorien = json_spalte_lesen<std::vector<std::string>>(kategorien);
    r.anhaenge = json_spalte_lesen<std::vector<core::Attachment>>(anhaenge);
    return r;
}

namespace {

// The values of a message row that are built from the message, kept while
// its statement runs.
struct Zeilenwerte {
    // These strings are owned here because they exist nowhere in the message; binding lends them
    // to the statement.
    std::string extensions, an_liste, cc_liste, kategorien, anhaenge, empfaenger;
    // Views into the message or onto string literals, not into the strings above. That is why a
    // Zeilenwerte can be moved into a vector without leaving them dangling. An empty optional
    // stands for a column without a value.
    std::optional<std::string_view> anlass_art, anlass_ort, einladung_art, einladung_zusage;
    std::optional<std::int64_t> anlass_start, anlass_ende;
    bool html_aus_text = false;
};

Zeilenwerte zeilenwerte(const core::Message& m) {
    Zeilenwerte w;
    w.extensions = json_spalte(m.extensions);
    w.an_liste = json_spalte(m.to);
    w.cc_liste = json_spalte(m.cc);
    w.kategorien = json_spalte(m.kategorien);
    w.anhaenge = json_spalte(m.attachments);
    w.empfaenger = empfaenger_text(m.to);
    // Without an event all six optionals stay empty, which is how the reader recognises "none".
    if (m.anlass) {
        if (const auto* t = std::get_if<core::anlass::Termin>(&*m.anlass)) {
            w.anlass_art = "termin";
            w.anlass_start = t->start;
            w.anlass_ende = t->ende;
            if (t->ort) w.anlass_ort = *t->ort;
            if (t->einladung) {
                w.einladung_art = einladungsart_text(t->einladung->art);
                w.einladung_zusage = zusage_text(t->einladung->zusage);
            }
        } else if (const auto* a = std::get_if<core::anlass::Aufgabe>(&*m.anlass)) {
            w.anlass_art = "aufgabe";
            // The due date shares the start column with appointments; the kind written beside it
            // tells the two apart on reading.
            w.anlass_start = a->faellig;
        }
    }
    // The marker may replace the HTML only if the same HTML can be built again from the text. Any
    // other HTML, or HTML without a text body, is stored as it is.
    w.html_aus_text =
        m.body_text && m.body_html && core::ist_html_aus_text(*m.body_html, *m.body_text);
    return w;
}

// The row's texts are bound without a copy: the message and its values
// outlive the statement's run.
GeliehenerText geliehen(const std::string& t) { return {t}; }
// Optional texts need their own overload, because the string overload cannot take an empty one and
// the template below would pass the std::optional<std::string> on unchanged.
std::optional<GeliehenerText> geliehen(const std::optional<std::string>& t) {
    if (!t) return std::nullopt;
    return GeliehenerText{*t};
}
// Numbers, flags and views pass through by reference. A plain or optional std::string does not
// land here: for an equally good match C++ prefers the overload that is no template.
template <class T>
const T& geliehen(const T& w) {
    return w;
}

// Calls `binde` with the kNachrichtParameter values of the row, in order.
template <class F>
void zeile_binden(const core::Message& m, const Zeilenwerte& w, F&& binde) {
    // One call with all values, so that the argument order alone decides the placeholder. Two
    // positions are fixed by upsert_sql: the id must be value 1 of the row, for the UID function,
    // and the text body value 11, for the preview.
    const auto ohne_kopie = [&](const auto&... werte) { binde(geliehen(werte)...); };
    ohne_kopie(m.id, m.account, m.folder, m.thread, m.from.email, m.from.name, m.subject,
               m.received_at, m.is_read, m.is_flagged, m.body_text, w.extensions, w.empfaenger,
               m.has_attachments, antwort_text(m.antwort), w.anlass_art, w.anlass_start,
               w.anlass_ende, w.anlass_ort, w.an_liste, w.cc_liste, w.kategorien, w.anhaenge,
               w.einladung_art, w.einladung_zusage, store_kopfdatum(m.extensions));
}

// Calls `binde` with the kKoerperParameter values of the row's bodies, in order.
template <class F>
void koerper_binden(const core::Message& m, const Zeilenwerte& w, F&& binde) {
    // Account comes before id here, the other way round than in zeile_binden.
    const auto ohne_kopie = [&](const auto&... werte) { binde(geliehen(werte)...); };
    // Two calls instead of a conditional expression, since the marker is a blob and the real HTML
    // an optional text.
    if (w.html_aus_text)
        ohne_kopie(m.account, m.id, m.body_text, kHtmlAusText);
    else
        ohne_kopie(m.account, m.id, m.body_text, m.body_html);
}

// The records of messages once their rows are written; `neu[i]`: the store
// lacked message i before.
std::expected<void, StoreError> nachrichten_vermerken(Store& store,
                                                      std::span<const core::Message> nachrichten,
                                                      const std::vector<bool>& neu) {
    // The sightings hold views of names inside the messages, so the span must stay as it is until
    // the final call has used them.
    std::vector<Adresssichtung> sichtungen;
    for (std::size_t i = 0; i < nachrichten.size(); ++i) {
        const auto& m = nachrichten[i];
        // Idempotent (the time only moves forward), so a category added later is known too.
        KELVO_SCHRITT(store_record_kategorien_bekannt(store, m.kategorien, m.received_at));
        // Correspondents count once per message, not once per sync of it: sender, To, Cc.
        if (!neu[i]) continue;
        const auto sichtung = [&](const core::Address& a) {
            sichtungen.push_back(
                {m.account, a.email,
                 a.name ? std::optional<std::string_view>(*a.name) : std::nullopt});
        };
        // An address is entered once for each place it stands in: a mail with one sender, two To
        // and one Cc address adds four sightings.
        sichtung(m.from);
        for (const auto* liste : {&m.to, &m.cc})
            for (const auto& adr : *liste) sichtung(adr);
    }
    // Each address in one statement, however often the messages name it.
    return store_record_adressen_bekannt(store, sichtungen);
}

// Row, bodies and records, in the caller's transaction or savepoint.
std::expected<void, StoreError> nachricht_schreiben(Store& store, const core::Message& m) {
    // Declared before the statements and alive until the end, because both of them bind views into
    // it.
    const auto w = zeilenwerte(m);
    auto& db = store.db();
    KELVO_VERSUCH(auto a, db.vorbereiten(kMessageUpsertSql));
    zeile_binden(m, w, [&](const auto&... werte) { a.binden(werte...); });
    // Only the insert path of the upsert sets the last insert rowid.
    db.letzte_rowid_setzen(kSentinelRowid);
    if (auto r = a.ausfuehren(); !r) return r;
    // This must be asked before the bodies are written: their upsert can insert a row of its own
    // and so move the last insert rowid.
    const bool neu = db.letzte_rowid() != kSentinelRowid;
    KELVO_VERSUCH(auto k, db.vorbereiten(kKoerperUpsertSql));
    koerper_binden(m, w, [&](const auto&... werte) { k.binden(werte...); });
    KELVO_SCHRITT(k.ausfuehren());
    // The braces build a vector with the single flag for this one message.
    return nachrichten_vermerken(store, std::span(&m, 1), {neu});
}

// The statement for `n` rows; ?k*26+1 is row k's id. A bare `?` takes the
// next number: SQLite looks up each numbered one in a list of all numbered
// ones while it compiles the statement, which for 2,700 of them took some
// 10 ms of every program's first pass; only the id's second use is numbered.
std::string upsert_sql(std::size_t n) {
    // SQLite gives a bare `?` the highest number used so far plus one, so the repeated id does not
    // disturb the count. Row 0 takes 1 to 26 and repeats ?1; row 1 then starts at 27, and with b =
    // 26 its id is ?27. This holds only as long as KELVO_VORSCHAU uses its argument exactly once.
    std::string sql = KELVO_NACHRICHT_SPALTEN_SQL;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t b = k * kNachrichtParameter;
        sql += k == 0 ? "(" : ",(";
        // The eleventh value is the text body, kept as its preview.
        for (int p = 1; p <= kNachrichtParameter; ++p)
            sql += p == 11 ? KELVO_VORSCHAU("?") "," : "?,";
        sql += "kelvo_mail_uid(?" + std::to_string(b + 1) + "))";
    }
    sql += KELVO_NACHRICHT_AKTUALISIEREN_SQL;
    return sql;
}

// The same for the bodies of `n` rows.
std::string koerper_sql(std::size_t n) {
    // Each row takes four bare placeholders in the order of koerper_binden: account and id, then
    // text and HTML. No value is used twice, so none needs a number.
    std::string sql = KELVO_KOERPER_SPALTEN_SQL;
    for (std::size_t k = 0; k < n; ++k)
        sql += k == 0 ? "(" KELVO_KOERPER_ZEILE("?", "?") ",?,?)"
                      : ",(" KELVO_KOERPER_ZEILE("?", "?") ",?,?)";
    sql += KELVO_KOERPER_AKTUALISIEREN_SQL;
    return sql;
}

}  // namespace

std::expected<void, StoreError> store_upsert_message(Store& store, const core::Message& m) {
    // The row and its counts belong together; inside a caller's transaction
    // this is a savepoint.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    KELVO_SCHRITT(nachricht_schreiben(store, m));
    return t.commit();
}

// Inside a caller's transaction this sets no savepoint. After an error the row may already stand
// without its bodies or counts, so the caller must give up the whole transaction, not just skip
// this message.
std::expected<void, StoreError> store_upsert_message_im_ganzen(Store& store,
                                                               const core::Message& m) {
    if (!store.db().in_transaktion()) return store_upsert_message(store, m);
    return nachricht_schreiben(store, m);
}

// Writes a batch in fixed steps: find out which messages are new, derive all values, upsert rows,
// upsert bodies, record categories and correspondents. As with a single message, an error inside a
// caller's transaction leaves earlier steps in place for the caller to roll back.
std::expected<void, StoreError> store_upsert_messages_im_ganzen(
    Store& store, std::span<const core::Message> nachrichten) {
    // A single message needs no lookup beforehand, because the last insert rowid tells whether it
    // was new. That trick cannot tell the rows of a larger statement apart.
    if (nachrichten.size() == 1) return store_upsert_message_im_ganzen(store, nachrichten[0]);
    if (nachrichten.empty()) return {};
    auto& db = store.db();
    // As for one message: a savepoint only when no transaction is open.
    std::optional<Transaktion> t;
    if (!db.in_transaktion()) {
        KELVO_VERSUCH(auto neu_begonnen, Transaktion::beginnen(db));
        // Moved out of this block so that the transaction lives until the commit at the end.
        t.emplace(std::move(neu_begonnen));
    }
    // New are the rows the store lacks, each id once: a second row of the
    // same id in the batch updates the first.
    std::vector<bool> neu(nachrichten.size());
    {
        // The lookup must come before the upserts; afterwards each id would be found. The block
        // also ends this read statement before the first write.
        KELVO_VERSUCH(auto a,
                      db.vorbereiten("SELECT 1 FROM messages WHERE account = ?1 AND id = ?2"));
        std::unordered_set<std::string_view> gesehen;
        for (std::size_t i = 0; i < nachrichten.size(); ++i) {
            const auto& m = nachrichten[i];
            // Later repeats keep `false`. With ids A, A, B and only B in the store, `neu` becomes
            // true, false, false, so the correspondents of A count once.
            if (!gesehen.insert(m.id).second) continue;
            KELVO_VERSUCH(auto da, a.binden(m.account, m.id).erste([](const Zeile&) {
                return std::expected<bool, StoreError>(true);
            }));
            neu[i] = !da;
        }
    }
    std::vector<Zeilenwerte> werte;
    // Entry i belongs to message i. All entries are built before the first statement because their
    // strings must live while a whole group of rows is bound.
    werte.reserve(nachrichten.size());
    for (const auto& m : nachrichten) werte.push_back(zeilenwerte(m));
    // Runs along with the messages, one step per bound row, across group borders. It relies on the
    // rows being bound once each and in span order.
    std::size_t k = 0;
    KELVO_SCHRITT(gruppenweise_ausfuehren<kNachrichtenJeAnweisung>(
        db, [](std::size_t n) { return upsert_sql(n); }, nachrichten,
        [&](const core::Message& m, const auto& binde) { zeile_binden(m, werte[k++], binde); }));
    // A later row of the same id wrote its bodies last, as it wrote the row.
    k = 0;
    KELVO_SCHRITT(gruppenweise_ausfuehren<kNachrichtenJeAnweisung>(
        db, [](std::size_t n) { return koerper_sql(n); }, nachrichten,
        [&](const core::Message& m, const auto& binde) { koerper_binden(m, werte[k++], binde); }));
    KELVO_SCHRITT(nachrichten_vermerken(store, nachrichten, neu));
    // Commits only a transaction begun here; one opened by the caller stays open.
    if (t) return t->commit();
    return {};
}

std::expected<std::optional<MessageRow>, StoreError> store_get_message(Store& store,
                                                                       std::string_view account,
                                                                       std::string_view id) {
    // Built once, at the first call. NACHRICHT_SPALTEN supplies the column order that
    // store_read_message_row expects.
    static const std::string sql = "SELECT " + std::string(NACHRICHT_SPALTEN) +
                                   " FROM messages WHERE account = ?1 AND id = ?2";
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, id).erste(store_read_message_row);
}

std::expected<bool, StoreError> store_message_unlesbar(Store& store, std::string_view account,
                                                       std::string_view id) {
    // json_extract raises an error on malformed JSON, so the CASE tests the column first and
    // yields NULL for a damaged one. The quotes in the path make the extension's name a single
    // key; without them a dot in it would lead to a nested object.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT CASE WHEN json_valid(extensions) THEN "
                                         "json_extract(extensions, '$.\"' || ?3 || '\"') = '1' END "
                                         "FROM messages WHERE account = ?1 AND id = ?2"));
    KELVO_VERSUCH(auto wert,
                  a.binden(account, id, core::kUnlesbarErweiterung).erste([](const Zeile& z) {
                      return z.i64_opt(0);
                  }));
    // Three cases besides 1 give false: no such message, a NULL from damaged JSON or a missing
    // key, and a value other than '1'.
    return wert && *wert && **wert == 1;
}

std::expected<void, StoreError> store_set_message_read(Store& store, std::string_view account,
                                                       std::string_view id, bool read) {
    // An id the store lacks changes no row and is still a success; the flagged and reply setters
    // below behave the same way.
    KELVO_SCHRITT(store.db().ausfuehren(
        "UPDATE messages SET is_read = ?3 WHERE account = ?1 AND id = ?2", account, id, read));
    return {};
}

std::expected<void, StoreError> store_set_message_flagged(Store& store, std::string_view account,
                                                          std::string_view id, bool flagged) {
    KELVO_SCHRITT(
        store.db().ausfuehren("UPDATE messages SET is_flagged = ?3 WHERE account = ?1 AND id = ?2",
                              account, id, flagged));
    return {};
}

std::expected<void, StoreError> store_set_message_antwort(Store& store, std::string_view account,
                                                          std::string_view id,
                                                          core::Antwortstatus antwort) {
    KELVO_SCHRITT(
        store.db().ausfuehren("UPDATE messages SET antwort = ?3 WHERE account = ?1 AND id = ?2",
                              account, id, antwort_text(antwort)));
    return {};
}

// Applies all flags in one update and returns whether the message was there. The categories are
// replaced, while the extensions are merged: json_patch on {"a":"1","b":"2"} with {"b":"3"} leaves
// {"a":"1","b":"3"}, so keys not named in the change survive.
std::expected<bool, StoreError> store_set_message_flags(Store& store, std::string_view account,
                                                        const core::change::Flags& f) {
    const auto kategorien = json_spalte(f.kategorien);
    const auto extensions = json_spalte(f.extensions);
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    // A damaged extensions column gives way to the new values alone.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "UPDATE messages SET is_read = ?3, is_flagged = ?4, antwort = ?5, "
                              "kategorien = ?6, extensions = json_patch(CASE WHEN "
                              "json_valid(extensions) THEN extensions ELSE '{}' END, ?7) WHERE "
                              "account = ?1 AND id = ?2 RETURNING received_at"));
    // Read to the end: the statement is done before the commit.
    KELVO_VERSUCH(auto eingang, a.binden(account, f.id, f.is_read, f.is_flagged,
                                         antwort_text(f.antwort), kategorien, extensions)
                                    .alle([](const Zeile& z) { return z.i64(0); }));
    // No row came back, so nothing was updated and there is nothing to commit.
    if (eingang.empty()) return false;
    // The time of receipt comes from the update's RETURNING, which spares a second query.
    KELVO_SCHRITT(store_record_kategorien_bekannt(store, f.kategorien, eingang.front()));
    KELVO_SCHRITT(t.commit());
    return true;
}

// Returns those of the given ids that the store holds for this account. One prepared statement is
// bound anew for each id, so the length of the list never meets SQLite's limit on parameters.
std::expected<std::unordered_set<std::string>, StoreError> store_held_message_ids(
    Store& store, std::string_view account, const std::vector<std::string>& ids) {
    std::unordered_set<std::string> aus;
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT 1 FROM messages WHERE account = ?1 AND id = ?2"));
    for (const auto& id : ids) {
        KELVO_VERSUCH(auto da, a.binden(account, id).erste([](const Zeile&) {
            return std::expected<bool, StoreError>(true);
        }));
        if (da) aus.insert(id);
    }
    return aus;
}

std::expected<void, StoreError> store_set_einladung_zusage(Store& store, std::string_view account,
                                                           std::string_view id,
                                                           core::Zusage zusage) {
    // The last condition limits the reply to mails that carry an invitation. For other mails
    // nothing changes and the call still succeeds.
    KELVO_SCHRITT(
        store.db().ausfuehren("UPDATE messages SET einladung_zusage = ?3 WHERE "
                              "account = ?1 AND id = ?2 AND einladung_art IS NOT NULL",
                              account, id, zusage_text(zusage)));
    return {};
}

std::expected<bool, StoreError> store_delete_message(Store& store, std::string_view account,
                                                     std::string_view id) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(
                              "DELETE FROM messages WHERE account = ?1 AND id = ?2", account, id));
    // False means that there was no such message, not that the delete failed.
    return n == 1;
}

// The key itself contains a dot, hence the quotes inside the path. The CASE has no ELSE, so
// damaged JSON turns into NULL, and json_extract of NULL is NULL again instead of an error.
#define KELVO_MESSAGE_ID \
    "json_extract(CASE WHEN json_valid(extensions) THEN extensions END, '$.\"mail.message_id\"')"

std::expected<std::optional<Nachrichtenkennung>, StoreError> store_get_message_identity(
    Store& store, std::string_view account, std::string_view id) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_MESSAGE_ID
                                                 ", from_email, subject, received_at FROM "
                                                 "messages WHERE account = ?1 AND id = ?2"));
    return a.binden(account, id)
        .erste([](const Zeile& z) -> std::expected<Nachrichtenkennung, StoreError> {
            Nachrichtenkennung k;
            // A Message-ID that is not text (a damaged column) is no Message-ID.
            if (z.typ(0) == Spaltentyp::Text) {
                KELVO_VERSUCH(k.message_id, z.text_opt(0));
            }
            // An empty Message-ID must not stay: store_find_same_message would compare by it alone
            // and take any two mails with an empty one for the same mail. Without it the search
            // falls back to sender, subject and time.
            if (k.message_id && k.message_id->empty()) k.message_id.reset();
            KELVO_VERSUCH(k.from_email, z.text(1));
            KELVO_VERSUCH(k.subject, z.text(2));
            KELVO_VERSUCH(k.received_at, z.i64(3));
            return k;
        });
}

std::expected<std::optional<Antwortkennungen>, StoreError> store_get_reply_ids(
    Store& store, std::string_view account, std::string_view id) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT " KELVO_MESSAGE_ID
                              ", json_extract(CASE WHEN json_valid(extensions) THEN extensions "
                              "END, '$.\"mail.references\"') FROM messages WHERE account = ?1 "
                              "AND id = ?2"));
    return a.binden(account, id)
        .erste([](const Zeile& z) -> std::expected<Antwortkennungen, StoreError> {
            Antwortkennungen k;
            // A value that is not text (a damaged column) counts as none.
            for (int i = 0; i < 2; ++i) {
                // json_extract returns JSON numbers and nulls with their own SQLite types, so the
                // type is tested before the text is read.
                if (z.typ(i) != Spaltentyp::Text) continue;
                KELVO_VERSUCH(auto wert, z.text_opt(i));
                if (wert && !wert->empty())
                    (i == 0 ? k.message_id : k.references) = std::move(wert);
            }
            return k;
        });
}

// Looks in one folder for another copy of the mail described by `k`. With a Message-ID that alone
// decides; without one, sender, subject and time of receipt must all agree. `ausser` keeps the
// mail from finding itself, and the order by id makes the choice among several copies repeatable.
std::expected<std::optional<std::string>, StoreError> store_find_same_message(
    Store& store, std::string_view account, std::string_view folder, std::string_view ausser,
    const Nachrichtenkennung& k) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT id FROM messages WHERE account = ?1 AND folder = ?2 AND id "
                              "<> ?3 AND CASE WHEN ?4 IS NOT NULL THEN " KELVO_MESSAGE_ID
                              " = ?4 ELSE from_email = ?5 AND subject = ?6 AND received_at = ?7 "
                              "END ORDER BY id LIMIT 1"));
    // All seven values are bound although a run uses just one branch of the CASE; an empty
    // message_id selects the second.
    return a.binden(account, folder, ausser, k.message_id, k.from_email, k.subject, k.received_at)
        .erste([](const Zeile& z) { return z.text(0); });
}

// Returns whether the message is gone from the account afterwards. It is deleted only while it
// still lies in `folder`, so a mail that has moved elsewhere is kept and gives false.
std::expected<bool, StoreError> store_delete_message_in_folder(Store& store,
                                                               std::string_view account,
                                                               std::string_view id,
                                                               std::string_view folder) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(
                              "DELETE FROM messages WHERE account = ?1 AND id = ?2 AND folder = ?3",
                              account, id, folder));
    if (n == 1) return true;
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT 1 FROM messages WHERE account = ?1 AND id = ?2"));
    KELVO_VERSUCH(auto da, a.binden(account, id).erste([](const Zeile& z) { return z.i64(0); }));
    // Nothing was deleted: either the id does not exist, which counts as done, or it lies in
    // another folder.
    return !da.has_value();
}

std::expected<std::pair<std::vector<core::Address>, std::vector<core::Address>>, StoreError>
store_get_message_recipients(Store& store, std::string_view account, std::string_view id) {
    using Listen = std::pair<std::vector<core::Address>, std::vector<core::Address>>;
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT an_liste, cc_liste FROM messages WHERE account = ?1 AND id = ?2"));
    KELVO_VERSUCH(
        auto zeile,
        a.binden(account, id).erste([](const Zeile& z) -> std::expected<Listen, StoreError> {
            KELVO_VERSUCH(auto an, z.text(0));
            KELVO_VERSUCH(auto cc, z.text(1));
            return Listen{json_spalte_lesen<std::vector<core::Address>>(an),
                          json_spalte_lesen<std::vector<core::Address>>(cc)};
        }));
    // An unknown message gives two empty lists, the same result as a mail without recipients.
    return zeile.value_or(Listen{});
}

std::expected<std::int64_t, StoreError> store_count_messages(Store& store,
                                                             std::string_view account) {
    // Adds up the counts per folder in ordner_bestand instead of counting messages, so the result
    // depends on that table being kept up to date. SUM over no rows is NULL, which COALESCE turns
    // into 0.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT COALESCE(SUM(anzahl), 0) FROM ordner_bestand WHERE account = ?1"));
    KELVO_VERSUCH(auto n, a.binden(account).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::int64_t, StoreError> store_count_all_messages(Store& store) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT COALESCE(SUM(anzahl), 0) FROM ordner_bestand"));
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::vector<MessageRow>, StoreError> store_list_thread_messages(
    Store& store, std::string_view account, std::string_view thread, std::uint32_t limit) {
    // The inner query picks the newest messages, the outer one puts them in reading order. With
    // times 1 to 5 and a limit of 3, the inner one gives 5, 4, 3 and the result is 3, 4, 5.
    // Sorting ascending at once would keep the oldest three instead.
    static const std::string sql =
        "SELECT * FROM (SELECT " + std::string(NACHRICHT_SPALTEN) +
        " FROM messages WHERE account = ?1 AND thread = ?2 ORDER BY received_at DESC LIMIT ?3) "
        "ORDER BY received_at ASC";
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, thread, limit).alle(store_read_message_row);
}

namespace {

// Hands over one key at a time, so the whole list never lies in memory here. The callback runs
// while the read statement is still open, which matters if it wants to write to the same store.
std::expected<void, StoreError> schluessel_durchgehen(Anweisung& a,
                                                      const std::function<void(std::string)>& je) {
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) return {};
        KELVO_VERSUCH(auto key, a.zeile().text(0));
        je(std::move(key));
    }
}

}  // namespace

// A key is account and id joined by a slash, and either part may contain slashes itself. So each
// slash is tried as the border: "a/b/c" is looked up as "a" with "b/c", then as "a/b" with "c". A
// key without a slash exists nowhere.
std::expected<bool, StoreError> store_message_key_exists(Store& store, std::string_view key) {
    for (auto strich = key.find('/'); strich != std::string_view::npos;
         strich = key.find('/', strich + 1)) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(
                                  "SELECT 1 FROM messages WHERE account = ?1 AND id = ?2"));
        KELVO_VERSUCH(bool da, a.binden(key.substr(0, strich), key.substr(strich + 1)).schritt());
        if (da) return true;
    }
    return false;
}

std::expected<void, StoreError> store_each_searchable_message_key(
    Store& store, const std::function<void(std::string)>& je) {
    // The LEFT JOIN keeps messages whose folder has no row. Their role is NULL, and NULL NOT IN
    // (...) is not true in SQL, so without COALESCE they would be left out along with trash and
    // junk.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT m.account || '/' || m.id FROM messages m LEFT JOIN folders f "
                              "ON f.account = m.account AND f.id = m.folder WHERE "
                              "COALESCE(f.role, '') NOT IN (?1, ?2)"));
    return schluessel_durchgehen(a.binden(core::folder_role_text(core::FolderRole::trash),
                                          core::folder_role_text(core::FolderRole::junk)),
                                 je);
}

std::expected<std::vector<std::string>, StoreError> store_delete_messages_before(
    Store& store, std::string_view account, std::int64_t before) {
    // The ids come from the delete itself: a message the other connection
    // writes meanwhile is either deleted and reported, or kept.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db(), Transaktion::Art::Immediate));
    KELVO_VERSUCH(auto a, store.db().vorbereiten("DELETE FROM messages WHERE account = ?1 AND "
                                                 "received_at < ?2 RETURNING id"));
    // ids_lesen runs the DELETE to its end before the commit. The bound is exclusive: a message
    // received exactly at `before` stays.
    KELVO_VERSUCH(auto ids, ids_lesen(a.binden(account, before)));
    KELVO_SCHRITT(t.commit());
    return ids;
}

std::expected<std::vector<std::string>, StoreError> store_list_message_stubs(
    Store& store, std::string_view account, std::string_view folder, std::uint32_t limit) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(detail::platzhalter_sql));
    return ids_lesen(a.binden(account, folder, limit));
}

// Replaces the attachment list only if it still is the one the caller knew, and returns true just
// when it was written. False covers the rest: nothing to write, no such message, an equal list,
// other ids, or a writer in between.
std::expected<bool, StoreError> store_replace_message_anhaenge(
    Store& store, std::string_view account, std::string_view id,
    const std::vector<std::string>& expected_ids, const std::vector<core::Attachment>& neu) {
    // An empty list is never written, which also fits the update below, as it sets has_attachments
    // to 1.
    if (neu.empty()) return false;
    std::string alt_text;
    {
        // Ended before the write: a write from a read still open fails at once where another
        // connection holds the lock, instead of waiting for it.
        KELVO_VERSUCH(auto a, store.db().vorbereiten(
                                  "SELECT anhaenge FROM messages WHERE account=?1 AND id=?2"));
        KELVO_VERSUCH(auto gelesen,
                      a.binden(account, id).erste([](const Zeile& z) { return z.text(0); }));
        if (!gelesen) return false;
        alt_text = std::move(*gelesen);
    }
    // The strict reader is used because its result decides about overwriting: an error here ends
    // the call before the column is touched.
    KELVO_VERSUCH(auto alt, json_spalte_lesen_streng<std::vector<core::Attachment>>(alt_text));
    if (anhaenge_gleich(alt, neu)) return false;
    // The ids must agree in number and order: stored a, b against expected b, a is a mismatch.
    if (alt.size() != expected_ids.size()) return false;
    for (std::size_t i = 0; i < alt.size(); ++i)
        if (alt[i].id != expected_ids[i]) return false;
    // Compare-and-set on the text read: a writer in between wins.
    KELVO_VERSUCH(auto n,
                  store.db().ausfuehren("UPDATE messages SET anhaenge=?3, has_attachments=1 "
                                        "WHERE account=?1 AND id=?2 AND anhaenge=?4",
                                        account, id, json_spalte(neu), alt_text));
    // 0 means that the column no longer held `alt_text` or that the message was deleted meanwhile.
    // The raw text is compared, so even the same list written differently counts as changed.
    return n > 0;
}

}  // namespace kelvo::store
