// The sample mailbox of the sample mode: two accounts with folders, mails,
// contacts, events, tasks, notes and files, a sample co-worker with canned
// answers and a sample Kel-Server. Changes live only as long as the page.

type Argumente = Record<string, any>;
type Antwort = { gefunden: boolean; wert?: unknown; fehler?: string };

const TAG = 86_400_000;
const jetzt = Date.now();
const heute = new Date(jetzt);
heute.setHours(0, 0, 0, 0);
const mitternacht = heute.getTime();

export const KONTEN = [
  { adresse: 'anna.berger@beispiel.de', name: 'Anna Berger', ordner: 5, nachrichten: 6, verbunden: true, protokoll: 'imap' },
  { adresse: 'team@beispiel.de', name: 'Team Beispiel', ordner: 2, nachrichten: 1, verbunden: false, protokoll: 'ews-geteilt' },
];
const HAUPT = KONTEN[0].adresse;

function ordner(id: string, name: string, role: string, konto = HAUPT, parent: string | null = null) {
  return { id, name, konto, parent, role, total: 0, unread: 0, onlineTotal: 0, onlineUnread: 0, favorit: role === 'inbox' };
}
const ORDNER = [
  ordner('INBOX', 'Posteingang', 'inbox'),
  ordner('Entwuerfe', 'Entwürfe', 'drafts'),
  ordner('Gesendet', 'Gesendet', 'sent'),
  ordner('Archiv', 'Archiv', 'archive'),
  ordner('Papierkorb', 'Papierkorb', 'trash'),
  ordner('INBOX', 'Posteingang', 'inbox', KONTEN[1].adresse),
  ordner('Ablage', 'Ablage', '', KONTEN[1].adresse),
];

// Mails of less than a day ago are kept in today also just after midnight: ages past 90 % of the
// time since midnight are squeezed into the rest of today, in the same order; younger ones keep
// their age, so late in the day nothing moves.
export function eingangszeit(vorMs: number, jetztMs: number, mitternachtMs: number): number {
  const heute = jetztMs - mitternachtMs;
  const fest = 0.9 * heute;
  if (vorMs >= TAG || vorMs <= fest) return jetztMs - vorMs;
  return jetztMs - (fest + ((vorMs - fest) * (heute - fest)) / (TAG - fest));
}
const eingang = (vorMs: number) => eingangszeit(vorMs, jetzt, mitternacht);

function mail(id: string, folder: string, von: [string, string], betreff: string, vorschau: string, vorMs: number, mehr: Argumente = {}): Argumente {
  return {
    id, folder, thread: id, fromLabel: von[0], fromEmail: von[1], initials: '', an: '', subject: betreff, preview: vorschau,
    receivedAt: eingang(vorMs), isRead: false, isFlagged: false, hasAttachments: false, antwort: '', anlass: null, kategorien: [],
    ...mehr,
  };
}
const MAILS = [
  mail('m1', 'INBOX', ['Jonas Keller', 'jonas.keller@beispiel.de'], 'Angebot für die Frühjahrsaktion', 'Hallo Anna, anbei das überarbeitete Angebot mit den neuen Staffelpreisen.', 25 * 60_000, { hasAttachments: true }),
  mail('m2', 'INBOX', ['Miriam Vogt', 'miriam.vogt@beispiel.de'], 'Termin: Abstimmung Messestand', 'Passt dir Donnerstag um 10 Uhr? Ich würde den Raum „Elbe“ buchen.', 3 * 3_600_000, {
    anlass: { art: 'termin', einladung: 'anfrage', zusage: 'offen', start: mitternacht + 3 * TAG + 10 * 3_600_000, ende: mitternacht + 3 * TAG + 11 * 3_600_000, ort: 'Raum Elbe', beantwortbar: true },
    _an: [HAUPT, 'felix.hartmann@beispiel.de'], _cc: ['lena.schubert@beispiel.de', HAUPT],
  }),
  mail('m3', 'INBOX', ['Stadtwerke Nord', 'service@stadtwerke-nord.example'], 'Ihre Jahresabrechnung 2026', 'Sehr geehrte Frau Berger, Ihre Jahresabrechnung steht im Kundenportal bereit.', 26 * 3_600_000, { isRead: true }),
  mail('m4', 'INBOX', ['Felix Hartmann', 'felix.hartmann@beispiel.de'], 'Re: Protokoll Teamsitzung', 'Danke fürs Protokoll! Zwei Ergänzungen zu Punkt 3 habe ich unten eingefügt.', 2 * TAG, { isRead: true, antwort: 'geantwortet', isFlagged: true }),
  mail('m5', 'Gesendet', ['Anna Berger', HAUPT], 'Protokoll Teamsitzung', 'Hallo zusammen, hier das Protokoll unserer Sitzung vom Montag.', 3 * TAG, { isRead: true, an: 'team@beispiel.de' }),
  mail('m6', 'Archiv', ['Lena Schubert', 'lena.schubert@beispiel.de'], 'Urlaubsvertretung im August', 'Ich übernehme gern vom 4. bis 15. August, sag mir nur, wo die Unterlagen liegen.', 12 * TAG, { isRead: true }),
  mail('m7', 'INBOX', ['Paketdienst Schnell', 'info@paket-schnell.example'], 'Ihre Sendung ist unterwegs', 'Verfolgen Sie Ihre Sendung über den Link in dieser Nachricht.', 7 * 3_600_000, {
    _html: '<p>Verfolgen Sie Ihre Sendung: <a href="https://paket-schnell.example/\u202Efdp.exe">Sendung verfolgen</a></p>' +
      '<p><img src="https://bilder.paket-schnell.example/zaehler.png" alt="Logo"></p><script>document.title = "gelaufen"</script>',
  }),
  mail('t1', 'INBOX', ['Kundenservice', 'kunden@beispiel.de'], 'Neue Anfrage über das Kontaktformular', 'Eine neue Anfrage zum Thema Lieferzeiten ist eingegangen.', 5 * 3_600_000, { _konto: KONTEN[1].adresse }),
];

