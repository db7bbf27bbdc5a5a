// Sample mode ("Attrappen"): what the client answers when the page runs
// outside the application. Nothing is stored; the sample mailbox lives in
// memory for the page's life.

import * as daten from './attrappen_daten';

type Argumente = Record<string, any>;

export const KEIN_MODELL = 'Im Attrappen-Betrieb gibt es kein Modell. Start über die Fenra Kelvo-Hülle.';
export const NUR_IN_DER_HUELLE = 'Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.';

const NICHTS = new Set([
  'erinnerung_einstellen', 'erinnerung_quittieren', 'folder_favorit', 'folder_reihenfolge', 'set_aufbewahrung',
  'set_eingeklappt', 'gelesen', 'markiert', 'beantwortet', 'kategorien_setzen', 'kategorie_farbe_setzen',
  'kategorie_vergessen', 'bearbeitung_verwerfen', 'medien_sperren', 'weiterleitung_freigeben', 'meldungen_setzen',
  'meldungen_fuer_setzen', 'protokoll_marke', 'ki_gesperrt_setzen', 'ki_automatisch_setzen', 'entwurf_vermerken',
  'ki_laenge_setzen', 'ki_umfang_setzen', 'bin_ich_setzen', 'klick_liest_setzen', 'telefon_waehlt_setzen',
  'fenster_schliessen', 'notizordner_rang', 'aufgabenordner_rang', 'kontaktordner_rang', 'favoriten_reihe_setzen',
  'set_kel_mail_disclosure_enabled', 'signaturen_setzen', 'signatur_angaben_setzen',
]);
const LEERE_LISTE = new Set([
  'erinnerungen', 'trennen_verlust', 'kategorie_farben', 'werkzeug_liste', 'werkzeug_rechte', 'postausgang', 'ki_gesperrt',
  'assist_vorhanden', 'entwuerfe_vorhanden', 'ki_umfaenge', 'anreden', 'eigene_adressen', 'kel_window_events',
  'kontakte_suchen', 'aufgaben_zu_nachricht', 'favoriten_reihe', 'signaturen',
]);
const NULL = new Set(['hinweis', 'entwurf_vermerk', 'anrede', 'kontakt_zu_adresse', 'kel_window_transfer']);
const FALSCH = new Set([
  'has_model', 'mail_folder_capability', 'eingeklappt',
  'telefon_waehlt', 'kel_window_focus', 'aufgabe_loeschen', 'anrede_vergessen',
]);
const WAHR = new Set(['kann_abwesenheit', 'meldungen_an', 'ki_automatisch', 'klick_liest']);
const NULL_ZAHL = new Set(['sync_stand', 'aufbewahrung', 'postausgang_anstossen', 'ordner_nachziehen']);
const OHNE_MODELL = new Set(['assist', 'assist_task', 'schreibhilfe', 'schreibwunsch']);
const EIGENE_ABSAGE: Record<string, string> = {
  kel_server_decide: 'Freigaben am Kel-Server gibt es nur in der installierten App.',
  datenschutz_anfordern: 'Nur in Fenra Kelvo verfügbar',
  agent_mail_editor: 'Im Attrappenbetrieb lässt sich der Entwurf nicht in Verfassen öffnen.',
};
// These have no sample branch: views test isLive before calling them.
const OHNE_ATTRAPPE = [
  /^computer_/, /^mcp_/, /^agent_desktop_/, /^agent_dokument_importieren$/, /^agent_document_preview$/,
  /^agent_dokument_speichern$/, /^agent_dataloader_/, /^agent_ablauf_steuern$/, /^anbindung/, /^agent_gedaechtnis_/,
  /^agent_kontext_einstellen$/, /^agent_aufbewahrung_einstellen$/, /^agent_bereinigung_/, /^agent_thema_verbinden$/,
  /^agent_abschnitt_sperren$/, /^agent_erinnerung_/, /^agent_einstellen$/, /^agent_evaluation_/, /^agent_entscheiden$/,
  /^manage_mail_folder$/, /^agent_office_/, /^agent_files_grant_root$/, /^kel_window_(open|dock|pin|relay)$/,
];

