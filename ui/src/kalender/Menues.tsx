// Small pop-ups of the calendar: a menu at the pointer (a month cell's
// "new" menu, a calendar's colour menu), the series choice and the
// reminders pop-over.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { api, fehlerText } from '../api/client';
import { Auswahlmenue } from '../komponenten/Auswahlmenue';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { PALETTE } from '../komponenten/hashfarbe';
import { textAufFarbe } from '../komponenten/Widgets';
import { datumLang, uhrzeit, wochentagTagMonat, zellenTitel } from './formate';
import { gezeigterTitel, type Art, type KontoDto, type Platziert } from './typen';

/** A menu at the pointer, kept inside the window; a click elsewhere, Escape or a resize closes it. */
function Zeigermenue({ x, y, titel, onSchliessen, children }: { x: number; y: number; titel: string; onSchliessen: () => void; children: ReactNode }) {
  const el = useRef<HTMLDivElement>(null);
  const zu = useRef(onSchliessen);
  zu.current = onSchliessen;
  useEffect(() => {
    const weg = (e: Event) => {
      if (e instanceof KeyboardEvent) {
        if (e.key !== 'Escape') return;
        e.stopImmediatePropagation();
      }
      if (e instanceof MouseEvent && el.current?.contains(e.target as Node)) return;
      zu.current();
    };
    window.addEventListener('mousedown', weg);
    window.addEventListener('keydown', weg, true);
    window.addEventListener('resize', weg);
    return () => {
      window.removeEventListener('mousedown', weg);
      window.removeEventListener('keydown', weg, true);
      window.removeEventListener('resize', weg);
    };
  }, []);
  const left = Math.max(8, Math.min(x, window.innerWidth - 248));
  const top = Math.max(8, Math.min(y, window.innerHeight - 220));
  return createPortal(
    <div ref={el} role="menu" aria-label={titel} className="popover" style={{ position: 'fixed', left, top, width: 240, padding: 8, zIndex: 'var(--z-hinweis)' }}>
      <div className="klein farbe-quiet" style={{ padding: '2px 6px 6px', overflow: 'hidden', textOverflow: 'ellipsis' }}>{titel}</div>
      {children}
    </div>,
    document.body,
  );
}

const NEU: [Art, string][] = [['termin', 'Neuer Termin'], ['besprechung', 'Neue Besprechung'], ['serie', 'Neuer Serientermin']];

export function Zellenmenue({ tag, x, y, onNeu, onSchliessen }: { tag: number; x: number; y: number; onNeu: (art: Art) => void; onSchliessen: () => void }) {
  return (
    <Zeigermenue x={x} y={y} titel={zellenTitel(tag)} onSchliessen={onSchliessen}>
      {NEU.map(([art, text]) => (
        <button key={art} role="menuitem" className="knopf" style={{ width: '100%', justifyContent: 'flex-start' }} onClick={() => { onSchliessen(); onNeu(art); }}>
          {text}
        </button>
      ))}
    </Zeigermenue>
  );
}

export function Farbmenue({ adresse, farbe, x, y, onWahl, onSchliessen }: {
  adresse: string;
  farbe: string | undefined;
  x: number;
  y: number;
  onWahl: (farbe: string | null) => void;
  onSchliessen: () => void;
}) {
  const waehlen = (f: string | null) => {
    onSchliessen();
    onWahl(f);
  };
  return (
    <Zeigermenue x={x} y={y} titel={adresse} onSchliessen={onSchliessen}>
      <div className="cal-farbe">
        {PALETTE.map((p) => {
          const an = farbe !== undefined && farbe.toLowerCase() === p.toLowerCase();
          return (
            <button key={p} role="menuitemradio" aria-checked={an} aria-label={p} style={{ background: p, color: textAufFarbe(p) }} onClick={() => waehlen(p)}>
              {an ? '✓' : ''}
            </button>
          );
        })}
      </div>
      <button role="menuitem" className="knopf" style={{ width: '100%', justifyContent: 'flex-start' }} onClick={() => waehlen(null)}>Vorgabe</button>
    </Zeigermenue>
  );
}

