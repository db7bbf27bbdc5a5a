// The pop-up of calendar reminders (inside the application only).
import { useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';

export interface Erinnerung {
  konto: string;
  schluessel: string;
  titel: string;
  beginnMs: number;
  ganztaegig: boolean;
  ort: string;
}
const TAKT_MS = 15_000;
const GANZ = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'long', year: 'numeric' });
const ZEIT = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

export function beginnText(e: Erinnerung): string {
  return e.ganztaegig ? `${GANZ.format(e.beginnMs)} · Ganztägig` : ZEIT.format(e.beginnMs);
}
const gleich = (a: Erinnerung, b: Erinnerung) => a.konto === b.konto && a.schluessel === b.schluessel;

export function Erinnerungen() {
  const [liste, setListe] = useState<Erinnerung[]>([]);
  const [fehler, setFehler] = useState('');
  const wegRef = useRef<Erinnerung[]>([]);
  const letzteQuittung = useRef(0);
  useEffect(() => {
    let laeuft = false;
    const holen = async () => {
      if (laeuft) return;
      laeuft = true;
      const beginn = performance.now();
      try {
        const r: Erinnerung[] = await api.erinnerungen();
        // A dismissal that started after this call began makes its answer stale.
        if (letzteQuittung.current > beginn) return;
        setListe((Array.isArray(r) ? r : []).filter((e) => !wegRef.current.some((w) => gleich(w, e))));
      } catch {
        // the next tick tries again
      } finally {
        laeuft = false;
      }
    };
    void holen();
    const uhr = window.setInterval(holen, TAKT_MS);
    const sicht = () => document.visibilityState === 'visible' && void holen();
    document.addEventListener('visibilitychange', sicht);
    return () => {
      window.clearInterval(uhr);
      document.removeEventListener('visibilitychange', sicht);
    };
  }, []);
  const quittieren = async (e: Erinnerung, schlummer: number | null) => {
    letzteQuittung.current = performance.now();
    wegRef.current.push(e);
    setListe((l) => l.filter((x) => !gleich(x, e)));
    try {
      await api.erinnerungQuittieren(e.konto, e.schluessel, schlummer);
      setFehler('');
    } catch (g) {
      setListe((l) => [...l, e].sort((a, b) => a.beginnMs - b.beginnMs));
      setFehler(`${schlummer ? 'Die Erinnerung konnte nicht zurückgestellt werden.' : 'Die Erinnerung konnte nicht geschlossen werden.'} ${fehlerText(g)}`);
    } finally {
      wegRef.current = wegRef.current.filter((w) => !gleich(w, e));
    }
  };
  if (!liste.length && !fehler) return null;
  return (
    <section className="erinnerungen" aria-label="Kalendererinnerungen">
      <b>Kalendererinnerungen</b>
      {liste.map((e) => (
        <div key={`${e.konto}\u0001${e.schluessel}`} style={{ padding: '8px 0', borderTop: '1px solid var(--bdS)' }}>
          <div><b>{e.titel || 'Ohne Titel'}</b></div>
          <div className="klein">{beginnText(e)}</div>
          <div className="klein">{e.konto}{e.ort ? ` · ${e.ort}` : ''}</div>
          <button className="knopf" onClick={() => quittieren(e, 5)}>In 5 Minuten</button>
          <button className="knopf" onClick={() => quittieren(e, null)}>Schließen</button>
        </div>
      ))}
      {fehler && <div role="alert" className="fehlerzeile">{fehler}</div>}
    </section>
  );
}
