// "Die Antwort darauf": where the user's reply to or forward of a mail lies
// in the local store; exactly one hit jumps there at once.
import { useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { useNaechsterKlickSchliesst } from './naechsterKlick';

export interface Antwortfund {
  id: string;
  folder: string;
  folderName: string;
  subject: string;
  receivedAt: number;
  woher: string;
  an: string;
}

const ZEIT = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });

/** "05.03.2025, 09:07 · Gesendet · von dir · an …" */
export function fundZeile(t: Antwortfund): string {
  let z = `${ZEIT.format(t.receivedAt)} · ${t.folderName}`;
  if (t.woher === 'eigen') z += ' · von dir';
  if (t.an) z += ` · an ${t.an}`;
  return z;
}

export function Antwortfenster({ id, konto, x, y, onSpringen, onSchliessen }: {
  id: string;
  konto: string | null;
  x: number;
  y: number;
  onSpringen: (t: Antwortfund) => void;
  onSchliessen: () => void;
}) {
  const [stand, setStand] = useState<{ treffer: Antwortfund[]; hinweis: string } | { fehler: string } | null>(null);
  useNaechsterKlickSchliesst(true, onSchliessen);
  useEffect(() => {
    let weg = false;
    api.antwortSuchen(id, konto).then((r: { treffer?: Antwortfund[]; hinweis?: string }) => {
      if (weg) return;
      const treffer = r?.treffer ?? [];
      if (treffer.length === 1 && !r?.hinweis) {
        onSchliessen();
        onSpringen(treffer[0]);
      } else setStand({ treffer, hinweis: r?.hinweis ?? '' });
    }, (g: unknown) => !weg && setStand({ fehler: `Die Antwort liess sich nicht suchen. ${fehlerText(g)}` }));
    return () => {
      weg = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, konto]);
  useEffect(() => {
    const zu = () => onSchliessen();
    window.addEventListener('contextmenu', zu);
    return () => window.removeEventListener('contextmenu', zu);
  }, [onSchliessen]);
  return (
    <div className="kp-popup" role="dialog" aria-label="Die Antwort darauf" onClick={(e) => e.stopPropagation()}
      style={{ position: 'fixed', width: 320, left: Math.min(x + 6, window.innerWidth - 336), top: Math.min(y + 6, window.innerHeight - 240) }}>
      <div className="kp-menuetitel">Die Antwort darauf</div>
      {stand === null ? <div className="kp-menuehinweis">Wird im lokalen Bestand gesucht …</div>
        : 'fehler' in stand ? <div className="kp-rot">{stand.fehler}</div>
          : (
            <>
              {stand.treffer.map((t) => (
                <button key={`${t.folder}-${t.id}`} className="kp-fund" onClick={() => { onSchliessen(); onSpringen(t); }}>
                  <strong>{t.subject || '(ohne Betreff)'}</strong>
                  <small>{fundZeile(t)}</small>
                </button>
              ))}
              {stand.treffer.length === 0 && <div className="kp-menuehinweis">{stand.hinweis || 'Im lokalen Bestand steht dazu keine Antwort.'}</div>}
              {stand.treffer.length > 0 && stand.hinweis && <div className="kp-menuehinweis">{stand.hinweis}</div>}
            </>
          )}
    </div>
  );
}