/** Which part of a series an occurrence opens: itself, or the whole series from its master. */
export function Serienwahl({ p, holt, onEinzeln, onReihe, onSchliessen }: {
  p: Platziert;
  holt: boolean;
  onEinzeln: () => void;
  onReihe: () => void;
  onSchliessen: () => void;
}) {
  const t = p.termin;
  const datum = t.ganztaegig ? datumLang(p.von) : `${wochentagTagMonat(p.von)}, ${uhrzeit(t.beginnMs)} – ${uhrzeit(t.endeMs)}`;
  return (
    <Bestaetigungsdialog titel={`„${gezeigterTitel(t)}" gehört zu einer Reihe`} icon="repeat" gefahr={false} einKnopf laeuft={holt} breite={560}
      text={<div className="klein">{datum}</div>} onBestaetigen={() => {}} onAbbruch={onSchliessen}>
      <div className="serienwahl">
        <button onClick={onEinzeln}>
          <b>Nur dieser Termin</b>
          <span>Die übrigen der Reihe bleiben, wie sie sind.</span>
        </button>
        <button disabled={holt} onClick={onReihe}>
          <b>{holt ? 'Reihe wird geholt …' : 'Die ganze Reihe'}</b>
          <span>Ändert alle Termine der Reihe — auch die vergangenen. Geöffnet wird dafür der <b>Anfang</b> der Reihe, nicht dieser Tag.</span>
        </button>
      </div>
    </Bestaetigungsdialog>
  );
}

const VORLAUF: [string, string][] = [
  ['-1', 'Aus'], ['0', 'Zum Beginn'], ['5', '5 Minuten vorher'], ['10', '10 Minuten vorher'], ['15', '15 Minuten vorher'],
  ['30', '30 Minuten vorher'], ['60', '1 Stunde vorher'], ['1440', '1 Tag vorher'],
];

/** The reminders pop-over: the lead time of each account's calendar on this computer. */
export function Vorlauf({ onSchliessen }: { onSchliessen: () => void }) {
  const [werte, setWerte] = useState<{ adresse: string; minuten: string }[]>([]);
  const [laeuft, setLaeuft] = useState(true);
  const [fehler, setFehler] = useState<string | null>(null);
  const el = useRef<HTMLDivElement>(null);
  const zu = useRef(onSchliessen);
  zu.current = onSchliessen;
  useEffect(() => {
    let aktiv = true;
    (async () => {
      try {
        const konten: KontoDto[] = await api.konten();
        const liste = Array.isArray(konten) ? konten : [];
        const minuten = await Promise.all(liste.map((k) => api.erinnerungVorlauf(k.adresse)));
        if (aktiv) setWerte(liste.map((k, i) => ({ adresse: k.adresse, minuten: String(minuten[i]) })));
      } catch (grund) {
        if (aktiv) setFehler(fehlerText(grund));
      } finally {
        if (aktiv) setLaeuft(false);
      }
    })();
    const weg = (e: MouseEvent) => {
      if (el.current?.contains(e.target as Node) || (e.target as Element).closest?.('[role="listbox"], [data-vorlauf-knopf]')) return;
      zu.current();
    };
    window.addEventListener('mousedown', weg);
    return () => {
      aktiv = false;
      window.removeEventListener('mousedown', weg);
    };
  }, []);
  const setzen = async (adresse: string, minuten: string) => {
    setLaeuft(true);
    setFehler(null);
    try {
      await api.erinnerungEinstellen(adresse, Number(minuten));
      setWerte((w) => w.map((x) => (x.adresse === adresse ? { ...x, minuten } : x)));
    } catch (grund) {
      setFehler(fehlerText(grund));
    } finally {
      setLaeuft(false);
    }
  };
  return (
    <div ref={el} className="popover" role="dialog" aria-label="Erinnerungen" style={{ top: 36, right: 0, width: 380 }}>
      <h3 style={{ marginTop: 0 }}>Erinnerungen</h3>
      <div className="klein" style={{ marginBottom: 8 }}>Vorlauf für alle Termine des jeweiligen Kalenders auf diesem Rechner. Fenra Kelvo muss geöffnet sein, auch minimiert.</div>
      {werte.map((w) => (
        <div key={w.adresse} style={{ display: 'flex', alignItems: 'center', gap: 8, justifyContent: 'space-between', padding: '3px 0' }}>
          <span style={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{w.adresse}</span>
          <Auswahlmenue label={w.adresse} gesperrt={laeuft} wert={w.minuten}
            optionen={VORLAUF.map(([wert, text]) => ({ wert, text }))}
            onWahl={(m) => void setzen(w.adresse, m)} />
        </div>
      ))}
      {laeuft && <div className="klein">Wird geladen …</div>}
      {fehler && <div className="fehlerzeile">{fehler}</div>}
    </div>
  );
}