function kontoVon(m: Argumente): string {
  return m._konto ?? HAUPT;
}
function ohneIntern({ _konto, _html, _an, _cc, ...rest }: Argumente) {
  void _konto;
  void _html;
  void _an;
  void _cc;
  return rest;
}
function mailsVon(konto: string | null, folder: string | null) {
  return MAILS.filter((m) => kontoVon(m) === (konto ?? HAUPT) && (folder == null || m.folder === folder))
    .sort((a, b) => b.receivedAt - a.receivedAt);
}
function ordnerZahlen(konto: string | null) {
  return ORDNER.filter((o) => o.konto === (konto ?? HAUPT)).map((o) => {
    const drin = mailsVon(konto, o.id);
    return { ...o, total: drin.length, unread: drin.filter((m) => !m.isRead).length, onlineTotal: drin.length, onlineUnread: drin.filter((m) => !m.isRead).length };
  });
}

const KONTAKTORDNER = [{ id: 'kontakte', name: 'Kontakte', konto: HAUPT, standard: true, anzahl: 3, rang: 0 }];
function kontakt(id: string, name: string, firma: string, adresse: string, telefone: string[], mehr: Argumente = {}) {
  return {
    id, konto: HAUPT, name, firma, adressen: [adresse], telefone, anschrift: null as Argumente | null, ordner: 'kontakte',
    anrede: '', anredeGesetzt: false, binIch: false, ...mehr,
  };
}
const KONTAKTE = [
  kontakt('k1', 'Jonas Keller', 'Keller & Söhne', 'jonas.keller@beispiel.de', ['+49 30 1234567'], {
    anrede: 'du', anredeGesetzt: true, anschrift: { art: 'geschaeftlich', strasse: 'Hafenstraße 12', plz: '20457', ort: 'Hamburg', region: '', land: 'Deutschland' },
  }),
  kontakt('k2', 'Miriam Vogt', 'Beispiel GmbH', 'miriam.vogt@beispiel.de', [], { anrede: 'sie' }),
  kontakt('k3', 'Felix Hartmann', 'Beispiel GmbH', 'felix.hartmann@beispiel.de', ['+49 40 7654321']),
];
function termin(id: string, titel: string, beginnMs: number, endeMs: number, mehr: Argumente = {}) {
  return {
    konto: HAUPT, id, titel, beginnMs, endeMs, ganztaegig: false, ort: '', nachricht: null as string | null, organisator: null as string | null,
    teilnehmer: [] as string[], serie: false, serienMaster: null as string | null, wiederholung: null as string | null, ...mehr,
  };
}
const STUNDE = 3_600_000;
// A weekly series on Mondays 09:00–09:30 from eight weeks back: the master is its first meeting.
const serienStart = mitternacht - ((heute.getDay() + 6) % 7) * TAG - 8 * 7 * TAG;
function montag(woche: number) {
  const d = new Date(serienStart);
  d.setDate(d.getDate() + 7 * woche);
  d.setHours(9, 0, 0, 0);
  return d.getTime();
}
const JOUR_FIXE = 'FREQ=WEEKLY;BYDAY=MO;COUNT=17';
const TERMINE = [
  termin('e1', 'Abstimmung Messestand', mitternacht + 3 * TAG + 10 * STUNDE, mitternacht + 3 * TAG + 11 * STUNDE, {
    ort: 'Raum Elbe', organisator: 'miriam.vogt@beispiel.de', teilnehmer: ['miriam.vogt@beispiel.de', 'felix.hartmann@beispiel.de', HAUPT],
  }),
  termin('e2', 'Zahnarzt', mitternacht + TAG + 8 * STUNDE, mitternacht + TAG + 9 * STUNDE, { nachricht: 'Versichertenkarte mitnehmen.' }),
  termin('e3', 'Betriebsausflug', Date.UTC(heute.getFullYear(), heute.getMonth(), heute.getDate() + 7), Date.UTC(heute.getFullYear(), heute.getMonth(), heute.getDate() + 8), {
    ganztaegig: true, ort: 'Ostsee', nachricht: 'Abfahrt 8 Uhr am Werkstor.',
  }),
  termin('s1', 'Jour fixe Vertrieb', montag(0), montag(0) + STUNDE / 2, { ort: 'Raum Alster', serie: true, wiederholung: JOUR_FIXE, nachricht: 'Zahlen der Woche, offene Angebote.' }),
  ...Array.from({ length: 16 }, (_, i) => termin(`s1-${i + 1}`, 'Jour fixe Vertrieb', montag(i + 1), montag(i + 1) + STUNDE / 2, {
    ort: 'Raum Alster', serie: true, serienMaster: 's1',
  })),
  termin('t1', 'Teamfrühstück', mitternacht + 2 * TAG + 8 * STUNDE, mitternacht + 2 * TAG + 9 * STUNDE, { konto: KONTEN[1].adresse, ort: 'Küche' }),
];
const AUFGABENORDNER = [{ id: 'aufgaben', name: 'Aufgaben', konto: HAUPT, standard: true, anzahl: 3 }];
const AUFGABEN = [
  { id: 'a1', titel: 'Angebot Frühjahrsaktion prüfen', faelligMs: mitternacht + TAG + 12 * STUNDE, erledigt: false, quelle: 'm1', ordner: 'aufgaben', nurHier: false, konto: HAUPT },
  { id: 'a2', titel: 'Raum für die Messe buchen', faelligMs: null, erledigt: false, quelle: null, ordner: 'aufgaben', nurHier: false, konto: HAUPT },
  { id: 'a3', titel: 'Reisekosten einreichen', faelligMs: mitternacht - 2 * TAG + 12 * STUNDE, erledigt: true, quelle: null, ordner: 'aufgaben', nurHier: false, konto: HAUPT },
];
const NOTIZORDNER = [{ id: 'notizen', name: 'Notizen', konto: HAUPT, standard: true, anzahl: 2 }];
const NOTIZEN = [
  { id: 'n1', titel: 'Ideen für den Messestand', text: 'Leinwand mit Kundenstimmen, kleine Kaffeebar, Give-aways aus Recyclingpapier.', html: '',
    erstelltMs: jetzt - 9 * TAG, geaendertMs: jetzt - TAG, ordner: 'notizen', nurHier: false, konto: HAUPT },
  { id: 'n2', titel: 'Telefonnotiz Stadtwerke', text: 'Zählerstand bis Monatsende melden.', html: '',
    erstelltMs: jetzt - 4 * TAG, geaendertMs: jetzt - 4 * TAG, ordner: 'notizen', nurHier: false, konto: HAUPT },
];
const ORTE = [
  { name: 'Persönlicher Ordner', pfad: '/home/anna', laufwerk: false },
  { name: 'Dokumente', pfad: '/home/anna/Dokumente', laufwerk: false },
  { name: 'Downloads', pfad: '/home/anna/Downloads', laufwerk: false },
];
const DATEIEN: Record<string, { name: string; ordner: boolean; groesse: number | null }[]> = {
  '/home/anna': [{ name: 'Dokumente', ordner: true, groesse: null }, { name: 'Downloads', ordner: true, groesse: null }],
  '/home/anna/Dokumente': [
    { name: 'Angebot Frühjahr.docx', ordner: false, groesse: 48_213 },
    { name: 'Messeplanung.xlsx', ordner: false, groesse: 23_551 },
    { name: 'Notizen.txt', ordner: false, groesse: 812 },
  ],
  '/home/anna/Downloads': [{ name: 'Jahresabrechnung 2026.pdf', ordner: false, groesse: 180_344 }],
};

