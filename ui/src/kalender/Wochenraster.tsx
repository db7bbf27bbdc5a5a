// The week time grid: day heads, the all-day strip in lanes, 24 hour rows
// with the timed events as blocks side by side where they overlap, the now
// line, and drops snapped to 15 minutes.
import { useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { textAufFarbe } from '../komponenten/Widgets';
import { blockZeit } from './anzeige';
import { uhrzeit, WOCHENTAGE_KURZ } from './formate';
import { useTagesablage, ziehenStarten } from './Monatsraster';
import { balkenBahnen, bloecke, einrasten, position, startStunde, STUNDE_PX, tageAb, type Tag } from './raster';
import { gezeigterTitel, type Platziert, type Rastergriffe } from './typen';
import { isoWoche, tagBeginn, wochenMontag } from './zeitraum';

const STUNDEN = Array.from({ length: 24 }, (_, h) => h);

function useJetzt(): number {
  const [jetzt, setJetzt] = useState(() => Date.now());
  useEffect(() => {
    const uhr = window.setInterval(() => setJetzt(Date.now()), 60_000);
    return () => window.clearInterval(uhr);
  }, []);
  return jetzt;
}

export function Wochenraster({ anker, termine, arbeitswoche, griffe }: {
  anker: number;
  termine: Platziert[] | null;
  arbeitswoche: boolean;
  griffe: Rastergriffe;
}) {
  const jetzt = useJetzt();
  const montag = wochenMontag(anker);
  const tage = useMemo(() => tageAb(montag, 7, arbeitswoche), [montag, arbeitswoche]);
  const streifen = useMemo(() => balkenBahnen(termine ?? [], tage, (p) => p.termin.ganztaegig), [termine, tage]);
  const spalten = useMemo(() => tage.map((t) => bloecke(termine ?? [], t)), [termine, tage]);
  const streifen_ = useTagesablage(griffe, (z, tag) => z.p.termin.ganztaegig && z.vonTag !== tag);
  const [fahne, setFahne] = useState<{ tag: number; zeit: number } | null>(null);

  // Scroll to the morning once per shown week, when its events are there.
  const fenster = useRef<HTMLDivElement>(null);
  const gerollt = useRef<string | null>(null);
  useEffect(() => {
    const schluessel = `${montag}:${arbeitswoche}`;
    if (termine === null || gerollt.current === schluessel || !fenster.current) return;
    gerollt.current = schluessel;
    fenster.current.scrollTop = Math.max(0, startStunde(termine, tage) * STUNDE_PX - 10);
  }, [termine, montag, arbeitswoche, tage]);

  const ganztagsZiehen = griffe.ziehen?.p.termin.ganztaegig ?? false;
  const zeitAblage = (tag: Tag) => ({
    onDragOver: (e: DragEvent<HTMLDivElement>) => {
      if (!griffe.ziehen || ganztagsZiehen) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      const zeit = einrasten(e.clientY - e.currentTarget.getBoundingClientRect().top, griffe.ziehen.griff, tag);
      if (fahne?.tag !== tag.von || fahne.zeit !== zeit) setFahne({ tag: tag.von, zeit });
    },
    onDragLeave: () => setFahne((f) => (f?.tag === tag.von ? null : f)),
    onDrop: (e: DragEvent<HTMLDivElement>) => {
      e.preventDefault();
      const z = griffe.ziehen;
      setFahne(null);
      if (!z) return;
      griffe.ablegen({ zeit: einrasten(e.clientY - e.currentTarget.getBoundingClientRect().top, z.griff, tag) });
    },
  });
  const klick = (tag: Tag) => (e: MouseEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    const y = e.clientY - e.currentTarget.getBoundingClientRect().top;
    griffe.neu(tag.von, Math.min(23, Math.max(0, Math.floor(y / STUNDE_PX))));
  };

  const heute = tagBeginn(jetzt);
  const stil = { ['--spalten' as string]: tage.length };
  return (
    <div className="cal-wochenraster" style={stil} onDragEnd={() => { setFahne(null); streifen_.loslassen(); }}>
      <div className="cal-tagkopf">
        <span data-tip="Kalenderwoche" className="farbe-quiet">{isoWoche(montag)}</span>
        <span />
        {tage.map((t) => {
          const d = new Date(t.von);
          return (
            <button key={t.von} className={t.von === heute ? 'heute' : ''} data-tip="Diesen Tag einzeln zeigen" onClick={() => griffe.tagZeigen(t.von)}>
              {WOCHENTAGE_KURZ[(d.getDay() + 6) % 7]} {d.getDate()}
            </button>
          );
        })}
      </div>
      <div className="cal-ganztag" style={{ gridTemplateRows: `repeat(${Math.max(1, streifen.bahnen)}, 20px)` }}>
        <span className="cal-ganztag-label" data-tip="Termine ohne Uhrzeit" style={{ gridRow: '1 / -1' }}>Ganztägig</span>
        {tage.map((t, i) => (
          <div key={t.von} className={`cal-ablage${streifen_.ziel === t.von ? ' ziel' : ''}`} style={{ gridColumn: i + 3, gridRow: '1 / -1' }} {...streifen_.ablage(t.von)} />
        ))}
        {termine !== null && streifen.balken.map((b) => (
          <div key={b.p.schluessel} className="cal-balken" data-tip={griffe.tip(b.p)} draggable
            style={{ gridColumn: `${b.erste + 3} / ${b.letzte + 4}`, gridRow: b.bahn + 1, alignSelf: 'center', top: 0, background: b.p.farbe, color: textAufFarbe(b.p.farbe) }}
            onDragStart={(e) => ziehenStarten(e, b.p, tage[b.erste].von, griffe)} onDragEnd={griffe.ziehenEndet}
            onDoubleClick={() => griffe.oeffnen(b.p)}>
            {b.vorher && <i className="ph ph-caret-left" />}
            <span className="titel">{gezeigterTitel(b.p.termin)}</span>
            {b.p.termin.serie && <i className="ph ph-repeat" aria-label="Wiederholung" />}
            {b.nachher && <i className="ph ph-caret-right" />}
          </div>
        ))}
      </div>
      <div ref={fenster} className="cal-zeitfenster">
        <div className="cal-zeitgitter">
          <div />
          <div className="cal-stunden">
            {STUNDEN.map((h) => h > 0 && <div key={h} style={{ top: h * STUNDE_PX }}>{`${String(h).padStart(2, '0')}:00`}</div>)}
          </div>
          {tage.map((t, i) => {
            const wt = new Date(t.von).getDay();
            return (
              <div key={t.von} className={`cal-tagspalte${t.von === heute ? ' heute' : ''}${wt === 0 || wt === 6 ? ' wochenende' : ''}`}
                data-tag={t.von} onClick={klick(t)} {...zeitAblage(t)}>
                {termine !== null && spalten[i].map((b) => <Block key={b.p.schluessel} b={b} tag={t} griffe={griffe} />)}
                {t.von === heute && <div className="cal-jetzt" style={{ top: position(jetzt, t) }} />}
                {fahne?.tag === t.von && (
                  <div className="cal-zielfahne" style={{ top: position(fahne.zeit, t) }}><span>{uhrzeit(fahne.zeit)}</span></div>
                )}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

function Block({ b, tag, griffe }: { b: ReturnType<typeof bloecke>[number]; tag: Tag; griffe: Rastergriffe }) {
  const p = b.p;
  const eng = b.hoehe < 34;
  const titel = gezeigterTitel(p.termin);
  const ort = (p.termin.ort ?? '').trim();
  return (
    <div className={`cal-block${eng ? ' eng' : ''}`} data-tip={griffe.tip(p)} draggable data-calendar-block={p.schluessel}
      style={{ top: b.oben, height: b.hoehe, left: `calc(${(b.spalte / b.spalten) * 100}% + 1px)`, width: `calc(${100 / b.spalten}% - 3px)`, borderLeftColor: p.farbe }}
      onDragStart={(e) => ziehenStarten(e, p, tag.von, griffe, e.clientY - e.currentTarget.getBoundingClientRect().top)}
      onDragEnd={griffe.ziehenEndet}
      onClick={(e) => { e.stopPropagation(); griffe.oeffnen(p); }}>
      {eng ? (
        <>
          <span className="cal-termin-punkt" style={{ background: p.farbe }} />
          <span className="zeit">{uhrzeit(Math.max(p.von, tag.von))}</span>
          <b>{titel}</b>
        </>
      ) : (
        <>
          <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
            <span className="cal-termin-punkt" style={{ background: p.farbe }} />
            <b style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{titel}</b>
            {p.termin.serie && <i className="ph ph-repeat" aria-label="Wiederholung" />}
          </div>
          <div className="zeit">{blockZeit(p, tag)}</div>
          {b.hoehe >= 58 && ort && <div className="ort">{ort}</div>}
        </>
      )}
    </div>
  );
}

