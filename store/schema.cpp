#include "store/schema.hpp"

namespace kelvo::store {

// The address check shared by every column that holds a normalised address.
#define KELVO_ADRESSPRUEFUNG                                                               \
    "CHECK (adresse = lower(adresse) AND adresse NOT GLOB '*[A-Z]*' AND adresse NOT GLOB " \
    "'* *' AND adresse NOT GLOB '*[<>]*' AND adresse GLOB '?*@?*' AND adresse NOT GLOB "   \
    "'*@*@*')"

// The full-text mark as the triggers read it; the store reads it the same way.
#define KELVO_FTS_MARKE \
    "COALESCE((SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'volltext_aufbau'), 0)"
// Whether the open transaction writes its new rows' full-text entries at its end, and
// whether the old row is one of those.
#define KELVO_FTS_SPAETER "EXISTS (SELECT 1 FROM meta WHERE key = 'volltext_spaeter')"
#define KELVO_FTS_WARTET "EXISTS (SELECT 1 FROM volltext_spaeter WHERE rowid = old.rowid)"

// Every recipient of a list as "Name address, address, …", read from its stored JSON
// (`[{"name":…,"email":…},…]`): what the search indexes and a snippet shows.
#define KELVO_EMPFAENGERLISTE(liste)                                                              \
    "ltrim(replace(replace(replace(replace(replace(replace(" liste                                \
    ", '[]', ''), '{\"name\":null,\"email\":\"', ''), '{\"name\":\"', ''), '\",\"email\":\"', ' " \
    "'), "                                                                                        \
    "'\"},', ', '), '\"}]', ''), '[')"
#define KELVO_ALLE_EMPFAENGER                                                       \
    "trim(" KELVO_EMPFAENGERLISTE("an_liste") " || ', ' || " KELVO_EMPFAENGERLISTE( \
        "cc_liste") ", ', ')"

#define KELVO_PIM_ORDNER(tabelle)                                                          \
    "CREATE TABLE " tabelle                                                                \
    " (id TEXT NOT NULL CHECK (length(id) > 0), account TEXT NOT NULL REFERENCES "         \
    "accounts(id) ON DELETE CASCADE, name TEXT NOT NULL DEFAULT '', standard INTEGER NOT " \
    "NULL DEFAULT 0, rang INTEGER, PRIMARY KEY (account, id));\n"                          \
    "CREATE INDEX idx_" tabelle "_rang ON " tabelle "(account, rang, name, id);\n"

// Objects on `messages` that the step rebuilding the table makes again as they were.
#define KELVO_BESTAND_EIN_WEG                                                                      \
    "CREATE TRIGGER ordner_bestand_ein AFTER INSERT ON messages BEGIN INSERT INTO ordner_bestand " \
    "(account, folder, anzahl, ungelesen, stand) VALUES (new.account, new.folder, 1, "             \
    "new.is_read = 0, 1) ON CONFLICT (account, folder) DO UPDATE SET anzahl = anzahl + 1, "        \
    "ungelesen = ungelesen + (new.is_read = 0), stand = stand + 1; END;\n"                         \
    "CREATE TRIGGER ordner_bestand_weg AFTER DELETE ON messages BEGIN UPDATE ordner_bestand SET "  \
    "anzahl = anzahl - 1, ungelesen = ungelesen - (old.is_read = 0), stand = stand + 1 WHERE "     \
    "account = old.account AND folder = old.folder; END;\n"
#define KELVO_BESTAND_UM_GELESEN                                                                   \
    "CREATE TRIGGER ordner_bestand_um AFTER UPDATE OF id, account, folder, received_at, "          \
    "kopf_datum, uid, is_read ON messages WHEN old.id IS NOT new.id OR old.account IS NOT "        \
    "new.account OR old.folder IS NOT new.folder OR old.received_at IS NOT new.received_at OR "    \
    "old.kopf_datum IS NOT new.kopf_datum OR old.uid IS NOT new.uid BEGIN UPDATE ordner_bestand "  \
    "SET anzahl = anzahl - 1, ungelesen = ungelesen - (old.is_read = 0), stand = stand + 1 WHERE " \
    "account = old.account AND folder = old.folder; INSERT INTO ordner_bestand (account, "         \
    "folder, anzahl, ungelesen, stand) VALUES (new.account, new.folder, 1, new.is_read = 0, 1) "   \
    "ON CONFLICT (account, folder) DO UPDATE SET anzahl = anzahl + 1, ungelesen = ungelesen + "    \
    "(new.is_read = 0), stand = stand + 1; END;\n"                                                 \
    "CREATE TRIGGER ordner_bestand_gelesen AFTER UPDATE OF is_read ON messages WHEN "              \
    "old.is_read IS NOT new.is_read AND old.id IS new.id AND old.account IS new.account AND "      \
    "old.folder IS new.folder AND old.received_at IS new.received_at AND old.kopf_datum IS "       \
    "new.kopf_datum AND old.uid IS new.uid BEGIN UPDATE ordner_bestand SET ungelesen = "           \
    "ungelesen + (new.is_read = 0) - (old.is_read = 0) WHERE account = new.account AND folder = "  \
    "new.folder; END;\n"
#define KELVO_LESESTAND                                                                         \
    "CREATE TRIGGER IF NOT EXISTS konto_lesestand_um AFTER UPDATE OF is_read ON messages WHEN " \
    "old.is_read IS NOT new.is_read BEGIN INSERT INTO konto_lesestand (account, stand) VALUES " \
    "(new.account, 1) ON CONFLICT (account) DO UPDATE SET stand = stand + 1; END;\n"
#define KELVO_FADEN_KOPF_INDIZES                                                                  \
    "CREATE INDEX idx_messages_thread ON messages(account, thread, received_at DESC, id DESC);\n" \
    "CREATE INDEX idx_messages_kopf_offen ON messages(account, received_at) WHERE received_at "   \
    "<= 0 OR trim(from_email) = '' OR trim(thread) = '';\n"
#define KELVO_SEITENINDIZES                                                                    \
    "CREATE INDEX idx_messages_ordner_seite ON messages(account, folder, received_at DESC, "   \
    "kopf_datum DESC, uid DESC, id DESC);\n"                                                   \
    "CREATE INDEX idx_messages_konto_seite ON messages(account, received_at DESC, kopf_datum " \
    "DESC, uid DESC, id DESC, folder);\n"
#define KELVO_PLATZHALTERINDEX                                                                    \
    "CREATE INDEX idx_messages_platzhalter ON messages(account, folder, id) WHERE received_at = " \
    "0 "                                                                                          \
    "AND subject = '' AND from_email = '';\n"
#define KELVO_FTS_AUSLOESER                                                                     \
    "CREATE TRIGGER mail_fts_ein AFTER INSERT ON messages WHEN new.rowid > " KELVO_FTS_MARKE    \
    " BEGIN INSERT INTO mail_fts(rowid, subject, from_name, from_email, empfaenger_alle, "      \
    "body_text) VALUES (new.rowid, new.subject, new.from_name, new.from_email, "                \
    "new.empfaenger_alle, new.body_text); END;\n"                                               \
    "CREATE TRIGGER mail_fts_weg AFTER DELETE ON messages WHEN old.rowid > " KELVO_FTS_MARKE    \
    " BEGIN INSERT INTO mail_fts(mail_fts, rowid, subject, from_name, from_email, "             \
    "empfaenger_alle, body_text) VALUES ('delete', old.rowid, old.subject, old.from_name, "     \
    "old.from_email, old.empfaenger_alle, old.body_text); END;\n"                               \
    "CREATE TRIGGER mail_fts_neu AFTER UPDATE ON messages WHEN old.rowid > " KELVO_FTS_MARKE    \
    " AND (old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name OR "            \
    "old.from_email IS NOT new.from_email OR old.an_liste IS NOT new.an_liste OR old.cc_liste " \
    "IS NOT new.cc_liste OR old.body_text IS NOT new.body_text) BEGIN INSERT INTO "             \
    "mail_fts(mail_fts, rowid, subject, from_name, from_email, empfaenger_alle, body_text) "    \
    "VALUES ('delete', old.rowid, old.subject, old.from_name, old.from_email, "                 \
    "old.empfaenger_alle, old.body_text); INSERT INTO mail_fts(rowid, subject, from_name, "     \
    "from_email, empfaenger_alle, body_text) VALUES (new.rowid, new.subject, new.from_name, "   \
    "new.from_email, new.empfaenger_alle, new.body_text); END;\n"

// The triggers of the full-text index from step 47 on (rows of a transaction that asked for it
// wait for its end in `volltext_spaeter`); a later step that makes `messages` anew makes these.
#define KELVO_FTS_AUSLOESER_AM_ENDE                                                              \
    "CREATE TRIGGER mail_fts_ein AFTER INSERT ON messages WHEN new.rowid > " KELVO_FTS_MARKE     \
    " BEGIN INSERT INTO mail_fts(rowid, subject, from_name, from_email, empfaenger_alle, "       \
    "body_text) SELECT new.rowid, new.subject, new.from_name, new.from_email, "                  \
    "new.empfaenger_alle, new.body_text WHERE NOT " KELVO_FTS_SPAETER                            \
    "; INSERT OR IGNORE INTO volltext_spaeter (rowid) SELECT new.rowid WHERE " KELVO_FTS_SPAETER \
    "; END;\n"                                                                                   \
    "CREATE TRIGGER mail_fts_weg AFTER DELETE ON messages WHEN old.rowid > " KELVO_FTS_MARKE     \
    " BEGIN INSERT INTO mail_fts(mail_fts, rowid, subject, from_name, from_email, "              \
    "empfaenger_alle, body_text) SELECT 'delete', old.rowid, old.subject, old.from_name, "       \
    "old.from_email, old.empfaenger_alle, old.body_text WHERE NOT " KELVO_FTS_WARTET             \
    "; DELETE FROM volltext_spaeter WHERE rowid = old.rowid; END;\n"                             \
    "CREATE TRIGGER mail_fts_neu AFTER UPDATE ON messages WHEN old.rowid > " KELVO_FTS_MARKE     \
    " AND (old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name OR "             \
    "old.from_email IS NOT new.from_email OR old.an_liste IS NOT new.an_liste OR old.cc_liste "  \
    "IS NOT new.cc_liste OR old.body_text IS NOT new.body_text) BEGIN INSERT INTO "              \
    "mail_fts(mail_fts, rowid, subject, from_name, from_email, empfaenger_alle, body_text) "     \
    "SELECT 'delete', old.rowid, old.subject, old.from_name, old.from_email, "                   \
    "old.empfaenger_alle, old.body_text WHERE NOT " KELVO_FTS_WARTET                             \
    "; INSERT INTO mail_fts(rowid, subject, from_name, from_email, empfaenger_alle, body_text) " \
    "SELECT new.rowid, new.subject, new.from_name, new.from_email, new.empfaenger_alle, "        \
    "new.body_text WHERE NOT " KELVO_FTS_WARTET "; END;\n"

// The new table of the steps that write `messages` anew, up to the columns in which they differ.
#define KELVO_NACHRICHTEN_NEU_BIS_UID                                                              \
    "CREATE TABLE messages_neu (id TEXT NOT NULL, account TEXT NOT NULL REFERENCES accounts(id) "  \
    "ON DELETE CASCADE, folder TEXT NOT NULL, thread TEXT NOT NULL, from_email TEXT NOT NULL, "    \
    "from_name TEXT, subject TEXT NOT NULL DEFAULT '', received_at INTEGER NOT NULL, is_read "     \
    "INTEGER NOT NULL DEFAULT 0, is_flagged INTEGER NOT NULL DEFAULT 0, empfaenger TEXT NOT NULL " \
    "DEFAULT '', has_attachments INTEGER NOT NULL DEFAULT 0, antwort TEXT NOT NULL DEFAULT '', "   \
    "anlass_art TEXT, anlass_start INTEGER, anlass_ende INTEGER, anlass_ort TEXT, kategorien "     \
    "TEXT NOT NULL DEFAULT '[]', anhaenge TEXT NOT NULL DEFAULT '[]', einladung_art TEXT, "        \
    "einladung_zusage TEXT, kopf_datum INTEGER NOT NULL DEFAULT -9223372036854775808, uid "        \
    "INTEGER NOT NULL DEFAULT 0, "

// The notes for the full-text index of rows added and removed (step 48 on).
#define KELVO_VOLLTEXT_EIN_WEG                                                                 \
    "CREATE TRIGGER volltext_ein AFTER INSERT ON messages BEGIN INSERT INTO volltext_notizen " \
    "(zeile) VALUES (new.rowid); END;\n"                                                       \
    "CREATE TRIGGER volltext_weg AFTER DELETE ON messages BEGIN INSERT INTO volltext_notizen " \
    "(zeile) VALUES (old.rowid); END;\n"

const std::array<std::string_view, STORE_SCHEMA_VERSION> STORE_MIGRATIONS = {
    // 1
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE accounts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL, email TEXT NOT "
    "NULL, backend TEXT NOT NULL);\n"
    "CREATE TABLE folders (id TEXT NOT NULL, account TEXT NOT NULL REFERENCES accounts(id) ON "
    "DELETE CASCADE, parent TEXT, name TEXT NOT NULL, role TEXT NOT NULL, total INTEGER NOT "
    "NULL DEFAULT 0, unread INTEGER NOT NULL DEFAULT 0, extensions TEXT NOT NULL DEFAULT '{}', "
    "PRIMARY KEY (account, id));\n"
    "CREATE TABLE sync_state (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, "
    "collection TEXT NOT NULL, state TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY "
    "(account, collection));\n"
    "CREATE TABLE messages (id TEXT NOT NULL, account TEXT NOT NULL REFERENCES accounts(id) ON "
    "DELETE CASCADE, folder TEXT NOT NULL, thread TEXT NOT NULL, from_email TEXT NOT NULL, "
    "from_name TEXT, subject TEXT NOT NULL DEFAULT '', received_at INTEGER NOT NULL, is_read "
    "INTEGER NOT NULL DEFAULT 0, is_flagged INTEGER NOT NULL DEFAULT 0, body_text TEXT, "
    "body_html TEXT, extensions TEXT NOT NULL DEFAULT '{}', PRIMARY KEY (account, id));\n"
    "CREATE INDEX idx_messages_thread ON messages(account, thread, received_at DESC);\n"
    "CREATE INDEX idx_messages_folder ON messages(account, folder, received_at DESC);\n"
    "CREATE TABLE outbox (client_token TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES "
    "accounts(id) ON DELETE CASCADE, payload TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT "
    "0, last_error TEXT, created_at INTEGER NOT NULL, done_at INTEGER);\n"
    "CREATE INDEX idx_outbox_pending ON outbox(done_at, created_at);\n"
    "CREATE TABLE events (id TEXT PRIMARY KEY, wall_ms INTEGER NOT NULL, counter INTEGER NOT "
    "NULL, device TEXT NOT NULL, kind TEXT NOT NULL, payload TEXT NOT NULL);\n"
    "CREATE INDEX idx_events_order ON events(wall_ms, counter, device);\n"
    "CREATE INDEX idx_events_kind ON events(kind, wall_ms);\n",
    // 2
    "CREATE TABLE embed_queue (doc_key TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES "
    "accounts(id) ON DELETE CASCADE, text TEXT NOT NULL, enqueued_at INTEGER NOT NULL, attempts "
    "INTEGER NOT NULL DEFAULT 0, last_error TEXT);\n"
    "CREATE INDEX idx_embed_queue_order ON embed_queue(attempts, enqueued_at);\n",
    // 3
    "CREATE TABLE folder_settings (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE "
    "CASCADE, folder TEXT NOT NULL, favorit INTEGER NOT NULL DEFAULT 0, rang INTEGER, PRIMARY "
    "KEY (account, folder));\n",
    // 4: these two settings were global while there was one account at most.
    "CREATE TABLE account_settings (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE "
    "CASCADE, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (account, key));\n"
    "INSERT INTO account_settings (account, key, value) SELECT a.id, m.key, m.value FROM "
    "accounts a, meta m WHERE m.key IN ('aufbewahrung_tage', 'postfach_eingeklappt');\n"
    "DELETE FROM meta WHERE key IN ('aufbewahrung_tage', 'postfach_eingeklappt');\n",
    // 5
    "CREATE TABLE baseline (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, "
    "collection TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY (account, collection, id));\n",
    // 6
    "ALTER TABLE messages ADD COLUMN empfaenger TEXT NOT NULL DEFAULT '';\n",
    // 7
    "ALTER TABLE messages ADD COLUMN has_attachments INTEGER NOT NULL DEFAULT 0;\n"
    "ALTER TABLE messages ADD COLUMN antwort TEXT NOT NULL DEFAULT '';\n"
    "ALTER TABLE messages ADD COLUMN anlass_art TEXT;\n"
    "ALTER TABLE messages ADD COLUMN anlass_start INTEGER;\n"
    "ALTER TABLE messages ADD COLUMN anlass_ende INTEGER;\n"
    "ALTER TABLE messages ADD COLUMN anlass_ort TEXT;\n"
    "ALTER TABLE messages ADD COLUMN an_liste TEXT NOT NULL DEFAULT '[]';\n"
    "ALTER TABLE messages ADD COLUMN cc_liste TEXT NOT NULL DEFAULT '[]';\n",
    // 8: every collection synchronises afresh.
    "DELETE FROM sync_state;\n"
    "DELETE FROM baseline;\n",
    // 9
    "ALTER TABLE messages ADD COLUMN kategorien TEXT NOT NULL DEFAULT '[]';\n"
    "DELETE FROM sync_state;\n"
    "DELETE FROM baseline;\n",
    // 10
    "ALTER TABLE messages ADD COLUMN anhaenge TEXT NOT NULL DEFAULT '[]';\n",
    // 11
    "CREATE TABLE llm_verbrauch (id INTEGER PRIMARY KEY AUTOINCREMENT, konto TEXT NOT NULL, "
    "anlass TEXT NOT NULL, modell TEXT NOT NULL, eingabe_token INTEGER NOT NULL, ausgabe_token "
    "INTEGER NOT NULL, wann_ms INTEGER NOT NULL);\n"
    "CREATE INDEX idx_llm_verbrauch_zeit ON llm_verbrauch(wann_ms);\n",
    // 12
    "CREATE TABLE assist_ergebnis (account TEXT NOT NULL, id TEXT NOT NULL, art TEXT NOT NULL, "
    "stand TEXT NOT NULL, inhalt TEXT NOT NULL, modell TEXT NOT NULL, wann_ms INTEGER NOT NULL, "
    "PRIMARY KEY (account, id, art));\n",
    // 13
    "CREATE TABLE anreden (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, "
    "adresse TEXT NOT NULL " KELVO_ADRESSPRUEFUNG
    ", anrede TEXT NOT NULL CHECK (anrede IN ('du', 'sie')), herkunft TEXT NOT NULL CHECK "
    "(herkunft IN ('gesetzt', 'erschlossen')), wann_ms INTEGER NOT NULL, PRIMARY KEY (account, "
    "adresse));\n",
    // 14
    "CREATE TABLE kontakte (id TEXT NOT NULL CHECK (length(id) > 0), account TEXT NOT NULL "
    "REFERENCES accounts(id) ON DELETE CASCADE, display_name TEXT NOT NULL DEFAULT '', "
    "sortier_name TEXT NOT NULL DEFAULT '', telefone TEXT NOT NULL DEFAULT '[]', organisation "
    "TEXT, extensions TEXT NOT NULL DEFAULT '{}', PRIMARY KEY (account, id));\n"
    "CREATE INDEX idx_kontakte_name ON kontakte(account, sortier_name, id);\n"
    "CREATE TABLE kontakt_adressen (account TEXT NOT NULL, kontakt TEXT NOT NULL, adresse TEXT "
    "NOT NULL " KELVO_ADRESSPRUEFUNG
    ", anzeige TEXT NOT NULL, rang INTEGER NOT NULL, PRIMARY KEY (account, kontakt, adresse), "
    "FOREIGN KEY (account, kontakt) REFERENCES kontakte(account, id) ON DELETE CASCADE);\n"
    "CREATE INDEX idx_kontakt_adressen_suche ON kontakt_adressen(account, adresse);\n"
    "CREATE TABLE termine (id TEXT NOT NULL CHECK (length(id) > 0), account TEXT NOT NULL "
    "REFERENCES accounts(id) ON DELETE CASCADE, collection TEXT NOT NULL DEFAULT '', titel TEXT "
    "NOT NULL DEFAULT '', beginn_ms INTEGER NOT NULL, ende_ms INTEGER NOT NULL CHECK (ende_ms >= "
    "beginn_ms), ende_wirksam INTEGER GENERATED ALWAYS AS (max(ende_ms, beginn_ms + 1)) STORED, "
    "ganztaegig INTEGER NOT NULL DEFAULT 0, ort TEXT, organisator TEXT, teilnehmer TEXT NOT NULL "
    "DEFAULT '[]', wiederholung TEXT, extensions TEXT NOT NULL DEFAULT '{}', PRIMARY KEY "
    "(account, id));\n"
    "CREATE INDEX idx_termine_fenster ON termine(account, ende_wirksam);\n"
    "CREATE TABLE aufgaben (id TEXT NOT NULL CHECK (length(id) > 0), account TEXT NOT NULL "
    "REFERENCES accounts(id) ON DELETE CASCADE, titel TEXT NOT NULL DEFAULT '', faellig_ms "
    "INTEGER, erledigt INTEGER NOT NULL DEFAULT 0, quelle_nachricht TEXT, extensions TEXT NOT "
    "NULL DEFAULT '{}', PRIMARY KEY (account, id));\n"
    "CREATE INDEX idx_aufgaben_faellig ON aufgaben(account, erledigt, faellig_ms);\n"
    "CREATE INDEX idx_aufgaben_quelle ON aufgaben(account, quelle_nachricht);\n"
    "CREATE TABLE notizen (id TEXT NOT NULL CHECK (length(id) > 0), account TEXT NOT NULL "
    "REFERENCES accounts(id) ON DELETE CASCADE, titel TEXT NOT NULL DEFAULT '', text TEXT NOT "
    "NULL DEFAULT '', erstellt_ms INTEGER NOT NULL, geaendert_ms INTEGER NOT NULL, PRIMARY KEY "
    "(account, id));\n"
    "CREATE INDEX idx_notizen_geaendert ON notizen(account, geaendert_ms DESC, id);\n",
    // 15
    "ALTER TABLE kontakte ADD COLUMN ordner TEXT NOT NULL DEFAULT '';\n"
    "CREATE INDEX idx_kontakte_ordner ON kontakte(account, ordner, sortier_name, "
    "id);\n" KELVO_PIM_ORDNER("kontaktordner"),
    // 16: rows at or below the mark wait for the back-fill; the triggers keep the rest.
    "CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, from_email, empfaenger, "
    "body_text, content='messages', content_rowid='rowid', tokenize='unicode61 "
    "remove_diacritics 2');\n"
    "INSERT INTO meta (key, value) VALUES ('volltext_aufbau', (SELECT CAST(COALESCE(MAX(rowid), "
    "0) AS TEXT) FROM messages)) ON CONFLICT(key) DO UPDATE SET value = excluded.value;\n"
    "CREATE TRIGGER mail_fts_ein AFTER INSERT ON messages WHEN new.rowid > " KELVO_FTS_MARKE
    " BEGIN INSERT INTO mail_fts(rowid, subject, from_name, from_email, empfaenger, body_text) "
    "VALUES (new.rowid, new.subject, new.from_name, new.from_email, new.empfaenger, "
    "new.body_text); END;\n"
    "CREATE TRIGGER mail_fts_weg AFTER DELETE ON messages WHEN old.rowid > " KELVO_FTS_MARKE
    " BEGIN INSERT INTO mail_fts(mail_fts, rowid, subject, from_name, from_email, empfaenger, "
    "body_text) VALUES ('delete', old.rowid, old.subject, old.from_name, old.from_email, "
    "old.empfaenger, old.body_text); END;\n"
    "CREATE TRIGGER mail_fts_neu AFTER UPDATE ON messages WHEN old.rowid > " KELVO_FTS_MARKE
    " AND (old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name OR "
    "old.from_email IS NOT new.from_email OR old.empfaenger IS NOT new.empfaenger OR "
    "old.body_text IS NOT new.body_text) BEGIN INSERT INTO mail_fts(mail_fts, rowid, subject, "
    "from_name, from_email, empfaenger, body_text) VALUES ('delete', old.rowid, old.subject, "
    "old.from_name, old.from_email, old.empfaenger, old.body_text); INSERT INTO mail_fts(rowid, "
    "subject, from_name, from_email, empfaenger, body_text) VALUES (new.rowid, new.subject, "
    "new.from_name, new.from_email, new.empfaenger, new.body_text); END;\n",
    // 17
    "ALTER TABLE notizen ADD COLUMN html TEXT NOT NULL DEFAULT '';\n",
    // 18
    "ALTER TABLE kontakte ADD COLUMN anschrift TEXT;\n",
    // 19
    "CREATE TABLE gesendet_an (schluessel TEXT PRIMARY KEY, adresse TEXT NOT NULL, name TEXT, "
    "anzahl INTEGER NOT NULL DEFAULT 1, zuletzt_ms INTEGER NOT NULL DEFAULT 0);\n",
    // 20
    "ALTER TABLE termine ADD COLUMN nachricht TEXT;\n",
    // 21
    "CREATE TABLE adressen_bekannt (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE "
    "CASCADE, schluessel TEXT NOT NULL, adresse TEXT NOT NULL, name TEXT, anzahl INTEGER NOT "
    "NULL DEFAULT 1, PRIMARY KEY (account, schluessel));\n",
    // 22
    "CREATE TABLE kategorien_bekannt (name TEXT PRIMARY KEY, zuletzt INTEGER NOT NULL);\n",
    // 23
    "ALTER TABLE outbox ADD COLUMN new_id TEXT;\n",
    // 24
    "ALTER TABLE messages ADD COLUMN einladung_art TEXT;\n"
    "ALTER TABLE messages ADD COLUMN einladung_zusage TEXT;\n",
    // 25
    "ALTER TABLE notizen ADD COLUMN ordner TEXT NOT NULL DEFAULT '';\n"
    "CREATE INDEX IF NOT EXISTS idx_notizen_ordner ON notizen(account, ordner);\n",
    // 26
    "ALTER TABLE aufgaben ADD COLUMN ordner TEXT NOT NULL DEFAULT '';\n"
    "CREATE INDEX IF NOT EXISTS idx_aufgaben_ordner ON aufgaben(account, "
    "ordner);\n" KELVO_PIM_ORDNER("aufgabenordner") KELVO_PIM_ORDNER("notizordner"),
    // 27
    "CREATE TABLE eigene_adressen (adresse TEXT PRIMARY KEY " KELVO_ADRESSPRUEFUNG
    ", wann_ms INTEGER NOT NULL);\n",
    // 28
    "ALTER TABLE sync_state ADD COLUMN completed_at INTEGER;\n",
    // 29: the expression is the one the lookup of completed moves uses.
    "CREATE INDEX idx_outbox_completed_move ON outbox(account, json_extract(CASE WHEN "
    "json_valid(payload) THEN payload END, '$.Move.id'), done_at) WHERE done_at IS NOT NULL AND "
    "new_id IS NOT NULL;\n",
    // 30
    "ALTER TABLE llm_verbrauch ADD COLUMN conversation_id INTEGER;\n"
    "CREATE INDEX idx_llm_usage_conversation_time ON llm_verbrauch(conversation_id, wann_ms);\n",
    // 31: message and unread counts per folder and a stamp that moves whenever
    // a folder's membership or order changes, kept by triggers so that every
    // writer (also a build that knows only version 30) keeps them exact; rows
    // are never removed, so a stamp never repeats. The page indexes carry the
    // lists' full order.
    "CREATE TABLE ordner_bestand (account TEXT NOT NULL, folder TEXT NOT NULL, anzahl INTEGER "
    "NOT NULL, ungelesen INTEGER NOT NULL, stand INTEGER NOT NULL, PRIMARY KEY (account, "
    "folder)) WITHOUT ROWID;\n"
    "INSERT INTO ordner_bestand (account, folder, anzahl, ungelesen, stand) SELECT account, "
    "folder, count(*), sum(is_read = 0), 0 FROM messages GROUP BY account, "
    "folder;\n" KELVO_BESTAND_EIN_WEG
    "CREATE TRIGGER ordner_bestand_um AFTER UPDATE OF id, account, folder, received_at, is_read "
    "ON messages WHEN old.id IS NOT new.id OR old.account IS NOT new.account OR old.folder IS "
    "NOT new.folder OR old.received_at IS NOT new.received_at BEGIN UPDATE ordner_bestand SET "
    "anzahl = anzahl - 1, ungelesen = ungelesen - (old.is_read = 0), stand = stand + 1 WHERE "
    "account = old.account AND folder = old.folder; INSERT INTO ordner_bestand (account, "
    "folder, anzahl, ungelesen, stand) VALUES (new.account, new.folder, 1, new.is_read = 0, 1) "
    "ON CONFLICT (account, folder) DO UPDATE SET anzahl = anzahl + 1, ungelesen = ungelesen + "
    "(new.is_read = 0), stand = stand + 1; END;\n"
    "CREATE TRIGGER ordner_bestand_gelesen AFTER UPDATE OF is_read ON messages WHEN "
    "old.is_read IS NOT new.is_read AND old.id IS new.id AND old.account IS new.account AND "
    "old.folder IS new.folder AND old.received_at IS new.received_at BEGIN UPDATE "
    "ordner_bestand SET ungelesen = ungelesen + (new.is_read = 0) - (old.is_read = 0) WHERE "
    "account = new.account AND folder = new.folder; END;\n"
    "DROP INDEX idx_messages_folder;\n"
    "CREATE INDEX idx_messages_ordner_seite ON messages(account, folder, received_at DESC, id "
    "DESC);\n"
    "CREATE INDEX idx_messages_konto_seite ON messages(account, received_at DESC, id DESC, "
    "folder);\n",
    // 32: a stamp per account that moves whenever a message's read flag
    // changes, so figures kept about an account's unread mail can tell that
    // they still hold, even when flips cancel out in a folder's count. Kept by
    // a trigger like the folder counts; rows are never removed. IF NOT EXISTS:
    // a file taken back to version 30 by dropping only the counts still has it.
    "CREATE TABLE IF NOT EXISTS konto_lesestand (account TEXT PRIMARY KEY, stand INTEGER NOT "
    "NULL) WITHOUT ROWID;\n" KELVO_LESESTAND,
    // 33: when an order's last counted attempt failed, so the next waits its
    // back-off; and the messages whose order ended without reaching the
    // provider, which the next pass reads again from the provider.
    "ALTER TABLE outbox ADD COLUMN versucht_at INTEGER;\n"
    "CREATE TABLE nachlesen (account TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, "
    "id TEXT NOT NULL, PRIMARY KEY (account, id)) WITHOUT ROWID;\n",
    // 34: the follow-up check asks each due condition for a reply in one thread in time order,
    // and for messages with missing headers; both read the whole account without these. The
    // thread index gains the id, so the reply comes in (received_at, id) order from it; the
    // second index holds only messages with a missing header or date.
    "DROP INDEX idx_messages_thread;\n" KELVO_FADEN_KOPF_INDIZES,
    // 35: a done send or draft no longer keeps its message (earlier versions
    // kept it as a list of numbers, four times its size); the rest of its
    // payload stays for the outbox's view.
    "UPDATE outbox SET payload = json_set(payload, '$.Send.raw_mime', '') WHERE done_at IS NOT "
    "NULL AND json_type(CASE WHEN json_valid(payload) THEN payload END, '$.Send.raw_mime') IS NOT "
    "NULL;\n"
    "UPDATE outbox SET payload = json_set(payload, '$.SaveDraft.raw_mime', '') WHERE done_at IS "
    "NOT NULL AND json_type(CASE WHEN json_valid(payload) THEN payload END, "
    "'$.SaveDraft.raw_mime') IS NOT NULL;\n",  // 36: what orders mails of the same arrival second:
                                               // the Date header in
    // milliseconds (the least integer while unknown, so such mails come after
    // the others) and the UID that a standard account's id carries (0 for the
    // other kinds, where the id decides). No header of a stored mail was kept,
    // so its Date stays unknown until the mail is stored again. The page
    // indexes, the folder stamp and the read-flag trigger follow the order;
    // the stamps move once, as the order of tied mails may have changed.
    "ALTER TABLE messages ADD COLUMN kopf_datum INTEGER NOT NULL DEFAULT -9223372036854775808;\n"
    "ALTER TABLE messages ADD COLUMN uid INTEGER NOT NULL DEFAULT 0;\n"
    "UPDATE messages SET uid = kelvo_mail_uid(id) WHERE kelvo_mail_uid(id) <> 0;\n"
    "UPDATE ordner_bestand SET stand = stand + 1;\n"
    "DROP TRIGGER ordner_bestand_um;\n"
    "DROP TRIGGER ordner_bestand_gelesen;\n" KELVO_BESTAND_UM_GELESEN
    "DROP INDEX idx_messages_ordner_seite;\n"
    "DROP INDEX idx_messages_konto_seite;\n" KELVO_SEITENINDIZES,
    // 37: every folder step asks for the folder's placeholders in id order;
    // without an index of its own SQLite took the primary key for that order
    // and read every row of the account (half a second at 100,000 mails).
    // Placeholders are rare, so the index stays small.
    KELVO_PLATZHALTERINDEX,
    // 38: the keys of mails whose search-index document is still to be built,
    // kept here so that an index write that fails (a full disk) loses none.
    "CREATE TABLE indexwarte (doc_key TEXT PRIMARY KEY) WITHOUT ROWID;\n",
    // 39: whether the server named the order's message unknown in its last failure, beside
    // that failure's text; NULL in rows written before, which only their text tells.
    "ALTER TABLE outbox ADD COLUMN last_error_unbekannt INTEGER;\n",
    // 40: whether that failure was the provider's own send journal, not the server; NULL in rows
    // written before, which only their text tells.
    "ALTER TABLE outbox ADD COLUMN last_error_journal INTEGER;\n",
    // 41: MIME mail counts every part that is no body as an attachment now, so a stored
    // position may name another part: the lists of such mail are read again when it is
    // opened (an empty list beside the attachment mark asks for that).
    "UPDATE messages SET anhaenge = '[]' WHERE anhaenge <> '[]' AND account IN (SELECT id FROM "
    "accounts WHERE backend IN ('imap', 'jmap'));\n",
    // 42: a name is found among every To and Cc recipient, not only in the list's label of the
    // first, and a prefix of three characters reads one list of its own instead of merging
    // every word it starts. The index is built again by the back-fill from the top.
    "ALTER TABLE messages ADD COLUMN empfaenger_alle TEXT GENERATED ALWAYS AS "
    "(" KELVO_ALLE_EMPFAENGER
    ") VIRTUAL;\n"
    "DROP TRIGGER mail_fts_ein;\n"
    "DROP TRIGGER mail_fts_weg;\n"
    "DROP TRIGGER mail_fts_neu;\n"
    "DROP TABLE mail_fts;\n"
    "CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, from_email, empfaenger_alle, "
    "body_text, content='messages', content_rowid='rowid', tokenize='unicode61 "
    "remove_diacritics 2', prefix='3');\n"
    "INSERT INTO meta (key, value) VALUES ('volltext_aufbau', (SELECT CAST(COALESCE(MAX(rowid), "
    "0) AS TEXT) FROM messages)) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value;\n" KELVO_FTS_AUSLOESER,
    // 43: which text each stored vector was made of (a digest), so that a mail with the same
    // text (moved to another folder, or a copy) takes that vector instead of asking the model.
    "CREATE TABLE embed_texte (doc_key TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES "
    "accounts(id) ON DELETE CASCADE, summe TEXT NOT NULL) WITHOUT ROWID;\n"
    "CREATE INDEX idx_embed_texte_summe ON embed_texte(summe);\n",
    // 44: the full-text index merges its segments only once 64 wait on one level, all of them
    // at once, instead of four at a time after every commit, and writes its pending terms once
    // per transaction of a sync's size. On a first sync's text, merging what had just been
    // written was about two fifths of the index's own time. At most 64 segments a level keep a
    // search's reads few; what a search finds is the same.
    "INSERT INTO mail_fts (mail_fts, rank) VALUES ('automerge', 0);\n"
    "INSERT INTO mail_fts (mail_fts, rank) VALUES ('crisismerge', 64);\n"
    "INSERT INTO mail_fts (mail_fts, rank) VALUES ('hashsize', 8388608);\n",
    // 45: without merges as it writes, the index merged 64 segments in one commit, a commit of
    // 1.6 s in a sync of 100,000 mails (0.3 s at most before step 44), and later all of a level
    // of such at once. Merging sixteen at a time, a share at each commit, keeps every commit
    // short and most of the gain (FTS5 alone over 100,000 mails: 20.5 s, 18.7 without merges,
    // 30.7 at the defaults).
    "INSERT INTO mail_fts (mail_fts, rank) VALUES ('automerge', 16);\n",
    // 46: the columns a list reads stand ahead of the bodies, so that a row whose body runs
    // into overflow pages still gives them from its leaf (before, columns added later lay
    // behind the body and about half the rows of a page read an overflow page for them). The
    // table is written anew with every row under its rowid, which the full-text index and the
    // vectors name; its indexes and triggers are made again as they were.
    KELVO_NACHRICHTEN_NEU_BIS_UID
    "an_liste TEXT NOT NULL DEFAULT '[]', cc_liste TEXT NOT NULL "
    "DEFAULT '[]', body_text TEXT, body_html TEXT, extensions TEXT NOT NULL DEFAULT '{}', "
    "empfaenger_alle TEXT GENERATED ALWAYS AS (" KELVO_ALLE_EMPFAENGER
    ") VIRTUAL, PRIMARY KEY (account, id));\n"
    "INSERT INTO messages_neu (rowid, id, account, folder, thread, from_email, from_name, "
    "subject, received_at, is_read, is_flagged, empfaenger, has_attachments, antwort, "
    "anlass_art, anlass_start, anlass_ende, anlass_ort, kategorien, anhaenge, einladung_art, "
    "einladung_zusage, kopf_datum, uid, an_liste, cc_liste, body_text, body_html, extensions) "
    "SELECT rowid, id, account, folder, thread, from_email, from_name, subject, received_at, "
    "is_read, is_flagged, empfaenger, has_attachments, antwort, anlass_art, anlass_start, "
    "anlass_ende, anlass_ort, kategorien, anhaenge, einladung_art, einladung_zusage, "
    "kopf_datum, uid, an_liste, cc_liste, body_text, body_html, extensions FROM messages ORDER "
    "BY rowid;\n"
    // The old table's pages are not zeroed one by one (SQLite would keep each page's former
    // content in memory until the commit, the table's size); the open gives them back after it.
    "PRAGMA secure_delete = FAST;\n"
    "DROP TABLE messages;\n"
    "PRAGMA secure_delete = ON;\n"
    "ALTER TABLE messages_neu RENAME TO messages;\n" KELVO_FADEN_KOPF_INDIZES KELVO_SEITENINDIZES
        KELVO_PLATZHALTERINDEX KELVO_BESTAND_EIN_WEG KELVO_BESTAND_UM_GELESEN KELVO_LESESTAND
            KELVO_FTS_AUSLOESER,
    // 47: a writer that sets the mark `volltext_spaeter` inside its transaction has the new
    // rows' full-text entries written at its end, in one statement: SQLite 3.40's full-text
    // table writes its pending terms at every statement savepoint, so that a first sync wrote
    // the index in small pieces after every statement and merged them again (three times the
    // leaves, most of the index's time). Until then the rows wait in `volltext_spaeter`; a
    // change or delete of such a row leaves the index alone. The mark never outlives the
    // transaction; what the search finds is the same.
    "CREATE TABLE volltext_spaeter (rowid INTEGER PRIMARY KEY);\n"
    "DROP TRIGGER mail_fts_ein;\n"
    "DROP TRIGGER mail_fts_weg;\n"
    "DROP TRIGGER mail_fts_neu;\n" KELVO_FTS_AUSLOESER_AM_ENDE,
    // 48: the full-text index lives in a file of its own, volltext.db, written by a thread with
    // its own connection beside the writers of this file (its work was most of a first sync's
    // writer). Every writer of `messages` notes the rows whose searched columns changed; the
    // index applies the notes in order and keeps how far it got in its own file, so applying
    // a note twice changes nothing. The index file is built from the notes of every row.
    "PRAGMA secure_delete = FAST;\n"
    "DROP TRIGGER mail_fts_ein;\n"
    "DROP TRIGGER mail_fts_weg;\n"
    "DROP TRIGGER mail_fts_neu;\n"
    "DROP TABLE mail_fts;\n"
    "DROP TABLE volltext_spaeter;\n"
    "PRAGMA secure_delete = ON;\n"
    "DELETE FROM meta WHERE key IN ('volltext_aufbau', 'volltext_spaeter');\n"
    "CREATE TABLE volltext_notizen (nr INTEGER PRIMARY KEY AUTOINCREMENT, zeile INTEGER NOT "
    "NULL);\n" KELVO_VOLLTEXT_EIN_WEG
    "CREATE TRIGGER volltext_neu AFTER UPDATE ON messages WHEN old.rowid IS NOT new.rowid OR "
    "old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name OR old.from_email IS "
    "NOT new.from_email OR old.an_liste IS NOT new.an_liste OR old.cc_liste IS NOT new.cc_liste "
    "OR old.body_text IS NOT new.body_text BEGIN INSERT INTO volltext_notizen (zeile) SELECT "
    "old.rowid UNION SELECT new.rowid; END;\n",
    // 49: the bodies live in a table of their own under the message's rowid, and the list's
    // preview (the text body's first 160 characters, as the list read them) beside the list
    // columns: a page of the list reads only small rows, none of them into an overflow page.
    // A new row's body is written in the transaction of its row (its note is applied after
    // the commit); a changed body notes its row, a removed row takes its body along.
    "CREATE TABLE message_bodies (zeile INTEGER PRIMARY KEY, body_text TEXT, body_html TEXT);\n"
    "INSERT INTO message_bodies (zeile, body_text, body_html) SELECT rowid, body_text, "
    "body_html FROM messages ORDER BY rowid;\n" KELVO_NACHRICHTEN_NEU_BIS_UID
    "vorschau TEXT, an_liste TEXT NOT NULL DEFAULT '[]', cc_liste "
    "TEXT NOT NULL DEFAULT '[]', extensions TEXT NOT NULL DEFAULT '{}', empfaenger_alle TEXT "
    "GENERATED ALWAYS AS (" KELVO_ALLE_EMPFAENGER
    ") VIRTUAL, PRIMARY KEY (account, id));\n"
    "INSERT INTO messages_neu (rowid, id, account, folder, thread, from_email, from_name, "
    "subject, received_at, is_read, is_flagged, empfaenger, has_attachments, antwort, "
    "anlass_art, anlass_start, anlass_ende, anlass_ort, kategorien, anhaenge, einladung_art, "
    "einladung_zusage, kopf_datum, uid, vorschau, an_liste, cc_liste, extensions) SELECT rowid, "
    "id, account, folder, thread, from_email, from_name, subject, received_at, is_read, "
    "is_flagged, empfaenger, has_attachments, antwort, anlass_art, anlass_start, anlass_ende, "
    "anlass_ort, kategorien, anhaenge, einladung_art, einladung_zusage, kopf_datum, uid, "
    "substr(body_text, 1, 160), an_liste, cc_liste, extensions FROM messages ORDER BY rowid;\n"
    "PRAGMA secure_delete = FAST;\n"
    "DROP TABLE messages;\n"
    "PRAGMA secure_delete = ON;\n"
    "ALTER TABLE messages_neu RENAME TO messages;\n" KELVO_FADEN_KOPF_INDIZES KELVO_SEITENINDIZES
        KELVO_PLATZHALTERINDEX KELVO_BESTAND_EIN_WEG KELVO_BESTAND_UM_GELESEN KELVO_LESESTAND
            KELVO_VOLLTEXT_EIN_WEG
    "CREATE TRIGGER volltext_neu AFTER UPDATE ON messages WHEN old.rowid IS NOT new.rowid OR "
    "old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name OR old.from_email IS "
    "NOT new.from_email OR old.an_liste IS NOT new.an_liste OR old.cc_liste IS NOT new.cc_liste "
    "BEGIN INSERT INTO volltext_notizen (zeile) SELECT old.rowid UNION SELECT new.rowid; END;\n"
    "CREATE TRIGGER koerper_weg AFTER DELETE ON messages BEGIN DELETE FROM message_bodies WHERE "
    "zeile = old.rowid; END;\n"
    "CREATE TRIGGER koerper_neu AFTER UPDATE OF body_text ON message_bodies WHEN old.body_text IS "
    "NOT new.body_text BEGIN INSERT INTO volltext_notizen (zeile) VALUES (new.zeile); END;\n",
    // 50: a text body stored after its row, in a transaction of its own, notes the row too: the
    // row's own note may have been applied before the body was there. The new note takes the
    // place of the row's earlier ones (applying a note reads the row as it stands), so that a
    // body stored with its row leaves one note, as before, and the index applies each row once.
    // A body without text changes nothing the index holds.
    "CREATE INDEX volltext_notizen_zeile ON volltext_notizen(zeile);\n"
    "CREATE TRIGGER koerper_ein AFTER INSERT ON message_bodies WHEN new.body_text IS NOT NULL "
    "BEGIN DELETE FROM volltext_notizen WHERE zeile = new.zeile; INSERT INTO volltext_notizen "
    "(zeile) VALUES (new.zeile); END;\n",
};

#undef KELVO_ADRESSPRUEFUNG
#undef KELVO_FTS_MARKE
#undef KELVO_FTS_SPAETER
#undef KELVO_FTS_WARTET
#undef KELVO_PIM_ORDNER
#undef KELVO_ALLE_EMPFAENGER
#undef KELVO_EMPFAENGERLISTE
#undef KELVO_BESTAND_EIN_WEG
#undef KELVO_BESTAND_UM_GELESEN
#undef KELVO_LESESTAND
#undef KELVO_FADEN_KOPF_INDIZES
#undef KELVO_SEITENINDIZES
#undef KELVO_PLATZHALTERINDEX
#undef KELVO_FTS_AUSLOESER
#undef KELVO_FTS_AUSLOESER_AM_ENDE
#undef KELVO_VOLLTEXT_EIN_WEG
#undef KELVO_NACHRICHTEN_NEU_BIS_UID

}  // namespace kelvo::store