function ordnerLesen(pfad: string): Antwort {
  const liste = DATEIEN[pfad];
  if (!liste) return { gefunden: true, fehler: `Der Ordner „${pfad}“ existiert nicht.` };
  const eltern = pfad.lastIndexOf('/') > 0 ? pfad.slice(0, pfad.lastIndexOf('/')) : null;
  return {
    gefunden: true,
    wert: {
      pfad,
      aufwaerts: eltern && DATEIEN[eltern] ? eltern : null,
      eintraege: liste.map((e) => ({ name: e.name, pfad: `${pfad}/${e.name}`, ordner: e.ordner, groesse: e.groesse, geaendert: e.ordner ? null : jetzt - 2 * TAG, zeigbar: !e.ordner })),
      gekuerzt: false,
    },
  };
}

function textVorschau(name: string, text: string) {
  return { art: 'klartext', name, klartext: { text, kodierung: 'utf-8', warnungen: [] } };
}

// The sample co-worker answers with canned texts.
const GESPRAECHE = [{ id: 1, titel: 'Allgemein', zeit: Date.UTC(2026, 0, 5, 8), archiviert: false }];
const KEL_ANTWORT = 'Das ist eine Attrappe: Im Browser kann ich nichts nachschlagen oder erledigen. In der Fenra Kelvo-Hülle helfe ich dir mit Mails, Terminen und Aufgaben.';

