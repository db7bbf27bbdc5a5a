// The folder operations: listing with roles and counts, creating, moving,
// renaming, deleting into the trash, emptying, and the role folders.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

namespace {

// Picks the untagged answers of one type, in the order they came. The pointers lead into `a`,
// which must outlive them unchanged.
template <class T>
std::vector<const T*> alle(const imap::Ausfuehrung& a) {
    std::vector<const T*> aus;
    for (const auto& u : a.ungetaggt) {
        if (const T* t = std::get_if<T>(&u)) aus.push_back(t);
    }
    return aus;
}

// With an empty separator parent and name would run together, so the callers refuse that case
// first.
std::string verbinden(std::string_view eltern, std::string_view trenner, std::string_view name) {
    return std::string(eltern) + std::string(trenner) + std::string(name);
}

// Compares the raw id byte for byte. The result points into `liste` and is null when nothing
// matches.
const core::Folder* finden(const std::vector<core::Folder>& liste, std::string_view id) {
    const auto it =
        std::find_if(liste.begin(), liste.end(), [&](const core::Folder& f) { return f.id == id; });
    return it == liste.end() ? nullptr : &*it;
}

// For a log line: control characters written out, so a name cannot forge lines.
std::string sichtbar(std::string_view name) {
    std::string aus = "\"";
    // Bytes from 0x80 up pass unchanged, so UTF-8 stays readable. The casts matter where char is
    // signed: such a byte would be negative there and count as a control character. An escape byte
    // comes out as \x1b.
    for (const char c : name) {
        if (c == '\r') {
            aus += "\\r";
        } else if (c == '\n') {
            aus += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            aus += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
            aus.push_back(c);
        }
    }
    aus.push_back('"');
    return aus;
}

// Empty both when the server named no separator and when the entry is missing; callers take either
// as having no hierarchy.
std::string trenner_von(const core::Folder& f) {
    const auto it = f.extensions.find("imap.delimiter");
    return it == f.extensions.end() ? std::string() : it->second;
}

}  // namespace

core::BackendResult<Sitzung> sitzung_fuer(const ImapAdapter& a, const Auftragsfrist& f) {
    // The earlier of the two deadlines holds, and its own duration goes with it so that the two
    // fit together. With 5 seconds left to the caller and an IMAP limit of 30, the 5 seconds
    // apply.
    const auto eigene = Auftragsfrist::ab_jetzt(a.grenzen().imap);
    const bool aussen = f.ende < eigene.ende;
    auto s = imap_sitzung_oeffnen(a.einstellungen().imap, a.geheimnisse().imap,
                                  aussen ? f.ende : eigene.ende, aussen ? f.ms : eigene.ms,
                                  a.grenzen().imap_gruss);
    // Connect, TLS and sign-in come before any command of the caller.
    if (!s) return std::unexpected(std::move(s.error()).vor_dem_senden());
    return s;
}

