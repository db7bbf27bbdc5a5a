// The forwarding reserve: the core keeps the attachments of a forwarded mail
// until the editor sends, saves or closes; the editor shows their state and
// releases the reserve exactly once.
import { useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { groesseText } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';

export interface Vorbehaltsanhang {
  anhang: string;
  name: string;
  groesse: number;
  zustand: 'offen' | 'holt' | 'bereit' | 'fehler' | 'verworfen';
  klage: string;
}
export interface Vorbehaltsstand {
  marke: string;
  laeuft: boolean;
  klage: string;
  anhaenge: Vorbehaltsanhang[];
}

export const NACHFRAGE_MS = 700;
const ZUSTAND: Record<Vorbehaltsanhang['zustand'], [string, string]> = {
  offen: ['wartet', 'var(--quiet)'],
  holt: ['wird geholt …', 'var(--quiet)'],
  bereit: ['übernommen', 'var(--good)'],
  fehler: ['kam nicht', 'var(--bad)'],
  verworfen: ['geht nicht mit', 'var(--quiet)'],
};

export interface VorbehaltSteuerung {
  stand: Vorbehaltsstand | null;
  marke: () => string | null;
  vorbereiten: (id: string, konto: string) => void;
  uebernehmen: (marke: string) => void;
  erneut: () => void;
  verwerfen: (anhang: string) => void;
  freigeben: () => void;
}

export function useVorbehalt(fehlerZeigen: (text: string) => void): VorbehaltSteuerung {
  const [stand, setStand] = useState<Vorbehaltsstand | null>(null);
  const marke = useRef<string | null>(null);
  const weg = useRef(false);
  const uhr = useRef<number | undefined>(undefined);
  const fehler = useRef(fehlerZeigen);
  fehler.current = fehlerZeigen;

  const steuerung = useMemo<VorbehaltSteuerung>(() => {
    const freigeben = () => {
      const m = marke.current;
      marke.current = null;
      window.clearTimeout(uhr.current);
      if (m) api.weiterleitungFreigeben(m).catch((g: unknown) => console.warn('Weiterleitungsvorrat nicht freigegeben:', fehlerText(g)));
    };
    const annehmen = (s: Vorbehaltsstand) => {
      if (weg.current) {
        // the editor closed meanwhile: a reserve obtained that late goes at once
        if (s?.marke) api.weiterleitungFreigeben(s.marke).catch(() => {});
        return;
      }
      marke.current = s.marke;
      setStand(s);
      window.clearTimeout(uhr.current);
      if (s.laeuft) uhr.current = window.setTimeout(nachfragen, NACHFRAGE_MS);
    };
    const nachfragen = () => {
      const m = marke.current;
      if (!m) return;
      api.weiterleitungStand(m).then(annehmen, (g: unknown) =>
        fehler.current(`Wie weit die übernommenen Anhänge sind, ist gerade nicht zu erfahren: ${fehlerText(g)}`));
    };
    return {
      stand: null,
      marke: () => marke.current,
      vorbereiten: (id, konto) =>
        api.weiterleitungVorbereiten(id, konto).then(annehmen, (g: unknown) =>
          fehler.current(`Die Anhänge der Bezugsnachricht lassen sich nicht übernehmen: ${fehlerText(g)}`)),
      uebernehmen: (m) => {
        marke.current = m;
        api.weiterleitungStand(m).then(annehmen, (g: unknown) => fehler.current(`Der bearbeitete Anhang ist nicht mehr da: ${fehlerText(g)}`));
      },
      erneut: () => {
        const m = marke.current;
        if (m) api.weiterleitungErneut(m).then(annehmen, (g: unknown) => fehler.current(`Noch einmal versuchen: ${fehlerText(g)}`));
      },
      verwerfen: (anhang) => {
        const m = marke.current;
        if (m) api.weiterleitungVerwerfen(m, anhang).then(annehmen, (g: unknown) => fehler.current(`Aus der Weiterleitung nehmen: ${fehlerText(g)}`));
      },
      freigeben,
    };
  }, []);

  useEffect(() => {
    weg.current = false;
    const versteckt = () => document.visibilityState === 'hidden' && steuerung.freigeben();
    document.addEventListener('visibilitychange', versteckt);
    return () => {
      weg.current = true;
      document.removeEventListener('visibilitychange', versteckt);
      steuerung.freigeben();
    };
  }, [steuerung]);

  return { ...steuerung, stand };
}

export function Vorbehalt({ v }: { v: VorbehaltSteuerung }) {
  const s = v.stand;
  if (!s) return null;
  return (
    <>
      {s.anhaenge.map((a) => {
        const [text, farbe] = ZUSTAND[a.zustand] ?? ZUSTAND.offen;
        return (
          <li key={a.anhang} style={a.zustand === 'verworfen' ? { textDecoration: 'line-through' } : undefined}>
            <Icon name={a.zustand === 'holt' ? 'circle-notch' : 'paperclip'} /> {a.name} <span className="klein">{groesseText(a.groesse)}</span>
            <span className="klein" style={{ color: farbe }}>{text}</span>
            {a.zustand === 'fehler' && <button className="knopf klein" onClick={v.erneut}>Noch einmal versuchen</button>}
            {a.zustand !== 'verworfen' && (
              <button className="knopf klein" data-tip="Nicht mitschicken — die Nachricht geht dann ohne ihn hinaus" aria-label="Nicht mitschicken — die Nachricht geht dann ohne ihn hinaus" onClick={() => v.verwerfen(a.anhang)}>
                <Icon name="x" />
              </button>
            )}
          </li>
        );
      })}
      {s.klage && <li className="fehlerzeile">{s.klage}</li>}
      {s.anhaenge.filter((a) => a.klage).map((a) => <li key={`k-${a.anhang}`} className="fehlerzeile">{a.name}: {a.klage}</li>)}
    </>
  );
}
