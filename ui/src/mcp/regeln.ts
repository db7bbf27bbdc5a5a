// The MCP views' rules apart from their components: the state as the core
// reports it, counts per data area, rights and their automatic permissions,
// the order of waiting questions across polls, and the connection guides.

export const STANDARD_URL = 'http://127.0.0.1:38473/mcp';
export const TOKEN_VARIABLE = 'FENRA_KELVO_MCP_TOKEN';

export interface McpKonfig {
  aktiv: boolean;
  rechte: string[];
  automatisch: string[];
}

export interface McpWerkzeug {
  name: string;
  beschreibung: string;
  recht: string;
  bestaetigung: boolean;
}

export interface McpStand {
  url: string;
  laeuft: boolean;
  fehler: string | null;
  config: McpKonfig;
  rechte: [string, string][];
  auto_optionen: [string, string][];
  werkzeuge: McpWerkzeug[];
}

export interface McpFrage {
  marke: string;
  text: string;
  werkzeug: string;
  argumente: unknown;
}

const texte = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const paare = (v: unknown): [string, string][] =>
  Array.isArray(v) ? v.filter((p) => Array.isArray(p) && typeof p[0] === 'string').map((p) => [p[0], String(p[1] ?? p[0])]) : [];
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The answer of `mcp_stand` in a form the views can rely on. */
export function standLesen(roh: unknown): McpStand {
  const r = (roh && typeof roh === 'object' ? roh : {}) as Record<string, unknown>;
  const c = (r.config && typeof r.config === 'object' ? r.config : {}) as Record<string, unknown>;
  return {
    url: text(r.url) || STANDARD_URL,
    laeuft: r.laeuft === true,
    fehler: typeof r.fehler === 'string' && r.fehler !== '' ? r.fehler : null,
    config: { aktiv: c.aktiv === true, rechte: texte(c.rechte), automatisch: texte(c.automatisch) },
    rechte: paare(r.rechte),
    auto_optionen: paare(r.auto_optionen),
    werkzeuge: (Array.isArray(r.werkzeuge) ? r.werkzeuge : []).filter((w) => w && typeof w.name === 'string').map((w) => ({
      name: w.name, beschreibung: text(w.beschreibung), recht: text(w.recht), bestaetigung: w.bestaetigung === true,
    })),
  };
}

/** The right a tool needs, or '' for an option the core does not list as a tool. */
export function rechtVon(werkzeuge: readonly McpWerkzeug[], name: string): string {
  return werkzeuge.find((w) => w.name === name)?.recht ?? '';
}

/**
 * Ticks or unticks a right. Unticking drops the automatic permission of
 * every tool that needs it; the rights keep the order of `mcp_stand`.
 */
export function rechtSetzen(k: McpKonfig, stand: Pick<McpStand, 'rechte' | 'werkzeuge'>, recht: string, an: boolean): McpKonfig {
  const gewaehlt = new Set(k.rechte);
  if (an) gewaehlt.add(recht);
  else gewaehlt.delete(recht);
  const bekannt = stand.rechte.map(([r]) => r);
  const rechte = [...bekannt.filter((r) => gewaehlt.has(r)), ...k.rechte.filter((r) => gewaehlt.has(r) && !bekannt.includes(r))];
  const automatisch = an ? k.automatisch : k.automatisch.filter((n) => rechtVon(stand.werkzeuge, n) !== recht);
  return { ...k, rechte, automatisch };
}

/** Ticks or unticks an automatic option; in the order of `auto_optionen`. */
export function automatikSetzen(k: McpKonfig, optionen: readonly [string, string][], name: string, an: boolean): McpKonfig {
  const gewaehlt = new Set(k.automatisch);
  if (an) gewaehlt.add(name);
  else gewaehlt.delete(name);
  const bekannt = optionen.map(([n]) => n);
  return { ...k, automatisch: [...bekannt.filter((n) => gewaehlt.has(n)), ...k.automatisch.filter((n) => gewaehlt.has(n) && !bekannt.includes(n))] };
}

export const BEREICHE: [string, string][] = [
  ['mail', 'Mail'], ['kalender', 'Kalender'], ['kontakte', 'Kontakte'], ['aufgaben', 'Aufgaben'], ['notizen', 'Notizen'],
];

export interface Bereichsgruppe {
  titel: string;
  werkzeuge: McpWerkzeug[];
  freigegeben: number;
}

