// The statements that apply the full-text index's notes (store/mail/volltext.cpp), with the
// index's searched columns.
#pragma once

#include <string_view>

#define KELVO_VOLLTEXT_SPALTEN "subject, from_name, from_email, empfaenger_alle, body_text"

namespace kelvo::store {

#define KELVO_SPALTEN KELVO_VOLLTEXT_SPALTEN
// The searched columns of rows, with their text bodies.
#define KELVO_ZEILEN_MIT_KOERPER                                                            \
    "SELECT m.rowid, m.subject, m.from_name, m.from_email, m.empfaenger_alle, b.body_text " \
    "FROM main.messages m LEFT JOIN main.message_bodies b ON b.zeile = m.rowid"

// One batch of rows, by rowid; a row noted twice is applied once, as it stands now. The rows the
// index held before (`volltext_alt`) lose their old terms; new rows are inserted while the batch
// goes on (`VolltextSchnitt`): those after a mark wait for the next batch. The index's copy of
// the rows (`kKopieren`) follows, of the rows the index took (?1: the last new one).
constexpr std::string_view kStapelFuellen =
    "INSERT OR IGNORE INTO temp.volltext_stapel (zeile) SELECT zeile FROM main.volltext_notizen "
    "WHERE nr > ?1 AND nr <= ?2";
constexpr std::string_view kAnwenden =
    "INSERT INTO temp.volltext_alt (zeile) SELECT rowid FROM volltext.inhalt WHERE rowid IN "
    "(SELECT zeile FROM temp.volltext_stapel);\n"
    "INSERT INTO volltext.mail_fts (mail_fts, rowid, " KELVO_SPALTEN
    ") SELECT 'delete', i.rowid, i.subject, i.from_name, i.from_email, i.empfaenger_alle, "
    "i.body_text FROM volltext.inhalt i WHERE i.rowid IN (SELECT zeile FROM "
    "temp.volltext_alt);\n"
    "DELETE FROM volltext.inhalt WHERE rowid IN (SELECT zeile FROM temp.volltext_alt);\n"
    "INSERT INTO volltext.mail_fts (rowid, " KELVO_SPALTEN ") " KELVO_ZEILEN_MIT_KOERPER
    " WHERE m.rowid IN (SELECT zeile FROM temp.volltext_stapel) AND "
    "kelvo_volltext_weiter(m.rowid, m.rowid IN (SELECT zeile FROM temp.volltext_alt)) ORDER BY "
    "m.rowid;\n";
constexpr std::string_view kKopieren =
    "INSERT INTO volltext.inhalt (rowid, " KELVO_SPALTEN ") " KELVO_ZEILEN_MIT_KOERPER
    " WHERE m.rowid IN (SELECT zeile FROM temp.volltext_stapel) AND (m.rowid <= ?1 OR m.rowid "
    "IN (SELECT zeile FROM temp.volltext_alt)) ORDER BY m.rowid";
constexpr std::string_view kStapelLeeren =
    "DELETE FROM temp.volltext_stapel; DELETE FROM temp.volltext_alt";
// After a cut at ?1: the first note in (?2, ?3] of a new row not inserted (the bookkeeping
// claims none of theirs).
constexpr std::string_view kErsteGeschnittene =
    "SELECT min(nr) FROM main.volltext_notizen WHERE nr > ?2 AND nr <= ?3 AND zeile > ?1 AND "
    "zeile NOT IN (SELECT zeile FROM temp.volltext_alt)";

// In memory there is no second core to gain and no thread applies notes: each note is applied
// as it is written, inside the writer's statement, as the index was written before. A new row's
// bodies come in the statement after its row, and their note applies the row again with them.
#define KELVO_ZEILE_ANWENDEN(zeile)                                                         \
    "INSERT INTO mail_fts (mail_fts, rowid, " KELVO_SPALTEN                                 \
    ") SELECT 'delete', i.rowid, i.subject, i.from_name, i.from_email, i.empfaenger_alle, " \
    "i.body_text FROM volltext.inhalt i WHERE i.rowid = " zeile                             \
    "; "                                                                                    \
    "DELETE FROM inhalt WHERE rowid = " zeile                                               \
    "; "                                                                                    \
    "INSERT INTO inhalt (rowid, " KELVO_SPALTEN ") " KELVO_ZEILEN_MIT_KOERPER               \
    " WHERE m.rowid = " zeile                                                               \
    "; "                                                                                    \
    "INSERT INTO mail_fts (rowid, " KELVO_SPALTEN ") SELECT rowid, " KELVO_SPALTEN          \
    " FROM volltext.inhalt WHERE rowid = " zeile "; "
constexpr std::string_view kSofort =
    "CREATE TEMP TRIGGER volltext_sofort AFTER INSERT ON main.volltext_notizen BEGIN "
    KELVO_ZEILE_ANWENDEN("new.zeile")
    "UPDATE stand SET value = CAST(new.nr AS TEXT) WHERE key = 'bis'; "
    "DELETE FROM volltext_notizen WHERE nr = new.nr; END";
#undef KELVO_ZEILE_ANWENDEN
#undef KELVO_ZEILEN_MIT_KOERPER
#undef KELVO_SPALTEN

}  // namespace kelvo::store