const FESTE: Record<string, () => unknown> = {
  erinnerung_vorlauf: () => 15,
  fassung: () => '',
  ki_laenge: () => 'mittel',
  kalender_farben: () => ({}),
  windows_identitaet: () => ({ adresse: null, benutzer: '', domaene: null, ewsServer: null, windows: false }),
  account_inventory: () => ({ contacts: 0, calendar: 0, contactsConnected: null, calendarConnected: null }),
  sync_fortschritt: () => ({ laeuft: false, ordner: '', ordnerFertig: 0, ordnerGesamt: 0, geholt: 0, erwartet: 0, dauerMs: 0, restMs: null }),
  datenschutz_stand: () => ({ aktiv: false, angefordert: false, fehler: null }),
  plugin_hol_stand: () => ({ laeuft: false, phase: '', geholt: 0, gesamt: 0, text: '', klage: '', fassung: '', neustart: false, bestaetigung: null }),
  plugin_nachschub: () => ({ da: false, fassung: '', paket: '', hinweise: '' }),
  schriften_stand: () => ({ da: false, familien: 0, dateien: 0, quellen: [], ordner: '', klagen: [] }),
  diktat_lage: () => ({ hier: false, name: '' }),
  protokoll_stand: () => ({ pfad: '', zeilen: 0, laengsteBlockadeMs: 0 }),
  modell_lesen: () => ({ url: '', modell: '', hatSchluessel: false, bereit: false, denken: false, einbettModell: '', einbettBreite: 0, einbettRueckstand: 0 }),
  verbrauch: () => ({ eingabeToken: 0, ausgabeToken: 0, aufrufe: 0, zeilen: [] }),
  bestand: () => ({ kontakte: 0, termine: 0, aufgabenOffen: 0, aufgabenUeberfaellig: 0, notizen: 0 }),
  notiz_loeschen: () => ({ weg: false, hinweis: null }),
  kel_mail_disclosure: () => ({ enabled: true, senderName: '', html: '' }),
  smtp_mail_feedback: () => ({ state: 'demo' }),
  plugin_editor: () => ({
    da: false, name: 'Editor', klage: 'Der eingebaute Editor läuft nur in der Fenra Kelvo-Hülle, nicht im Browser.',
    fassung: '', endungen: [], vorlagen: [],
  }),
  antwort_suchen: () => ({ treffer: [], hinweis: 'Ohne den Kern gibt es hier keine Ablage, in der sich suchen ließe.' }),
  ueber: () => ({ fassung: '—', herausgeber: 'Brenk Systeme GmbH', pluginordner: '—' }),
  rueckmeldung_umstaende: () => ({
    sender: daten.KONTEN[0].adresse, recipient: 'support@brenk-systeme.de', fassung: '—', system: '—', postfaecher: '—', protokoll: '',
  }),
  regeln: () => ({ regelnGefuehrt: true, regeln: [] }),
  update_pruefen: () => ({ verfuegbar: true, fassung: '0.5.0', hinweise: 'Attrappe: neue Ansichten und kleinere Korrekturen.' }),
};

function mitArgumenten(befehl: string, a: Argumente): unknown {
  switch (befehl) {
    case 'werkzeug_freigeben':
      return { marke: a.marke, ja: a.ja, attrappe: true, rueckfrage: null, ergebnis: a.ja ? 'Attrappe: zugelassen.' : 'Attrappe: abgelehnt.' };
    case 'werkzeug_rufen':
      return {
        ergebnis: null,
        rueckfrage: {
          marke: `attrappe-${a.werkzeug}`,
          werkzeug: a.werkzeug,
          text: `Das Werkzeug „${a.werkzeug}“ möchte etwas tun. Ohne die Fenra Kelvo-Huelle passiert dabei nichts.`,
        },
      };
    default:
      return undefined;
  }
}

/** The sample answer of a command, or a rejection as the core would give it. */
export function attrappeAntworten(
  befehl: string,
  a: Argumente,
  ohneAttrappe: (befehl: string, a: Argumente) => Promise<unknown>,
): Promise<unknown> {
  if (NICHTS.has(befehl)) {
    if (befehl.endsWith('_rang')) daten.ordnerReihen(befehl, a.kennungen);
    return Promise.resolve(undefined);
  }
  if (LEERE_LISTE.has(befehl)) return Promise.resolve([]);
  if (NULL.has(befehl)) return Promise.resolve(null);
  if (FALSCH.has(befehl)) return Promise.resolve(false);
  if (WAHR.has(befehl)) return Promise.resolve(true);
  if (NULL_ZAHL.has(befehl)) return Promise.resolve(0);
  if (OHNE_MODELL.has(befehl)) return Promise.reject(KEIN_MODELL);
  if (befehl in EIGENE_ABSAGE) return Promise.reject(EIGENE_ABSAGE[befehl]);
  if (befehl in FESTE) return Promise.resolve(FESTE[befehl]());
  const mit = mitArgumenten(befehl, a);
  if (mit !== undefined) return Promise.resolve(mit);
  if (OHNE_ATTRAPPE.some((m) => m.test(befehl))) return ohneAttrappe(befehl, a);
  const antwort = daten.antworten(befehl, a);
  if (antwort.gefunden) return antwort.fehler ? Promise.reject(antwort.fehler) : Promise.resolve(antwort.wert);
  return Promise.reject(NUR_IN_DER_HUELLE);
}