// The co-worker's state in the core's form: one message of each role, a
// waiting mail with preview and attachments, a move without a resolved
// preview, a staged job, two follow-ups.
const T0 = Date.UTC(2026, 0, 5, 8);
const SENDEN = {
  id: 41, werkzeug: 'mail.senden', status: 'freigabe', zeit: Date.now(),
  argumente: {
    an: ['lena.hartmann@beispiel.de'], betreff: 'AW: Angebot Q1', text: 'Hallo Lena,\n\ndas Angebot passt so. Viele Grüße',
    _kelvoAnhaenge: [{ name: 'Angebot-Q1.pdf', bytes: 182_400 }], _kelvoSignature: { name: 'Kurz' },
    _kelvoBodyHtml: '<p>Hallo Lena,</p><p>das Angebot passt so. Viele Grüße</p>',
  },
  preview: { kind: 'mail', resolved: true, subject: 'Angebot Q1', sender: 'lena.hartmann@beispiel.de', senderName: 'Lena Hartmann', account: 'max@beispiel.de' },
  references: [{ art: 'mail', kennung: 'm-angebot', konto: 'max@beispiel.de', titel: 'Angebot Q1', senderName: 'Lena Hartmann', senderEmail: 'lena.hartmann@beispiel.de', receivedAt: T0 }],
  referenceErrors: [],
};
const VERSCHIEBEN = { id: 42, werkzeug: 'mail.verschieben', status: 'freigabe', zeit: Date.now(), argumente: { kennung: 'm-rechnung', ziel: 'Archiv' }, preview: { kind: 'mail', resolved: false }, references: [], referenceErrors: [] };
const VERLAUF: { id: number; rolle: string; text: string; zeit: number; jobId?: number | null; context?: unknown; references?: unknown[]; topicLinks?: unknown[] }[] = [
  { id: 1, rolle: 'nutzer', text: 'Was ist heute wichtig?', zeit: T0 },
  { id: 2, rolle: 'briefing', text: JSON.stringify({ datum: '05.01.2026', zeitzone: 'Europe/Berlin', erstelltMs: T0, termine: [{ titel: 'Jour fixe', beginnMs: T0 + 3_600_000, konto: 'max@beispiel.de' }], aufgaben: [], wiedervorlagen: [] }), zeit: T0 + 1000 },
  { id: 3, rolle: 'wiedervorlagen', text: JSON.stringify({ eintraege: [{ id: 7, titel: 'Angebot nachfassen' }] }), zeit: T0 + 2000 },
  { id: 4, rolle: 'zusammenfassung', text: 'Wir haben über das Angebot Q1 gesprochen.', zeit: T0 + 3000 },
  { id: 5, rolle: 'fortschritt', text: 'lese die Mail …', zeit: T0 + 4000 },
  { id: 6, rolle: 'job', text: 'Auftrag 9: Rechnungen ablegen', zeit: T0 + 5000, jobId: 9 },
  { id: 7, rolle: 'quellen', text: JSON.stringify({ art: 'internet', quellen: [{ url: 'https://www.bundesfinanzministerium.de/', titel: 'Bundesfinanzministerium', abgerufen: new Date(T0).toISOString() }] }), zeit: T0 + 6000 },
  { id: 8, rolle: 'freigabe', text: JSON.stringify(SENDEN), zeit: T0 + 7000 },
  { id: 9, rolle: 'freigabe', text: JSON.stringify(VERSCHIEBEN), zeit: T0 + 8000 },
  { id: 10, rolle: 'assistent', text: 'Ich habe die Antwort an Lena vorbereitet. **Bitte sieh sie dir an.**\n\n| Posten | Betrag |\n|---|---|\n| Lizenz | 1.200 € |', zeit: T0 + 9000 },
];
const KEL_AUFTRAEGE = [{
  id: 9, title: 'Rechnungen ablegen', status: 'stage_wait', steps: ['mail.suchen', 'mail.verschieben'], completedActions: 2, uncertainActions: 0, retryable: false, createdAt: T0,
  stage: { number: 1, completed: ['Januar geprüft'], remaining: ['Februar prüfen'], next: 'Februar prüfen', issues: [], stepsUsed: 4, stepLimit: 16 },
}];
const WIEDERVORLAGEN = {
  eintraege: [
    { id: 7, titel: 'Angebot nachfassen', art: 'wiedervorlage', faelligMs: T0 + 86_400_000, condition: { kind: 'no_reply', expectedSender: 'lena.hartmann@beispiel.de' } },
    { id: 8, titel: 'Vertrag zurücksenden', art: 'zusage', faelligMs: T0 + 2 * 86_400_000 },
  ],
  weiterNachId: null,
};