/** One group per data area that has tools; counted against the saved rights. */
export function bereichsgruppen(werkzeuge: readonly McpWerkzeug[], gespeicherteRechte: readonly string[]): Bereichsgruppe[] {
  const frei = new Set(gespeicherteRechte);
  return BEREICHE.map(([schluessel, name]) => {
    const eigene = werkzeuge.filter((w) => w.recht.startsWith(`${schluessel}-`));
    return { titel: name, werkzeuge: eigene, freigegeben: eigene.filter((w) => frei.has(w.recht)).length };
  })
    .filter((g) => g.werkzeuge.length > 0)
    .map((g) => ({ ...g, titel: `${g.titel} · ${g.freigegeben} von ${g.werkzeuge.length} Werkzeugen freigegeben` }));
}

/** The bracket of a tool line. */
export function werkzeugzustand(w: McpWerkzeug, k: McpKonfig): string {
  const frei = k.rechte.includes(w.recht);
  let t = frei ? 'freigegeben' : 'gesperrt';
  if (w.bestaetigung) t += k.automatisch.includes(w.name) ? ', automatisch erlaubt' : ', Bestätigung erforderlich';
  return t;
}

/**
 * The questions of a new poll in the order the user already sees them:
 * those still waiting stay where they were, new ones follow in the order
 * the core lists them; a question is known by its `marke`.
 */
export function fragenOrdnen(bisher: readonly McpFrage[], neu: readonly McpFrage[]): McpFrage[] {
  const jetzt = new Map(neu.map((f) => [f.marke, f]));
  const bleiben = bisher.filter((f) => jetzt.has(f.marke)).map((f) => jetzt.get(f.marke)!);
  const gesehen = new Set(bleiben.map((f) => f.marke));
  const liste = [...bleiben, ...neu.filter((f) => !gesehen.has(f.marke) && (gesehen.add(f.marke), true))];
  // An unchanged answer keeps the list it had, so the panel does not render again every second.
  const gleich = (a: McpFrage, b: McpFrage) => a.marke === b.marke && a.text === b.text && a.werkzeug === b.werkzeug && JSON.stringify(a.argumente) === JSON.stringify(b.argumente);
  return liste.length === bisher.length && liste.every((f, i) => gleich(f, bisher[i])) ? (bisher as McpFrage[]) : liste;
}

export function fragenLesen(roh: unknown): McpFrage[] {
  return (Array.isArray(roh) ? roh : [])
    .filter((f) => f && typeof f.marke === 'string')
    .map((f) => ({ marke: f.marke, text: text(f.text), werkzeug: text(f.werkzeug), argumente: f.argumente ?? {} }));
}

/** The TOML table of a command-line coding assistant. */
export function tomlAnleitung(url: string): string {
  return `[mcp_servers.fenra_kelvo]\nurl = ${JSON.stringify(url)}\nbearer_token_env_var = "${TOKEN_VARIABLE}"\ntool_timeout_sec = 310`;
}

/** The project file `.mcp.json`, with two-space indentation. */
export function projektdatei(url: string): string {
  return JSON.stringify({ mcpServers: { fenra_kelvo: { type: 'http', url, headers: { Authorization: `Bearer \${${TOKEN_VARIABLE}}` } } } }, null, 2);
}

/** What a local AI assistant is asked to set up; it never holds the key. */
export function einrichtungsanweisung(url: string): string {
  return [
    `Richte Fenra Kelvo als MCP-Server in meinem lokalen KI-Programm auf diesem Rechner ein. Transport: Streamable HTTP, URL: ${url}`,
    'Der Server muss in Fenra Kelvo unter Einstellungen → MCP aktiviert sein, und Fenra Kelvo muss geöffnet bleiben.',
    `Der Server verlangt ein Bearer-Token. Nimm es aus der Umgebungsvariable ${TOKEN_VARIABLE} oder aus dem Geheimnisspeicher des Programms. Ich sehe den Schlüssel in Fenra Kelvo unter „Zugriffsschlüssel anzeigen“.`,
    'Frag mich nicht im Chat nach dem Schlüssel und schreibe ihn nie in Projektdateien, URLs, den Befehlsverlauf oder Protokolle. Leite mich stattdessen zu einer sicheren lokalen Eingabe an.',
    `Richte die Verbindung selbst ein, wenn du kannst: bei einem Programm mit Einstellung für eine Token-Umgebungsvariable über ${TOKEN_VARIABLE}, sonst mit dem Header Authorization: "Bearer " plus der Variable. Geht das nicht, nenne mir genaue Schritte.`,
    'Kann das MCP-Formular eines Programms keinen geheimen Header aufnehmen, sag das ehrlich, statt den Schlüssel in die URL oder in Argumente zu schreiben.',
    'Lade danach die Verbindung neu und prüfe nur, ob die freigegebenen Werkzeuge sichtbar sind. Lies oder ändere dabei keine Postfachdaten und sende nichts zum Test. Berichte, was funktioniert und was fehlt.',
  ].join('\n\n');
}