bool ordnername_sendbar(std::string_view name) {
    // The length 3 is needed: the literal begins with a NUL, so without it the set would be empty
    // and every name would pass. An IMAP quoted string can hold none of the three characters.
    return name.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

// Runs one LIST and builds a folder from each entry, with counts either from the same answer or
// from one STATUS per folder. `staende` is filled only where the server has LIST-STATUS; otherwise
// it stays as it came. Ids and parents keep the server's raw spelling, while names and roles come
// from the decoded one.
core::BackendResult<std::vector<core::Folder>> imap_ordner_auflisten(imap::Verbindung& s,
                                                                     const ImapAdapter& a,
                                                                     Listenstaende* staende) {
    // Where the server offers it, the counts come with the listing (LIST-STATUS): one round
    // trip instead of one more for every folder.
    const auto& faehig = s.bekannte_faehigkeiten();
    const bool mit_status = faehig && faehig->hat("LIST-STATUS");
    auto befehl = imap::Befehl("LIST").quoted("").roh("*");
    if (mit_status && !staende) {
        befehl.roh("RETURN (STATUS (MESSAGES UNSEEN))");
    } else if (mit_status) {
        // HIGHESTMODSEQ belongs to CONDSTORE; a server without it could refuse the whole LIST
        // because of the unknown item.
        befehl.roh(faehig->hat("CONDSTORE")
                       ? "RETURN (STATUS (MESSAGES UNSEEN UIDVALIDITY HIGHESTMODSEQ))"
                       : "RETURN (STATUS (MESSAGES UNSEEN UIDVALIDITY))");
    }
    auto list = s.ausfuehren(befehl);
    if (!list) return std::unexpected(imap_fehler_umsetzen(list.error()));
    // The keys here and in `gesehen` are views of names inside `list`, which therefore has to live
    // until the function ends.
    std::unordered_map<std::string_view, const imap::StatusDaten*> gezaehlt;
    if (mit_status)
        for (const imap::StatusDaten* d : alle<imap::StatusDaten>(*list)) {
            gezaehlt.emplace(d->name, d);
            if (staende) staende->insert_or_assign(d->name, *d);
        }
    std::vector<core::Folder> aus;
    std::unordered_set<std::string_view> gesehen;
    bool doppelt = false;
    for (const imap::ListEintrag* e : alle<imap::ListEintrag>(*list)) {
        // A server that lists a folder twice: the first entry holds.
        if (!gesehen.insert(e->name).second) {
            doppelt = true;
            continue;
        }
        const auto attr = attribute_klein(e->attribute);
        // A name that is not valid modified UTF-7 keeps its raw form as the
        // id (commands send it back as it came) and shows what it can.
        auto name = imap_utf7_dekodieren(e->name);
        if (!name) {
            std::cerr
                << "IMAP-Ordner " << sichtbar(e->name)
                << " hat keinen gültigen IMAP-Ordnernamen und wird mit Ersatzzeichen gezeigt.\n";
            name = imap_utf7_anzeigen(e->name);
        }
        // Such a folder is shown but not opened, and the rest of the account works.
        const bool sendbar = ordnername_sendbar(e->name);
        if (!sendbar) {
            std::cerr << "IMAP-Ordner " << sichtbar(e->name)
                      << " hat ein Steuerzeichen im Namen und ist nicht wählbar.\n";
        }
        // Searched as a part of the word, so it matches with or without the backslash.
        const bool waehlbar =
            sendbar && std::none_of(attr.begin(), attr.end(), [](const std::string& t) {
                return t.find("noselect") != std::string::npos;
            });
        core::Folder f;
        f.id = e->name;
        f.account = a.konto();
        // A folder the combined answer gives no counts for is not asked about again; it keeps the
        // counts of a new `Folder`.
        if (waehlbar && mit_status) {
            if (const auto z = gezaehlt.find(e->name); z != gezaehlt.end()) {
                f.total = z->second->messages.value_or(0);
                f.unread = z->second->unseen.value_or(0);
            }
        } else if (waehlbar) {
            auto status =
                s.ausfuehren(imap::Befehl("STATUS").quoted(e->name).roh("(MESSAGES UNSEEN)"));
            // A mailbox the server refuses to count stays listed without
            // counts: dropped, its mail would leave the store, and failing
            // the list would keep every other folder from being synced.
            if (!status && status.error().kind != imap::Fehler::Kind::No)
                return std::unexpected(imap_fehler_umsetzen(status.error()));
            if (status) {
                for (const imap::StatusDaten* d : alle<imap::StatusDaten>(*status)) {
                    // A server may send status data nobody asked for, so only the entry for this
                    // folder counts.
                    if (d->name != e->name) continue;
                    f.total = d->messages.value_or(0);
                    f.unread = d->unseen.value_or(0);
                }
            }
        }
        // Settings and usual names are plain text, so the decoded name is compared: "Entwürfe",
        // not "Entw&APw-rfe".
        f.role = ordnerrolle_bestimmen(*name, attr, a.einstellungen());
        const std::string trenner = e->trenner.value_or("");
        f.name = *name;
        // The parent is cut from the raw name because it has to equal that folder's id; the shown
        // name is cut from the decoded one. "INBOX/Entw&APw-rfe" with "/" gives the parent "INBOX"
        // and the name "Entwürfe". A name without a separator keeps its full text and gets no
        // parent.
        if (!trenner.empty()) {
            if (const auto p = e->name.rfind(trenner); p != std::string::npos)
                f.parent = e->name.substr(0, p);
            if (const auto p = name->rfind(trenner); p != std::string::npos)
                f.name = name->substr(p + trenner.size());
        }
        // Kept with the folder because creating and changing folders read the separator back from
        // here.
        f.extensions["imap.delimiter"] = trenner;
        f.extensions["imap.selectable"] = waehlbar ? "true" : "false";
        aus.push_back(std::move(f));
    }
    if (doppelt) std::cerr << "IMAP listet Ordner mehrfach; jeweils der erste Eintrag gilt.\n";
    return aus;
}

namespace {

// Selects a folder and gathers what the answer tells of it. Values the server leaves out stay
// unset and are no error. With `fehlend_erkennen` a refusal is followed by a LIST, to tell a
// vanished folder from one that may not be opened.
core::BackendResult<Gewaehlt> waehlen(imap::Verbindung& s, std::string_view ordner,
                                      bool fehlend_erkennen, bool condstore) {
    auto befehl = imap::Befehl("SELECT").quoted(ordner);
    if (condstore) befehl.roh("(CONDSTORE)");
    auto r = s.ausfuehren(befehl);
    if (!r && fehlend_erkennen && r.error().kind == imap::Fehler::Kind::No) {
        // Servers word a missing mailbox differently (not all send
        // NONEXISTENT): the listing tells whether it is still there.
        auto list = s.ausfuehren(imap::Befehl("LIST").quoted("").quoted(ordner));
        // LIST reads "%" and "*" in the name as wildcards, so other folders may be in the answer
        // and only the exact name counts. If the LIST itself fails, the folder is taken as still
        // there and the refusal of the SELECT is reported.
        const bool gelistet =
            !list || std::ranges::any_of(alle<imap::ListEintrag>(*list),
                                         [&](const auto* e) { return e->name == ordner; });
        if (!gelistet)
            return std::unexpected(
                core::BackendError::not_found("Diesen Ordner gibt es beim Server nicht mehr."));
    }
    if (!r) return std::unexpected(imap_fehler_umsetzen(r.error()));
    Gewaehlt g;
    // The number is parsed in the type of the field it is meant for, so a value too large for that
    // field leaves it unset, as does text that does not begin with a number.
    const auto zahl = [](const std::string& t, auto& aus) {
        std::remove_reference_t<decltype(*aus)> n = 0;
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (ec == std::errc()) aus = n;
    };
    bool ohne_modseq = false;
    for (const imap::Zustand* z : alle<imap::Zustand>(*r)) {
        if (z->code == "UIDVALIDITY") zahl(z->code_rest, g.validity);
        if (z->code == "HIGHESTMODSEQ") zahl(z->code_rest, g.modseq);
        if (z->code == "NOMODSEQ") ohne_modseq = true;
    }
    // Only where CONDSTORE was asked for: CHANGEDSINCE needs it. A modseq of
    // 0 is no modseq (a token's 0 means none).
    if (!condstore || ohne_modseq || g.modseq == std::uint64_t{0}) g.modseq.reset();
    for (const imap::Zahlmeldung* m : alle<imap::Zahlmeldung>(*r))
        if (m->art == "EXISTS") g.exists = m->zahl;
    return g;
}

}  // namespace

// Success without a value means the folder is selected but the server named no UIDVALIDITY.
core::BackendResult<std::optional<std::uint32_t>> ordner_waehlen(imap::Verbindung& s,
                                                                 std::string_view ordner,
                                                                 bool fehlend_erkennen) {
    auto g = waehlen(s, ordner, fehlend_erkennen, false);
    if (!g) return std::unexpected(std::move(g.error()));
    return g->validity;
}

core::BackendResult<Gewaehlt> ordner_waehlen_mit_stand(imap::Verbindung& s,
                                                       std::string_view ordner) {
    const auto& f = s.bekannte_faehigkeiten();
    // Capabilities not yet known count as no CONDSTORE. A refusal is passed on without looking
    // whether the folder still exists.
    return waehlen(s, ordner, false, f && f->hat("CONDSTORE"));
}

namespace {

// A session of one folder operation, its folder list read.
struct MitListe {
    Sitzung s;
    std::vector<core::Folder> liste;
};

// The deadline set here covers the listing only. Callers that go on with the session set their
// own, with the same end, so the whole operation shares one limit.
core::BackendResult<MitListe> mit_liste(const ImapAdapter& a, const Auftragsfrist& frist,
                                        Listenstaende* staende = nullptr) {
    auto s = sitzung_fuer(a, frist);
    if (!s) return std::unexpected(s.error());
    imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
    auto liste = imap_ordner_auflisten(**s, a, staende);
    if (!liste) return std::unexpected(liste.error());
    return MitListe{std::move(*s), std::move(*liste)};
}

}  // namespace

// Tries three sessions in turn under one deadline: one at rest with no folder selected, one signed
// in ahead, and a new one. Only a network error leads on to the next; any other error is the
// result.
core::BackendResult<std::vector<core::Folder>> ImapAdapter::list_folders() {
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    // The session rests afterwards for the sync that follows a listing. One
    // at rest serves only while it has no folder selected: STATUS is not
    // meant for the selected folder.
    if (Ruhend ruhend = vorrat().sitzung_ohne_auswahl_nehmen(); ruhend.s) {
        imap::Verbindung::Frist f(*ruhend.s, frist.ende, frist.ms);
        auto liste = imap_ordner_auflisten(*ruhend.s, *this);
        if (liste) {
            vorrat().sitzung_ablegen(std::move(ruhend));
            return liste;
        }
        // A network error may mean no more than that the connection broke while at rest, so it is
        // worth another session. The failed one is not put back.
        if (liste.error().kind != core::BackendError::Kind::Network) return liste;
    }
    // The listing goes on a new session, not the one at rest: that one's server process may
    // have outlived a restart of the server (Dovecot's does), and what it tells of a folder
    // whose index the restart lost is what it remembered. One signed in ahead that has sent
    // nothing since stands for a new one: its process has looked at no mailbox yet. The one
    // at rest goes on with its selected folder only where the new process lists that folder
    // under the UIDVALIDITY it selected (`Vorrat::sitzung_ersetzen`); otherwise the new one
    // rests for the pass.
    Listenstaende staende;
    if (Sitzung frisch = vorrat().frische_nehmen()) {
        // The lambda ends the deadline's scope before the session is moved into the store; set in
        // the outer block, it would still be in force there.
        auto liste = [&] {
            imap::Verbindung::Frist f(*frisch, frist.ende, frist.ms);
            return imap_ordner_auflisten(*frisch, *this, &staende);
        }();
        if (liste) {
            vorrat().sitzung_ersetzen(Ruhend{std::move(frisch), std::nullopt, std::nullopt, {}},
                                      staende);
            return liste;
        }
        if (liste.error().kind != core::BackendError::Kind::Network) return liste;
    }
    auto m = mit_liste(*this, frist, &staende);
    if (!m) return std::unexpected(m.error());
    vorrat().sitzung_ersetzen(Ruhend{std::move(m->s), std::nullopt, std::nullopt, {}}, staende);
    return std::move(m->liste);
}

void ImapAdapter::naechsten_abgleich_vorbereiten() {
    if (vorrat().hat_frische()) return;
    // A server that does not answer now is left to the listing: the program's end waits for
    // this sign-in, so it is short.
    constexpr std::chrono::milliseconds hoechstens{5'000};
    // A failed sign-in is dropped without a message, since the next listing opens its own session.
    // A configured limit below five seconds still holds.
    if (auto s = sitzung_fuer(*this, Auftragsfrist::ab_jetzt(std::min(grenzen_.imap, hoechstens))))
        vorrat().frische_ablegen(std::move(*s));
}

// Tests the sign-in and keeps the session instead of closing it, so a listing that finds none at
// rest can use it without signing in again.
core::BackendResult<void> ImapAdapter::anmelden() {
    auto s = sitzung_fuer(*this, Auftragsfrist::ab_jetzt(grenzen_.imap));
    if (!s) return std::unexpected(s.error());
    vorrat().frische_ablegen(std::move(*s));
    return {};
}

// Lists the folders to learn the separator, creates the folder and lists again. The second listing
// supplies the returned folder with its role and counts, and shows that the server really has it.
core::BackendResult<core::Folder> ImapAdapter::create_folder(
    std::string_view name, std::optional<std::string_view> parent_id) {
    // Checked before a connection is opened.
    if (core::utf8::ist_leer(name) || !ordnername_sendbar(name)) {
        return std::unexpected(core::BackendError::other("Ungültiger Ordnername."));
    }
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    auto m = mit_liste(*this, frist);
    if (!m) return std::unexpected(m.error());
    imap::Verbindung::Frist f(*m->s, frist.ende, frist.ms);
    Sitzung& s = m->s;
    const std::vector<core::Folder>* liste = &m->liste;
    // A top-level folder has no parent to take the separator from, so the first listed folder
    // stands in. A parent that is not listed leaves the separator empty and ends in the refusal of
    // subfolders below.
    const core::Folder* bezug =
        parent_id ? finden(*liste, *parent_id) : (liste->empty() ? nullptr : &liste->front());
    const std::string trenner = bezug ? trenner_von(*bezug) : std::string();
    // The server would read a separator inside the name as a further level: "a/b" would become "b"
    // below "a".
    if (!trenner.empty() && name.find(trenner) != std::string_view::npos) {
        return std::unexpected(core::BackendError::other(
            "Der Ordnername enthält das Hierarchietrennzeichen des Servers."));
    }
    const std::string kodiert = imap_utf7_kodieren(core::utf8::trimmen(name));
    std::string voll = kodiert;
    if (parent_id) {
        if (trenner.empty()) {
            return std::unexpected(
                core::BackendError::unsupported("Dieser Server kennt keine Unterordner."));
        }
        // Only the new part is encoded. The parent's id is already in raw form; encoding it again
        // would turn "Entw&APw-rfe" into "Entw&-APw-rfe".
        voll = verbinden(*parent_id, trenner, kodiert);
    }
    if (auto r = s->ausfuehren(imap::Befehl("CREATE").quoted(voll)); !r) {
        return std::unexpected(imap_fehler_umsetzen(r.error()));
    }
    auto neu = imap_ordner_auflisten(*s, *this);
    if (!neu) return std::unexpected(neu.error());
    s->schliessen();
    // Looked up by the exact raw name that was sent. If the server lists it differently, an error
    // is returned although CREATE succeeded.
    if (const core::Folder* gefunden = finden(*neu, voll)) return *gefunden;
    return std::unexpected(core::BackendError::protocol("Neuer Ordner noch nicht auffindbar."));
}

// Moving, renaming and deleting each work out a target name and then share one RENAME. The result
// is the folder's new id, which replaces the old one for the caller.
core::BackendResult<std::optional<std::string>> ImapAdapter::change_folder(
    std::string_view folder_id, std::string_view action, std::optional<std::string_view> new_name,
    std::optional<std::string_view> new_parent_id) {
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    auto m = mit_liste(*this, frist);
    if (!m) return std::unexpected(m.error());
    imap::Verbindung::Frist f(*m->s, frist.ende, frist.ms);
    Sitzung& s = m->s;
    const std::vector<core::Folder>* liste = &m->liste;
    const core::Folder* ordner = finden(*liste, folder_id);
    if (ordner == nullptr)
        return std::unexpected(core::BackendError::other("Ordner nicht vorhanden."));
    const std::string trenner = trenner_von(*ordner);

    std::string ziel;
    if (action == "move" || action == "rename") {
        std::string name;
        if (action == "move") {
            name = ordner->name;
        } else if (!new_name) {
            return std::unexpected(core::BackendError::other("Ordnername fehlt."));
        } else {
            name = std::string(*new_name);
        }
        // Tested on the plain name, before encoding and before the parent is put in front, where a
        // separator is expected.
        if (!ordnername_sendbar(name) ||
            (!trenner.empty() && name.find(trenner) != std::string::npos)) {
            return std::unexpected(core::BackendError::other("Ungültiger Ordnername."));
        }
        const std::string kodiert = imap_utf7_kodieren(name);
        // Without a parent the target lies at the top level, for a rename too: "INBOX/Alt" renamed
        // to "Neu" becomes "Neu". A caller that wants the folder to stay in place must pass its
        // present parent.
        if (new_parent_id) {
            if (trenner.empty()) {
                return std::unexpected(
                    core::BackendError::unsupported("Keine Ordnerhierarchie verfügbar."));
            }
            ziel = verbinden(*new_parent_id, trenner, kodiert);
        } else {
            ziel = kodiert;
        }
    } else if (action == "delete") {
        // Deleting erases nothing: the folder becomes a subfolder of the first one with the trash
        // role. That needs both a trash folder and a separator, and without either the action is
        // refused.
        const auto papierkorb =
            std::find_if(liste->begin(), liste->end(),
                         [](const core::Folder& x) { return x.role == core::FolderRole::trash; });
        if (papierkorb == liste->end()) {
            return std::unexpected(core::BackendError::unsupported(
                "Zum sicheren Entfernen bitte zuerst einen Papierkorbordner einrichten."));
        }
        if (trenner.empty()) {
            return std::unexpected(
                core::BackendError::unsupported("Ohne Ordnerhierarchie lässt sich der Ordner nicht "
                                                "sicher in den Papierkorb verschieben."));
        }
        // The base is built in raw form because the candidates are compared with folder ids. With
        // the trash "Trash", the separator "." and the folder "Alt", the first candidate is
        // "Trash.Alt (entfernt)".
        auto frei = papierkorb_name_finden(
            verbinden(papierkorb->id, trenner, imap_utf7_kodieren(ordner->name)), *liste);
        if (!frei) {
            return std::unexpected(core::BackendError::other(
                "Im Papierkorb gibt es zu viele gleichnamige Ordner. Bitte zuerst aufräumen."));
        }
        ziel = std::move(*frei);
    } else {
        return std::unexpected(core::BackendError::unsupported("Unbekannte Ordneraktion."));
    }
    // IMAP renames the subfolders along with the folder, so a whole branch moves with this one
    // command.
    if (auto r = s->ausfuehren(imap::Befehl("RENAME").quoted(ordner->id).quoted(ziel)); !r) {
        return std::unexpected(imap_fehler_umsetzen(r.error()));
    }
    s->schliessen();
    return std::optional<std::string>(std::move(ziel));
}

// Erases the messages for good, without the trash. The folder is selected first because the UID
// commands act on the selected one, and every requirement is checked before the first message is
// marked.
core::BackendResult<void> ImapAdapter::empty_folder(std::string_view folder_id) {
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    auto s = sitzung_fuer(*this, frist);
    if (!s) return std::unexpected(s.error());
    imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
    if (auto r = ordner_waehlen(**s, folder_id); !r) return std::unexpected(r.error());
    auto cap = (*s)->ausfuehren(imap::Befehl("CAPABILITY"));
    if (!cap) return std::unexpected(imap_fehler_umsetzen(cap.error()));
    // Without UIDPLUS there is only the plain EXPUNGE, which would also remove messages that
    // another program has marked \Deleted.
    if (!(*s)->bekannte_faehigkeiten() || !(*s)->bekannte_faehigkeiten()->hat("UIDPLUS")) {
        return std::unexpected(
            core::BackendError::unsupported("Sicheres Leeren benötigt UIDPLUS."));
    }
    // The UIDs are fixed here, so mail that arrives during the emptying is not among them and
    // stays.
    auto suche = (*s)->ausfuehren(imap::Befehl("UID SEARCH ALL"));
    if (!suche) return std::unexpected(imap_fehler_umsetzen(suche.error()));
    std::vector<std::uint32_t> uids;
    for (const imap::Suche* t : alle<imap::Suche>(*suche))
        uids.insert(uids.end(), t->uids.begin(), t->uids.end());
    // Only what we marked ourselves is expunged, in steps of 300.
    for (std::size_t i = 0; i < uids.size(); i += 300) {
        std::string menge;
        for (std::size_t k = i; k < std::min(uids.size(), i + 300); ++k) {
            if (!menge.empty()) menge.push_back(',');
            menge += std::to_string(uids[k]);
        }
        // Marking must come first, since UID EXPUNGE removes only messages that carry \Deleted.
        // The silent form spares a FETCH answer for each message.
        if (auto r = (*s)->ausfuehren(
                imap::Befehl("UID STORE").roh(menge).roh("+FLAGS.SILENT (\\Deleted)"));
            !r) {
            return std::unexpected(imap_fehler_umsetzen(r.error()));
        }
        if (auto r = (*s)->ausfuehren(imap::Befehl("UID EXPUNGE").roh(menge)); !r) {
            return std::unexpected(imap_fehler_umsetzen(r.error()));
        }
    }
    (*s)->schliessen();
    return {};
}

// Returns the raw id of the first listed folder with the role, or creates one at the top level. It
// works on the caller's session and leaves it open.
core::BackendResult<std::string> rollenordner_sichern(imap::Verbindung& s, const ImapAdapter& a,
                                                      core::FolderRole rolle) {
    auto liste = imap_ordner_auflisten(s, a);
    if (!liste) return std::unexpected(liste.error());
    for (const auto& f : *liste) {
        if (f.role == rolle) return f.id;
    }
    const Einstellungen& e = a.einstellungen();
    std::string name;
    // Only these three roles are created when missing; for any other a missing folder is an error
    // and no CREATE is sent.
    switch (rolle) {
        case core::FolderRole::drafts:
            name = e.entwuerfe.empty() ? "Drafts" : e.entwuerfe;
            break;
        case core::FolderRole::sent:
            name = e.gesendet.empty() ? "Sent" : e.gesendet;
            break;
        case core::FolderRole::trash:
            name = e.papierkorb.empty() ? "Trash" : e.papierkorb;
            break;
        default:
            return std::unexpected(core::BackendError::not_found("Zielordner"));
    }
    // The plain name is kept for the error text; the encoded one goes to the server and is
    // returned as the id.
    const std::string kodiert = imap_utf7_kodieren(name);
    if (auto r = s.ausfuehren(imap::Befehl("CREATE").quoted(kodiert)); !r) {
        // Timeouts and network errors keep their own kind, because advice to change the folder
        // name would be wrong for them. Only a failure of another sort gets the text below.
        if (r.error().kind == imap::Fehler::Kind::Zeitlimit || r.error().netzwerk()) {
            return std::unexpected(imap_fehler_umsetzen(r.error()));
        }
        return std::unexpected(core::BackendError::other(
            "Der Ordner " + name +
            " fehlt und konnte nicht angelegt werden. Bitte den passenden Ordnernamen in den "
            "Kontoeinstellungen zuordnen."));
    }
    // Returned on the strength of the successful CREATE, without the second listing that
    // `create_folder` makes.
    return kodiert;
}

}  // namespace kelvo::mail