function chatstand(gespraech: number) {
  const eins = gespraech === 1;
  return {
    kelServer: {}, topicCards: [], topicContext: null, jobs: eins ? KEL_AUFTRAEGE : [], dokumente: [], ablaeufe: [], arbeitsplanHinweise: [],
    wiedervorlagen: eins ? WIEDERVORLAGEN : { eintraege: [], weiterNachId: null }, kontext: null, entstehend: null, gespraech,
    gespraeche: GESPRAECHE, anbindungen: [], einstellungen: { aktiv: true, proaktiv: false, tageslimit: 200, persoenlichkeit: '', briefing: { aktiv: false } },
    modell: null, activeJobId: null, status: 'Bereit', doing: null, wartend: 0, aufrufe: 0,
    nachrichten: eins ? VERLAUF : [], wissen: [], aktionen: eins ? [SENDEN, VERSCHIEBEN] : [],
  };
}

let naechsteKennung = 100;

export function ordnerReihen(befehl: string, kennungen: unknown): void {
  if (befehl !== 'kontaktordner_rang' || !Array.isArray(kennungen)) return;
  KONTAKTORDNER.sort((a, b) => kennungen.indexOf(a.id) - kennungen.indexOf(b.id));
}

function suche(a: Argumente) {
  const frage = String(a.query ?? '').trim().toLowerCase();
  const konto = a.konto ?? HAUPT;
  const treffer = MAILS.filter((m) => {
    if (a.bereich !== 'alles' && kontoVon(m) !== konto) return false;
    if (a.bereich === 'ordner' && a.ordner && m.folder !== a.ordner) return false;
    if (a.nurAnhang && !m.hasAttachments) return false;
    if (a.vonAdresse && m.fromEmail.toLowerCase() !== String(a.vonAdresse).toLowerCase()) return false;
    if (a.vonMs != null && m.receivedAt < a.vonMs) return false;
    if (a.bisMs != null && m.receivedAt >= a.bisMs) return false;
    if (!frage) return true;
    const ort = a.nurBetreff ? m.subject : `${m.subject} ${m.fromLabel} ${m.fromEmail} ${m.preview}`;
    return ort.toLowerCase().includes(frage);
  }).sort((x, y) => y.receivedAt - x.receivedAt).map((m) => ({
    id: m.id, konto: m._konto ?? null, ordner: m.folder, ordnerName: ORDNER.find((o) => o.id === m.folder && o.konto === kontoVon(m))?.name ?? m.folder,
    subject: m.subject, fromLabel: m.fromLabel, receivedAt: m.receivedAt, hatAnhang: m.hasAttachments, gelesen: m.isRead,
    ausschnitt: m.preview, quelle: 'volltext', anlass: m.anlass,
  }));
  return { treffer, gesamt: treffer.length, bedeutung: 'unverfuegbar', klage: '', aufbauOffen: 0, bereich: a.bereich };
}

