// The status line at the foot of the main window, with the progress bar
// above it during a pass and the notices menu.
import { useEffect, useRef, useState } from 'react';
import { isLive } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { HINWEISREIHE, type Abgleich } from './abgleich';
import { ablage, bestandText, fassungspille, fortschrittProzent, hinweiszahl, restzeit, vektorsuche, zahl, zeilentext } from './statustexte';

const HINWEISICONS: Record<string, string> = {
  'Abgleich fehlgeschlagen': 'warning-circle',
  'Freigegebenes Postfach': 'users-three',
  'Kontakte, Termine, Aufgaben': 'address-book',
  Hinweis: 'info',
  'Neues Dokument': 'file-plus',
};

export function Statuszeile({ abgleich, fassung }: { abgleich: Abgleich; fassung: string }) {
  const { status, fortschritt, hinweise, wiederhergestellt } = abgleich;
  const [offen, setOffen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!offen) return;
    const klick = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) setOffen(false);
    };
    const taste = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOffen(false);
    };
    document.addEventListener('mousedown', klick);
    document.addEventListener('keydown', taste);
    return () => {
      document.removeEventListener('mousedown', klick);
      document.removeEventListener('keydown', taste);
    };
  }, [offen]);

  const a = ablage(status);
  const liste = HINWEISREIHE.filter((art) => hinweise[art] !== undefined);
  const v = vektorsuche(status, wiederhergestellt);
  const pille = fassungspille(fassung, isLive);
  const prozent = fortschrittProzent(fortschritt);
  return (
    <div ref={ref}>
      {fortschritt?.laeuft && (
        <div className="statuszeile-fortschritt" role="progressbar" aria-label="Kontoabgleich" aria-valuenow={Math.round(prozent)} aria-valuemin={0} aria-valuemax={100}>
          <div style={{ width: `${prozent}%` }} />
        </div>
      )}
      <div className="statuszeile" data-testid="statuszeile" onClick={() => setOffen((o) => !o)}>
        <span className={`pille farbe-${a.farbe}`} data-testid="ablage">
          <Icon name={a.verschluesselt ? 'lock-simple' : 'database'} fill={a.verschluesselt} />
          {a.text}
        </span>
        <span>{zeilentext(status, fortschritt)}</span>
        {fortschritt?.laeuft && fortschritt.restMs != null && <span>{restzeit(fortschritt.restMs)}</span>}
        <span className="rechts" />
        {liste.length > 0 && (
          <span className="pille farbe-warn">
            <Icon name="warning" /> {hinweiszahl(liste.length)}
          </span>
        )}
        {pille && (
          <span className="pille" data-testid="fassung">
            <Icon name={isLive ? 'cpu' : 'flask'} farbe={isLive ? 'var(--good)' : 'var(--fg3)'} />
            {pille}
          </span>
        )}
        {offen && (
          <div className="hinweismenue" role="dialog" aria-label="Hinweise" onClick={(e) => e.stopPropagation()}>
            <h2>{liste.length === 0 ? 'Hinweise' : hinweiszahl(liste.length)}</h2>
            {liste.length === 0 && <div className="farbe-good">Keine Hinweise.</div>}
            {liste.map((art) => (
              <div className="hinweis" key={art}>
                <Icon name={HINWEISICONS[art]} farbe={art === 'Hinweis' ? 'var(--ai)' : 'var(--warn)'} />
                <div>
                  <b>{art}</b>
                  {hinweise[art]}
                </div>
              </div>
            ))}
            <h3>Stand</h3>
            <div className="zeile"><span>Ablage</span><span>{a.text}</span></div>
            <div className="zeile"><span>Bestand</span><span>{bestandText(status)}</span></div>
            {status && status.volltextOffen > 0 && (
              <div className="zeile"><span>Volltext</span><span className="farbe-warn">{zahl(status.volltextOffen)} noch nicht erfasst</span></div>
            )}
            <div className="zeile"><span>Vektorsuche</span><span className={v.warnung ? 'farbe-warn' : ''}>{v.text}</span></div>
            <div className="zeile">
              <span>Fassung</span>
              <span data-testid="fassungszeile">{`Fenra Kelvo ${fassung} · ${isLive ? 'nativer Kern' : 'Attrappen'}`}</span>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
