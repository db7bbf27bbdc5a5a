// The bridge between plugin pages and the application. A plugin is known
// only by the origin its message came from (never by what the message says),
// and every reply goes back to that source with that origin as its target.
import { api, fehlerText } from '../api/client';
import { designnachricht } from './design';
import { geteilteUrspruenge, pluginListe, pluginsLesen } from './beitraege';

export interface Pluginfrage {
  plugin: string;
  pluginName: string;
  werkzeug: string;
  text: string;
  planningMove?: unknown;
}
export type Fragen = (f: Pluginfrage) => Promise<boolean>;

export interface BekanntesPlugin {
  kennung: string;
  name: string;
  liest: boolean;
}

export const OHNE_NAMEN = 'Ohne Werkzeugnamen geht das nicht.';
export const UNBEKANNTE_ANFRAGE = 'Diese Anfrage kennt Fenra Kelvo nicht.';

/** Origin → plugin, for plugins without complaint; an origin two plugins declare is left out. */
export function ursprungKarte(roh: unknown): Map<string, BekanntesPlugin> {
  const plugins = pluginsLesen(roh);
  const geteilt = geteilteUrspruenge(plugins);
  const karte = new Map<string, BekanntesPlugin>();
  for (const p of plugins) {
    if (p.klage || !p.ursprung || geteilt.has(p.ursprung)) continue;
    const liest = p.rechte.some((r) => Array.isArray(r) && r[0] === 'mail-lesen');
    karte.set(p.ursprung, { kennung: p.kennung, name: p.name, liest });
  }
  return karte;
}

export type Antwort = { ok: true; wert: unknown } | { ok: false; fehler: string };

function kontextLesen(rahmen: HTMLIFrameElement, p: BekanntesPlugin): unknown {
  if (rahmen.getAttribute('data-tarvex-plugin') !== p.kennung || !p.liest) return {};
  try {
    const k = JSON.parse(rahmen.getAttribute('data-plugin-context') ?? '{}');
    return k && typeof k === 'object' ? k : {};
  } catch {
    return {};
  }
}

/**
 * The reply to one request, or null when none is due ("ansicht" and
 * "kontext" answer only a frame of this page).
 */
export async function beantworten(d: Record<string, unknown>, p: BekanntesPlugin, rahmen: HTMLIFrameElement | null, fragen: Fragen): Promise<Antwort | null> {
  try {
    switch (d.art) {
      case 'ansicht':
        return rahmen ? { ok: true, wert: designnachricht() } : null;
      case 'kontext':
        return rahmen ? { ok: true, wert: kontextLesen(rahmen, p) } : null;
      case 'werkzeuge':
        return { ok: true, wert: await api.werkzeugListe(p.kennung) };
      case 'rufen': {
        if (typeof d.name !== 'string' || !d.name) return { ok: false, fehler: OHNE_NAMEN };
        const argumente = d.argumente && typeof d.argumente === 'object' && !Array.isArray(d.argumente) ? d.argumente : {};
        const r = (await api.werkzeugRufen(p.kennung, d.name, argumente)) as { ergebnis?: unknown; rueckfrage?: Record<string, unknown> | null };
        const frage = r?.rueckfrage;
        if (!frage) return { ok: true, wert: r?.ergebnis ?? null };
        const ja = await fragen({
          plugin: p.kennung, pluginName: p.name, werkzeug: String(frage.werkzeug ?? d.name), text: String(frage.text ?? ''),
          planningMove: frage.planningMove ?? undefined,
        });
        const f = (await api.werkzeugFreigeben(frage.marke, ja)) as { ergebnis?: unknown };
        return { ok: true, wert: f?.ergebnis ?? null };
      }
      default:
        return { ok: false, fehler: UNBEKANNTE_ANFRAGE };
    }
  } catch (grund) {
    return { ok: false, fehler: fehlerText(grund) };
  }
}

function rahmenVon(quelle: MessageEventSource | null): HTMLIFrameElement | null {
  if (!quelle) return null;
  for (const f of document.querySelectorAll('iframe')) if (f.contentWindow === quelle) return f;
  return null;
}

function gehoertZu(f: HTMLIFrameElement, ursprung: string): boolean {
  const src = f.getAttribute('src') ?? '';
  return src === ursprung || src.startsWith(`${ursprung}/`) || src.startsWith(`${ursprung}?`);
}

/** Sends the design to every frame of a known plugin origin. */
export function designVerteilen(karte: ReadonlyMap<string, BekanntesPlugin>): void {
  const nachricht = designnachricht();
  for (const f of document.querySelectorAll('iframe')) {
    for (const ursprung of karte.keys()) if (gehoertZu(f, ursprung)) f.contentWindow?.postMessage(nachricht, ursprung);
  }
}

/** Starts the bridge; the returned function stops it. */
export function pluginBrueckeStarten(fragen: Fragen, liste: () => Promise<unknown> = pluginListe): () => void {
  const karte = liste().then(ursprungKarte, () => new Map<string, BekanntesPlugin>());
  let weg = false;
  const hoeren = async (e: MessageEvent) => {
    const k = await karte;
    const p = k.get(e.origin);
    const d = e.data;
    if (weg || !p || !d || typeof d !== 'object' || d.tarvex !== 1 || typeof d.marke !== 'string' || !e.source) return;
    const antwort = await beantworten(d, p, rahmenVon(e.source), fragen);
    if (antwort && !weg) (e.source as Window).postMessage({ tarvex: 1, marke: d.marke, ...antwort }, e.origin);
  };
  window.addEventListener('message', hoeren);
  const beobachter = new MutationObserver(() => void karte.then((k) => !weg && designVerteilen(k)));
  beobachter.observe(document.documentElement, { attributes: true });
  return () => {
    weg = true;
    window.removeEventListener('message', hoeren);
    beobachter.disconnect();
  };
}