// Moves and deletes wait as jobs until the page forgets them, so that undo can withdraw them.
const AUFTRAEGE = new Map<string, { mail: Argumente; von: string }>();
function mailZiehen(a: Argumente, ziel: string | null): string | null {
  const konto = a.konto ?? HAUPT;
  const m = MAILS.find((x) => x.id === a.id && kontoVon(x) === konto);
  if (!m) throw 'Diese Nachricht gibt es in der Attrappe nicht.';
  const marke = `attrappe-${naechsteKennung++}`;
  AUFTRAEGE.set(marke, { mail: m, von: m.folder });
  if (ziel === null) MAILS.splice(MAILS.indexOf(m), 1);
  else m.folder = ziel;
  return marke;
}
function papierkorb(konto: string | null): string | null {
  return ORDNER.find((o) => o.konto === (konto ?? HAUPT) && o.role === 'trash')?.id ?? null;
}

let abwesenheit = { stand: 'aus', vonMs: null, bisMs: null, innen: '', aussen: '', aussenkreis: 'niemand' };

// The domain exceptions as the core keeps them: lower case without the
// final dots, each domain once, in byte order.
let linkAusnahmen: { domain: string; includeSubdomains: boolean }[] = [];
function linkAusnahmenPruefen(regeln: { domain: string; includeSubdomains: boolean }[]) {
  const aus = new Map<string, boolean>();
  for (const r of regeln) {
    const d = String(r.domain).trim().replace(/\.+$/, '').toLowerCase();
    if (!d || /[\s:/\\@?#%*[\]]/.test(d)) throw 'Bitte nur eine Domain wie beispiel.de eingeben, ohne Webadresse, Pfad oder Platzhalter.';
    if (!d.includes('.') || /^[\d.]+$/.test(d)) throw 'Bitte eine vollständige Domain wie beispiel.de eingeben; IP-Adressen sind keine Domains.';
    if (aus.has(d)) throw 'Diese Domain steht bereits in der Ausnahmeliste.';
    aus.set(d, !!r.includeSubdomains);
  }
  return [...aus].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([domain, includeSubdomains]) => ({ domain, includeSubdomains }));
}

const TABELLE: Record<string, (a: Argumente) => unknown> = {
  verschieben: (a) => mailZiehen(a, String(a.ziel)),
  loeschen: (a) => {
    const korb = papierkorb(a.konto);
    const marke = mailZiehen(a, korb);
    return korb ? marke : null;
  },
  auftrag_stand: (a) => ({ vorhanden: AUFTRAEGE.has(String(a.marke)), erledigt: false, kennung: '' }),
  auftrag_verwerfen: (a) => {
    const j = AUFTRAEGE.get(String(a.marke));
    if (!j) return false;
    AUFTRAEGE.delete(String(a.marke));
    if (!MAILS.includes(j.mail)) MAILS.push(j.mail);
    j.mail.folder = j.von;
    return true;
  },
  nachricht_zurueckholen: (a) => MAILS.some((m) => m.id === a.id),
  sync_now: () => ({ upserted: 0, deleted: 0, embedded: 0, embedBacklog: 0, restored: 0, versandt: 0, haengtImPostausgang: 0, teilFehler: null }),
  status: () => ({
    account: HAUPT, messageCount: MAILS.length, embedBacklog: 0, volltextOffen: 0, indexedDocuments: 0, indexedVectors: 0,
    semanticReady: false, storage: 'Attrappe', vectorStart: 'unbekannt', encrypted: false,
  }),
  konten: () => KONTEN,
  konto_aktuell: () => HAUPT,
  folders: (a) => ordnerZahlen(a.konto),
  messages: (a) => mailsVon(a.konto, a.folder).map(ohneIntern),
  messages_page: (a) => {
    const alle = mailsVon(a.account, a.folder);
    return { messages: alle.slice(a.offset ?? 0, (a.offset ?? 0) + (a.limit ?? 1000)).map(ohneIntern), total: alle.length };
  },
  message: (a) => {
    const m = MAILS.find((x) => x.id === a.id);
    if (!m) throw 'Diese Nachricht gibt es in der Attrappe nicht.';
    const adressen = (l: string[] | undefined) => (l ?? [HAUPT]).map((email) => ({ name: null, email }));
    return { ...ohneIntern(m), html: m._html ?? `<p>${m.preview}</p><p>Viele Grüße<br>${m.fromLabel}</p>`, text: m.preview,
      body: [m.preview], anListe: adressen(m._an), ccListe: m._cc ? adressen(m._cc) : [], attachments: m.hasAttachments ? [{ id: 'an1', name: 'Angebot.pdf', size: 182_044, art: 'application/pdf' }] : [] };
  },
  suche: (a) => suche(a),
  suchjahre: (a) => [...new Set(MAILS.filter((m) => (a.bereich === 'alles' || kontoVon(m) === (a.konto ?? HAUPT)) && (a.bereich !== 'ordner' || m.folder === a.ordner))
    .map((m) => new Date(m.receivedAt).getFullYear()))].sort((x, y) => y - x),
  ordner_anlegen: (a) => {
    const o = ordner(`o${naechsteKennung++}`, String(a.name), '', a.konto ?? HAUPT, a.eltern ?? null);
    ORDNER.push(o);
    return o;
  },
  kontakte: (a) => KONTAKTE.filter((k) => k.konto === (a.konto ?? HAUPT)),
  kontaktordner: (a) => KONTAKTORDNER.filter((o) => o.konto === (a.konto ?? HAUPT)),
  // The list leaves descriptions out, as the core does for long ones; termin_holen carries them.
  termine: (a) => TERMINE.filter((t) => t.konto === (a.konto ?? HAUPT) && Math.max(t.endeMs, t.beginnMs + 1) > (a.vonMs ?? 0) && t.beginnMs < (a.bisMs ?? Infinity))
    .map((t) => ({ ...t, nachricht: null })),
  termin_holen: (a) => TERMINE.find((t) => t.id === a.id && t.konto === (a.konto ?? HAUPT)) ?? null,
  aufgaben: (a) => AUFGABEN.filter((t) => t.konto === (a.konto ?? HAUPT) && !(a.nurOffene && t.erledigt)),
  // Filing answers the id afterwards, as the core does.
  aufgabe_ablegen: (a) => {
    const t = AUFGABEN.find((x) => x.id === a.id);
    if (!t) throw 'Diese Aufgabe gibt es in der Attrappe nicht.';
    t.ordner = String(a.ordner);
    return t.id;
  },
  aufgabenordner: (a) => AUFGABENORDNER.filter((o) => o.konto === (a.konto ?? HAUPT)),
  notizen: (a) => NOTIZEN.filter((n) => n.konto === (a.konto ?? HAUPT) && (!a.suche || `${n.titel} ${n.text}`.toLowerCase().includes(String(a.suche).toLowerCase()))),
  notiz_ablegen: (a) => {
    const n = NOTIZEN.find((x) => x.id === a.id);
    if (!n) throw 'Diese Notiz gibt es in der Attrappe nicht.';
    n.ordner = String(a.ordner);
    return n.id;
  },
  notizordner: (a) => NOTIZORDNER.filter((o) => o.konto === (a.konto ?? HAUPT)),
  abwesenheit: () => ({ ...abwesenheit }),
  abwesenheit_setzen: (a) => {
    abwesenheit = { ...abwesenheit, ...a.neu };
    return null;
  },
  adressen: () => [...KONTAKTE.map((k) => ({ email: k.adressen[0], name: k.name })), { email: 'lena.schubert@beispiel.de', name: 'Lena Schubert' }],
  anhang_ansehen: (a) => textVorschau(String(a.name), 'In der Attrappe liegt nur dieser Platzhalter statt des Anhangs.'),
  datei_ansehen: (a) => textVorschau(String(a.name), 'In der Attrappe wird der Dateiinhalt nicht gelesen.'),
  dateiorte: () => ORTE,
  ordner_lesen: (a) => {
    const r = ordnerLesen(String(a.pfad));
    if (r.fehler) throw r.fehler;
    return r.wert;
  },
  dokument_lesen: (a) => textVorschau(String(a.pfad).split('/').pop() ?? '', 'In der Attrappe wird der Dateiinhalt nicht gelesen.'),
  anhang_von_platte: (a) => {
    const pfad = String(a.pfad);
    const ordnerPfad = pfad.slice(0, pfad.lastIndexOf('/'));
    const e = DATEIEN[ordnerPfad]?.find((x) => `${ordnerPfad}/${x.name}` === pfad && !x.ordner);
    if (!e) throw `„${pfad}“ gibt es in der Attrappe nicht.`;
    return { name: e.name, art: 'application/octet-stream', daten: '', groesse: e.groesse };
  },
  plugin_liste: () => [],
  meldungen_postfaecher: () => KONTEN.map((k) => ({ adresse: k.adresse, name: k.name, an: true })),
  signatur_angaben: () => ({ name: 'Anna Berger', rolle: 'Vertrieb', firma: 'Beispiel GmbH' }),
  get_link_domain_exceptions: () => linkAusnahmen,
  save_link_domain_exceptions: (a) => (linkAusnahmen = linkAusnahmenPruefen(a.rules)),
  smtp_feedback_capabilities: () => ({ state: 'demo', actions: [] }),
  smtp_feedback_preview: (a) => ({ state: 'demo', action: a.action, actionToken: 'attrappe', text: 'In der Attrappe wird nichts gemeldet.' }),
  smtp_feedback_execute: () => ({ state: 'demo' }),
  kel_server_status: () => ({ verbunden: false, server: '', angemeldet: false }),
  kel_server_connect: () => ({ verbunden: false, server: '', angemeldet: false }),
  kel_server_sign_in: () => ({ verbunden: false }),
  kel_server_sign_in_cancel: () => null,
  kel_server_disconnect: () => null,
  kel_server_live: () => ({ laeuft: false, text: '' }),
  kel_server_subscribe: () => 'attrappe',
  kel_server_unsubscribe: () => null,
  kel_server_mail_answer: () => null,
  kel_server_fetch_conversation: () => ({ nachrichten: [] }),
  kel_knowledge_sources: () => [],
  kel_knowledge_preview: () => ({ token: 'attrappe', eintraege: [] }),
  kel_knowledge_import: () => ({ uebernommen: 0 }),
  kel_knowledge_discard: () => null,
  agent_stand: (a) => chatstand(Number(a.gespraech ?? 1)),
  agent_senden: (a) => {
    const id = VERLAUF.length ? VERLAUF[VERLAUF.length - 1].id + 1 : 1;
    VERLAUF.push({ id, rolle: 'nutzer', text: String(a.text ?? ''), zeit: Date.now() }, { id: id + 1, rolle: 'assistent', text: KEL_ANTWORT, zeit: Date.now() });
    return { awaitingTopic: false, conversationId: Number(a.gespraech ?? 1) };
  },
  agent_abbrechen: () => null,
  agent_gespraech_neu: (a) => {
    const g = { id: naechsteKennung++, titel: String(a.titel ?? 'Neues Gespräch'), zeit: Date.now(), archiviert: false };
    GESPRAECHE.push(g);
    return g.id;
  },
  agent_gespraech_aendern: (a) => ({ id: a.id, titel: a.titel, archiviert: a.archiviert }),
  agent_export: () => ({ nachrichten: VERLAUF.map((n) => ({ rolle: n.rolle, zeit: n.zeit, text: n.text })) }),
  agent_retry_job: () => null,
  agent_create_topic: () => ({ conversationId: 1 }),
  agent_open_card: () => null,
  agent_complete_card: () => null,
  agent_overview: () => ({
    actions: [], jobs: [], serverApprovals: [], mailQuestions: [], mailQuestionsMore: 0, serverRuns: [], backgroundFailures: [],
    followUps: [], automations: [], briefing: null, serverConversations: [], serverConversationsMore: 0, serverProblem: '',
  }),
  agent_overview_dismiss: () => null,
  agent_merken: (a) => ({ id: naechsteKennung++, art: a.art, text: a.text }),
  agent_vergessen: () => null,
  agent_wissen_aendern: () => null,
};

export function antworten(befehl: string, a: Argumente): Antwort {
  const f = TABELLE[befehl];
  if (!f) return { gefunden: false };
  try {
    return { gefunden: true, wert: f(a) };
  } catch (fehler) {
    return { gefunden: true, fehler: String(fehler) };
  }
}
