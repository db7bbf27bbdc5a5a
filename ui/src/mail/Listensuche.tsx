// The mail list's search mode: a field above the list; Enter searches the
// current mailbox or all mailboxes and the hits replace the list's rows.
// The list owns the rows' actions; this holds the query, the answer and the
// field with its notes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { trefferZuMail, type Mail } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { Segmente } from '../komponenten/Widgets';
import type { Suchantwort } from './bausteine';

export type Listenbereich = 'alles' | 'postfach';

/** "{n} Treffer" or "{n} von {gesamt} Treffern"; none without a query. */
export function zaehltext(frage: string, zeilen: number, gesamt: number | undefined): string {
  if (!frage) return '';
  const zahl = (n: number) => n.toLocaleString('de-DE');
  return gesamt === undefined || gesamt <= zeilen ? `${zahl(zeilen)} Treffer` : `${zahl(zeilen)} von ${zahl(gesamt)} Treffern`;
}

/** The notes below the field, joined with " · ". */
export function listenhinweise(a: Suchantwort | null): string {
  if (!a) return '';
  const teile: string[] = [];
  if (Number(a.aufbauOffen ?? 0) > 0) teile.push(`${Number(a.aufbauOffen).toLocaleString('de-DE')} Nachrichten stehen noch nicht im Volltext`);
  if (a.bedeutung === 'beigetragen') teile.push('Bedeutungssuche hat beigetragen');
  else if (a.bedeutung === 'besetzt') teile.push('Bedeutungssuche übersprungen — der Kern gleicht gerade ab');
  else if (a.bedeutung === 'unverfuegbar') teile.push('Bedeutungssuche noch nicht bereit');
  if (a.klage) teile.push(a.klage);
  return teile.join(' · ');
}

export interface Listensuche {
  frage: string;
  laeuft: boolean;
  fehler: string;
  antwort: Suchantwort | null;
  bereich: Listenbereich;
  zeilen: Mail[];
  zaehltext: string;
  hinweise: string;
  suchen: (text: string) => void;
  bereichSetzen: (b: Listenbereich) => void;
  /** Moved hits leave the answer and lower the total. */
  entfernen: (ids: readonly string[]) => void;
}

/**
 * The search state of the list. `konto` is the open folder's account (none
 * for the main account); `nachDatum` whether the list is sorted by date,
 * newest first; a change of `neuLaden` (the view's refresh counter) runs the
 * search again.
 */
export function useListensuche(konto: string | null, nachDatum: boolean, neuLaden: number): Listensuche {
  const [frage, setFrage] = useState('');
  const [bereich, setBereich] = useState<Listenbereich>('alles');
  const [antwort, setAntwort] = useState<Suchantwort | null>(null);
  const [fehler, setFehler] = useState('');
  const [laeuft, setLaeuft] = useState(false);
  const lauf = useRef(0);

  useEffect(() => {
    const nummer = ++lauf.current;
    if (!frage) {
      setAntwort(null);
      setFehler('');
      setLaeuft(false);
      return;
    }
    setLaeuft(true);
    api.suche(frage, bereich, konto, null, null, null, null, null, null, nachDatum).then(
      (a: Suchantwort) => {
        if (nummer !== lauf.current) return;
        setAntwort({ ...a, treffer: Array.isArray(a?.treffer) ? a.treffer : [] });
        setFehler('');
        setLaeuft(false);
      },
      (g: unknown) => {
        if (nummer !== lauf.current) return;
        setAntwort(null);
        setFehler(fehlerText(g));
        setLaeuft(false);
      },
    );
  }, [frage, bereich, konto, nachDatum, neuLaden]);

  const zeilen = useMemo(() => (antwort ? antwort.treffer.map((t) => trefferZuMail(t as unknown as Record<string, unknown>)) : []), [antwort]);
  const entfernen = useCallback((ids: readonly string[]) => {
    setAntwort((a) => {
      if (!a) return a;
      const weg = new Set(ids);
      const treffer = a.treffer.filter((t) => !weg.has(trefferZuMail(t as unknown as Record<string, unknown>).id));
      const entfernt = a.treffer.length - treffer.length;
      return { ...a, treffer, gesamt: a.gesamt === undefined ? undefined : Math.max(0, a.gesamt - entfernt) };
    });
  }, []);

  return {
    frage, laeuft, fehler, antwort, bereich, zeilen,
    zaehltext: zaehltext(frage, zeilen.length, antwort?.gesamt),
    hinweise: listenhinweise(antwort),
    suchen: (text) => setFrage(text.trim()),
    bereichSetzen: setBereich,
    entfernen,
  };
}

/** The search field with its scope switch and the notes of the last answer. */
export function Listensuchfeld({ suche }: { suche: Listensuche }) {
  const [text, setText] = useState(suche.frage);
  return (
    <div className="listensuche">
      <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
        <Icon name={suche.laeuft ? 'circle-notch' : 'magnifying-glass'} />
        <input className="feld" autoFocus aria-label="Suche in der Liste" placeholder="Suchen und Eingabe drücken" value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') suche.suchen(text);
            else if (e.key === 'Escape' && text) {
              e.preventDefault();
              e.stopPropagation();
              setText('');
              suche.suchen('');
            }
          }} />
        {text && (
          <button className="knopf" aria-label="Suche leeren" onClick={() => { setText(''); suche.suchen(''); }}>
            <Icon name="x" />
          </button>
        )}
      </div>
      <Segmente label="Suchbereich" wert={suche.bereich} onWahl={suche.bereichSetzen} werte={[['alles', 'Alle Postfächer'], ['postfach', 'Dieses Postfach']]} />
      {suche.hinweise && <div className="klein">{suche.hinweise}</div>}
    </div>
  );
}
