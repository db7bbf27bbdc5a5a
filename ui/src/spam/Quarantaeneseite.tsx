// The relay's own quarantine page in a frame: the main window's "Spam"
// module and the spam-filter settings. The relay plugin brings the page.
import './spam.css';
import { useEffect, useRef, useState } from 'react';
import { api } from '../api/client';
import { useDesignFuerRahmen } from '../plugins/design';

interface Pluginzeile {
  kennung?: string;
  ursprung?: string;
  ui?: unknown;
  klage?: string;
}

/** The relay plugin's origin: `relmora` with an origin, no pages of its own and no complaint. */
export function relaisUrsprung(liste: unknown): string | null {
  if (!Array.isArray(liste)) return null;
  const p = (liste as Pluginzeile[]).find((x) => x?.kennung === 'relmora' && !!x.ursprung && x.ui == null && !x.klage);
  return p?.ursprung ?? null;
}

export function quarantaeneAdresse(ursprung: string, host: string, einstellungen: boolean): string {
  return `${ursprung}/index.html?host=${encodeURIComponent(host)}${einstellungen ? '&ansicht=einstellungen' : ''}`;
}

// `plugin_liste` once per page: a plugin installed later shows after a restart.
let gelesen: Promise<string | null> | null = null;
export function relaisPlugin(): Promise<string | null> {
  gelesen ??= api.pluginListe().then(relaisUrsprung, () => null);
  return gelesen;
}

/** For tests: forget what was read. */
export function relaisVergessen(): void {
  gelesen = null;
}

/** The relay plugin's origin once known: undefined while reading, null without it. */
export function useRelaisPlugin(): string | null | undefined {
  const [ursprung, setUrsprung] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let weg = false;
    void relaisPlugin().then((u) => !weg && setUrsprung(u));
    return () => {
      weg = true;
    };
  }, []);
  return ursprung;
}

export function Quarantaeneseite({ einstellungen = false }: { einstellungen?: boolean }) {
  const ursprung = useRelaisPlugin();
  const rahmen = useRef<HTMLIFrameElement>(null);
  useDesignFuerRahmen(rahmen, ursprung ?? null);
  if (ursprung === undefined) return null;
  if (!ursprung) {
    return einstellungen ? <div className="es-inhalt"><p className="farbe-quiet">Bitte zuerst das Relmora-Plugin unter Erweiterungen installieren.</p></div> : null;
  }
  return (
    <section className={einstellungen ? 'quarantaene quarantaene-einstellungen' : 'quarantaene'} aria-label="Spam">
      <iframe ref={rahmen} title="Quarantäne des eigenen Postfachs" sandbox="allow-scripts allow-same-origin"
        src={quarantaeneAdresse(ursprung, window.location.origin, einstellungen)} />
    </section>
  );
}
