// A plugin's page in a frame of the plugin's own origin: in the work area,
// or inside the settings, where the page may report its height.
import { useEffect, useRef, useState } from 'react';
import { designnachricht } from './design';
import { beitragFinden, useBeitraegeStand, type PluginBeitrag } from './beitraege';

export const NICHT_VERFUEGBAR = 'Plugin nicht verfügbar. Nach dem Einspielen Fenra Kelvo neu starten.';
const HOEHE_ANFANG = 540;
const BREITE_HOECHSTENS = 660;
const HOEHE_MINDESTENS = 500;

/** The frame's address: origin, page, the host's own origin and the contribution. */
export function rahmenAdresse(b: PluginBeitrag, host: string): string {
  const seite = b.seite.replace(/^\/+/, '');
  return `${b.ursprung}/${seite}?host=${encodeURIComponent(host)}&beitrag=${encodeURIComponent(b.id)}`;
}

/**
 * The height a size message sets, or null: only from the plugin's origin and
 * this very frame, for this contribution, a finite height from 1 to 100,000.
 */
export function gemeldeteHoehe(
  e: { origin: string; source: unknown; data: unknown },
  b: PluginBeitrag,
  rahmen: unknown,
): number | null {
  if (e.origin !== b.ursprung || !rahmen || e.source !== rahmen) return null;
  const d = e.data as { art?: unknown; beitrag?: unknown; height?: unknown } | null;
  if (!d || typeof d !== 'object' || d.art !== 'tarvex-content-size' || d.beitrag !== b.id) return null;
  const h = d.height;
  if (typeof h !== 'number' || !Number.isFinite(h) || h < 1 || h > 100_000) return null;
  return Math.ceil(h);
}

export interface PluginSeiteProps {
  plugin: string;
  beitrag: string;
  kontext?: unknown;
}

function Rahmen({ b, kontext }: { b: PluginBeitrag; kontext?: unknown }) {
  const rahmen = useRef<HTMLIFrameElement>(null);
  const imSettings = b.ort === 'einstellungen';
  const [hoehe, setHoehe] = useState(HOEHE_ANFANG);

  useEffect(() => {
    if (!imSettings) return;
    const hoeren = (e: MessageEvent) => {
      const h = gemeldeteHoehe(e, b, rahmen.current?.contentWindow);
      if (h !== null) setHoehe(h);
    };
    window.addEventListener('message', hoeren);
    return () => window.removeEventListener('message', hoeren);
  }, [b, imSettings]);

  const geladen = () => rahmen.current?.contentWindow?.postMessage(designnachricht(), b.ursprung);
  const stil = imSettings ? { width: '100%', maxWidth: BREITE_HOECHSTENS, height: hoehe } : { width: '100%', height: '100%', minHeight: HOEHE_MINDESTENS };
  return (
    <iframe ref={rahmen} className="pluginrahmen" title={b.titel} src={rahmenAdresse(b, window.location.origin)} sandbox="allow-scripts allow-same-origin"
      data-tarvex-plugin={b.plugin} data-plugin-context={JSON.stringify(kontext ?? {})} onLoad={geladen} style={{ border: 0, display: 'block', ...stil }} />
  );
}

export function PluginSeite({ plugin, beitrag, kontext }: PluginSeiteProps) {
  const alle = useBeitraegeStand();
  if (alle === null) return null;
  const b = beitragFinden(alle, plugin, beitrag);
  if (!b) return <div className="leerzustand">{NICHT_VERFUEGBAR}</div>;
  return <Rahmen key={`${b.plugin}:${b.id}`} b={b} kontext={kontext} />;
}
