// Plugin contributions and the relay plugin's origin: derived once per page
// from one `plugin_liste` read (a newly installed plugin shows after a
// restart) and shared by every view.
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { api } from '../api/client';
import { zerlegeOrdner } from '../api/hilfen';
import { gedaechtnis } from '../speicher/speicher';
import { RELAIS } from '../einstellungen/abschnitte';

export type Ort = 'werkzeugleiste' | 'sidebar' | 'mail-kontext' | 'einstellungen';
const ORTE: readonly string[] = ['werkzeugleiste', 'sidebar', 'mail-kontext', 'einstellungen'];

export interface PluginBeitrag {
  id: string;
  ort: Ort;
  titel: string;
  icon: string;
  seite: string;
  plugin: string;
  ursprung: string;
  pluginName: string;
}

export interface PluginEintrag {
  kennung: string;
  name: string;
  laeuft: boolean;
  klage: string | null;
  ursprung: string;
  rechte: unknown[];
  endungen: unknown[];
  ui: { vertrag?: unknown; beitraege?: unknown } | null;
}

const text = (x: unknown) => (typeof x === 'string' ? x : '');

/** The plugin records of a `plugin_liste` answer; anything else counts as none. */
export function pluginsLesen(roh: unknown): PluginEintrag[] {
  if (!Array.isArray(roh)) return [];
  return roh
    .filter((p) => p && typeof p === 'object' && typeof p.kennung === 'string')
    .map((p) => ({
      kennung: p.kennung,
      name: text(p.name) || p.kennung,
      laeuft: p.laeuft === true,
      klage: typeof p.klage === 'string' && p.klage ? p.klage : null,
      ursprung: text(p.ursprung),
      rechte: Array.isArray(p.rechte) ? p.rechte : [],
      endungen: Array.isArray(p.endungen) ? p.endungen : [],
      ui: p.ui && typeof p.ui === 'object' ? p.ui : null,
    }));
}

/** Origins that more than one plugin declares: their pages could speak for each other. */
export function geteilteUrspruenge(plugins: readonly PluginEintrag[]): Set<string> {
  const zahl = new Map<string, number>();
  for (const p of plugins) if (p.ursprung) zahl.set(p.ursprung, (zahl.get(p.ursprung) ?? 0) + 1);
  return new Set([...zahl].filter(([, n]) => n > 1).map(([u]) => u));
}

/** The contributions of running, sound plugins of contract 1 with an origin of their own. */
export function beitraegeAbleiten(roh: unknown): PluginBeitrag[] {
  const plugins = pluginsLesen(roh);
  const geteilt = geteilteUrspruenge(plugins);
  const aus: PluginBeitrag[] = [];
  for (const p of plugins) {
    if (!p.laeuft || p.klage || !p.ursprung || geteilt.has(p.ursprung) || p.ui?.vertrag !== 1) continue;
    const liste = Array.isArray(p.ui.beitraege) ? p.ui.beitraege : [];
    for (const b of liste) {
      if (!b || typeof b !== 'object' || typeof b.id !== 'string' || !ORTE.includes(b.ort)) continue;
      aus.push({ id: b.id, ort: b.ort, titel: text(b.titel) || b.id, icon: text(b.icon) || 'puzzle-piece', seite: text(b.seite),
        plugin: p.kennung, ursprung: p.ursprung, pluginName: p.name });
    }
  }
  return aus;
}

/** The relay plugin's origin: `relmora` with an origin, no pages of its own and no complaint. */
export function relaisUrsprung(roh: unknown): string | null {
  if (!Array.isArray(roh)) return null;
  const p = roh.find((x) => x?.kennung === RELAIS && typeof x.ursprung === 'string' && !!x.ursprung && x.ui == null && !x.klage);
  return p?.ursprung ?? null;
}

/** The rail's entry id of a sidebar contribution. */
export const navigationsId = (b: { plugin: string; id: string }) => `plugin:${b.plugin}:${b.id}`;

export function beitragFinden(liste: readonly PluginBeitrag[], plugin: unknown, beitrag: unknown): PluginBeitrag | undefined {
  return liste.find((b) => b.plugin === plugin && b.id === beitrag);
}

interface Pluginstand {
  beitraege: PluginBeitrag[];
  relais: string | null;
}

const geladen = gedaechtnis<Pluginstand | null>(null);
let laden: Promise<unknown> | null = null;

/** `plugin_liste` once per page; a failure counts as no plugins. */
export function pluginListe(): Promise<unknown> {
  laden ??= api.pluginListe().catch(() => []);
  return laden;
}

function anstossen(): void {
  if (geladen.lesen() !== null) return;
  void pluginListe().then((roh) => geladen.lesen() === null && geladen.setzen({ beitraege: beitraegeAbleiten(roh), relais: relaisUrsprung(roh) }));
}

const LEER: PluginBeitrag[] = [];

function useStand(): Pluginstand | null {
  useEffect(anstossen, []);
  return useSyncExternalStore(geladen.abonnieren, geladen.lesen, geladen.lesen);
}

/** All offered contributions, or null while the list is still loading. */
export function useBeitraegeStand(): PluginBeitrag[] | null {
  return useStand()?.beitraege ?? null;
}

/** The relay plugin's origin once known: undefined while reading, null without it. */
export function useRelaisPlugin(): string | null | undefined {
  const stand = useStand();
  return stand === null ? undefined : stand.relais;
}

/** The offered contributions (all, or those of one place); loads the list at first use. */
export function useBeitraege(ort?: Ort): PluginBeitrag[] {
  const alle = useBeitraegeStand() ?? LEER;
  return useMemo(() => (ort ? alle.filter((b) => b.ort === ort) : alle), [alle, ort]);
}

/** What the rail offers beside its modules: the sidebar tiles by entry id, and whether the relay plugin brings its own pages. */
export function useNavigationsangebot(): { kacheln: Map<string, PluginBeitrag>; relayBietet: boolean } {
  const alle = useBeitraegeStand() ?? LEER;
  return useMemo(() => ({
    kacheln: new Map(alle.filter((b) => b.ort === 'sidebar').map((b) => [navigationsId(b), b])),
    relayBietet: alle.some((b) => b.plugin === RELAIS),
  }), [alle]);
}

/** The contribution as the loaded list has it (loads it when needed). */
export async function beitragGeladen(plugin: unknown, beitrag: unknown): Promise<PluginBeitrag | undefined> {
  anstossen();
  const roh = await pluginListe();
  return beitragFinden(geladen.lesen()?.beitraege ?? beitraegeAbleiten(roh), plugin, beitrag);
}

/** Opens a contribution in the main window; a mail's combined key is taken apart. */
export function beitragOeffnen(b: { plugin: string; id: string }, mailKey?: string): void {
  const kontext = mailKey === undefined ? undefined : (({ id, konto }) => ({ id, konto: konto ?? null }))(zerlegeOrdner(mailKey));
  window.dispatchEvent(new CustomEvent('tarvex-plugin-oeffnen', { detail: { plugin: b.plugin, beitrag: b.id, kontext } }));
}

/** For tests: forget what was loaded. */
export function beitraegeVergessen(): void {
  laden = null;
  geladen.setzen(null);
}
