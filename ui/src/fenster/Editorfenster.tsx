// The editor window: the editor package's page in a frame of its own origin
// with the session's key. It asks the bridge in the page for its abilities,
// tells the core, and carries the co-worker's office requests to the page
// one at a time; Ctrl+P prints the document's PDF.
import { useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';

const TAKT_MS = 800;
const MELDEN_MS = 3000;
const FRIST_MS = 100_000;
export const OHNE_BESTAETIGUNG =
  'Euro-Office hat den Ausgang nicht rechtzeitig bestätigt. Vor erneutem Ändern den Dokumentstand prüfen.';

interface Ziel {
  adresse: string;
  ursprung: string;
}

interface Buero {
  source?: string;
  type?: string;
  capabilities?: string[];
  id?: number;
  result?: unknown;
  bytes?: ArrayLike<number>;
  error?: string;
}

function drucken(bytes: ArrayLike<number>) {
  const url = URL.createObjectURL(new Blob([new Uint8Array(Array.from(bytes))], { type: 'application/pdf' }));
  const rahmen = document.createElement('iframe');
  rahmen.style.display = 'none';
  rahmen.src = url;
  rahmen.onload = () => {
    rahmen.contentWindow?.print();
    window.setTimeout(() => {
      rahmen.remove();
      URL.revokeObjectURL(url);
    }, 60_000);
  };
  document.body.appendChild(rahmen);
}

export function Editorfenster({ schluessel }: { schluessel: string }) {
  const rahmen = useRef<HTMLIFrameElement>(null);
  const [ziel, setZiel] = useState<Ziel | null>(null);
  const [fehler, setFehler] = useState('');

  useEffect(() => {
    let vorbei = false;
    Promise.all([api.pluginEditor(), api.bearbeitungStand(schluessel)]).then(
      ([paket, stand]: [{ da: boolean; klage: string; ursprung: string; einstieg: string }, { name: string }]) => {
        if (vorbei) return;
        if (!paket.da) {
          setFehler(paket.klage);
          return;
        }
        document.title = `${stand.name} – Fenra Kelvo`;
        const abfrage = new URLSearchParams({ schluessel, name: stand.name });
        setZiel({ adresse: `${paket.ursprung}/${paket.einstieg}?${abfrage}`, ursprung: paket.ursprung });
      },
      (g: unknown) => !vorbei && setFehler(fehlerText(g)),
    );
    return () => {
      vorbei = true;
    };
  }, [schluessel]);

  useEffect(() => {
    if (!ziel) return;
    const seite = () => rahmen.current?.contentWindow ?? null;
    const posten = (daten: unknown) => seite()?.postMessage(daten, ziel.ursprung);
    let gemeldet = 0;
    let beschaeftigt = false;
    let wartet: { id: number; ende: (r: unknown) => void } | null = null;

    const abholen = async () => {
      beschaeftigt = true;
      try {
        const liste = await api.officeRequests(schluessel);
        const erste = Array.isArray(liste) ? (liste[0] as { id: number } | undefined) : undefined;
        if (!erste) return;
        const ergebnis = await new Promise((fertig) => {
          const uhr = window.setTimeout(() => fertig({ error: OHNE_BESTAETIGUNG, mutationStarted: true }), FRIST_MS);
          wartet = { id: erste.id, ende: (r) => { window.clearTimeout(uhr); fertig(r); } };
          posten({ type: 'kel-office-request', request: erste });
        });
        wartet = null;
        await api.officeComplete(schluessel, erste.id, ergebnis);
      } catch {
        // The core has no office requests to give now; the next beat asks again.
      } finally {
        beschaeftigt = false;
      }
    };

    const empfangen = (e: MessageEvent) => {
      if (e.source !== seite() || e.origin !== ziel.ursprung) return;
      const d = e.data as Buero | null;
      if (!d || d.source !== 'kel-office') return;
      if (d.type === 'capabilities') {
        const jetzt = Date.now();
        if (jetzt - gemeldet >= MELDEN_MS) {
          gemeldet = jetzt;
          api.officeRegister(schluessel, d.capabilities ?? [], document.hasFocus()).catch(() => {});
        }
        if (!beschaeftigt) void abholen();
      } else if (d.type === 'result' && wartet && d.id === wartet.id) {
        wartet.ende(d.result);
      } else if (d.type === 'print' && d.bytes) {
        drucken(d.bytes);
      } else if (d.type === 'print-error') {
        setFehler(d.error ?? '');
      }
    };
    const taste = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'p') {
        e.preventDefault();
        posten({ type: 'kel-office-print' });
      }
    };
    const abmelden = () => {
      api.officeUnregister(schluessel).catch(() => {});
    };
    window.addEventListener('message', empfangen);
    window.addEventListener('keydown', taste, true);
    window.addEventListener('pagehide', abmelden);
    const takt = window.setInterval(() => posten({ type: 'kel-office-capabilities' }), TAKT_MS);
    return () => {
      window.clearInterval(takt);
      window.removeEventListener('message', empfangen);
      window.removeEventListener('keydown', taste, true);
      window.removeEventListener('pagehide', abmelden);
      abmelden();
    };
  }, [ziel, schluessel]);

  return (
    <div className="editorfenster" style={{ height: '100vh', display: 'flex', flexDirection: 'column' }}>
      {fehler && <div role="alert" className="fehlerzeile">{fehler}</div>}
      {ziel && <iframe ref={rahmen} title="Editor" src={ziel.adresse} style={{ flex: 1, border: 0, width: '100%' }} />}
    </div>
  );
}
