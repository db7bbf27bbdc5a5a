// The month grid: one row per week with its ISO week number, bars for
// all-day and overnight events in lanes above the cells, the other events as
// chips in each cell (as many as fit, then "+ n weitere"), drag and drop
// between cells.
import { useLayoutEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { textAufFarbe } from '../komponenten/Widgets';
import { chipZeit } from './anzeige';
import { WOCHENTAGE, WOCHENTAGE_KURZ } from './formate';
import { balkenBahnen, bahnenUeber, imTag, istBalken, tageAb, type Tag } from './raster';
import { gezeigterTitel, type Platziert, type Rastergriffe, type Ziehen } from './typen';
import { isoWoche, monatsraster, tagBeginn, tagPlus } from './zeitraum';

const BAHN_PX = 19;
const BALKEN_OBEN = 30;
const ERSTE_ZEILEN = 16;

/** Starts dragging an event: its title as the payload, a move. */
export function ziehenStarten(e: DragEvent, p: Platziert, vonTag: number, griffe: Rastergriffe, griff = 0) {
  e.dataTransfer.setData('text/plain', gezeigterTitel(p.termin));
  e.dataTransfer.effectAllowed = 'move';
  griffe.ziehenBeginnt({ p, vonTag, griff });
}

/** Days that take a dropped event where `darf` allows it; the one under the pointer is `ziel`. */
export function useTagesablage(griffe: Rastergriffe, darf: (z: Ziehen, tag: number) => boolean) {
  const [ziel, setZiel] = useState<number | null>(null);
  const ablage = (tag: number) => ({
    onDragOver: (e: DragEvent) => {
      if (!griffe.ziehen || !darf(griffe.ziehen, tag)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      if (ziel !== tag) setZiel(tag);
    },
    onDragLeave: () => setZiel((z) => (z === tag ? null : z)),
    onDrop: (e: DragEvent) => {
      e.preventDefault();
      setZiel(null);
      griffe.ablegen({ tag });
    },
  });
  return { ziel, ablage, loslassen: () => setZiel(null) };
}

function Wiederholt({ p }: { p: Platziert }) {
  return p.termin.serie ? <i className="ph ph-repeat" aria-label="Wiederholung" /> : null;
}

function Chip({ p, tag, griffe }: { p: Platziert; tag: Tag; griffe: Rastergriffe }) {
  const ganz = p.termin.ganztaegig;
  const zeit = ganz ? '' : chipZeit(p, tag);
  return (
    <div className={`cal-termin${ganz ? '' : ' zeit'}`} data-calendar-event-row={p.schluessel} data-tip={griffe.tip(p)} draggable
      style={ganz ? { background: p.farbe, color: textAufFarbe(p.farbe) } : undefined}
      onDragStart={(e) => ziehenStarten(e, p, tag.von, griffe)} onDragEnd={griffe.ziehenEndet}
      onDoubleClick={(e) => { e.stopPropagation(); griffe.oeffnen(p); }}>
      {!ganz && <span className="cal-termin-punkt" style={{ background: p.farbe }} />}
      {zeit && <span className="uhr">{zeit}</span>}
      <span className="titel">{gezeigterTitel(p.termin)}</span>
      <Wiederholt p={p} />
    </div>
  );
}

/** A cell's chips: all that fit, else the rows above the "+ n weitere" line. */
function Zellenliste({ kinder }: { kinder: ReactNode[] }) {
  const liste = useRef<HTMLDivElement>(null);
  const [passt, setPasst] = useState<number | null>(null);
  useLayoutEffect(() => {
    const el = liste.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const messen = () => {
      const zeile = el.querySelector<HTMLElement>('[data-calendar-event-row]');
      const hoehe = zeile ? zeile.offsetHeight + 1 : 19;
      setPasst(Math.max(0, Math.floor((el.clientHeight + 1) / hoehe)));
    };
    messen();
    const beobachter = new ResizeObserver(messen);
    beobachter.observe(el);
    return () => beobachter.disconnect();
  }, [kinder.length]);
  // Until the first measurement no more rows than a tall cell holds, so a
  // busy month does not build thousands of chips only to drop them.
  const grenze = passt ?? (typeof ResizeObserver === 'undefined' ? Infinity : ERSTE_ZEILEN);
  const alle = kinder.length <= grenze;
  const gezeigt = alle ? kinder.length : passt === null ? grenze : Math.max(0, grenze - 1);
  const weg = kinder.length - gezeigt;
  return (
    <div ref={liste} className="cal-liste" data-calendar-events="">
      {kinder.slice(0, gezeigt)}
      {/* one row stays for measuring when none fits */}
      {gezeigt === 0 && weg > 0 && <div className="cal-termin unsichtbar" data-calendar-event-row="" aria-hidden="true">·</div>}
      {weg > 0 && <div className="cal-mehr">{weg === 1 ? '+ 1 weiterer' : `+ ${weg} weitere`}</div>}
    </div>
  );
}

export function Monatsraster({ anker, termine, arbeitswoche, heute, griffe }: {
  anker: number;
  termine: Platziert[] | null;
  arbeitswoche: boolean;
  heute: number;
  griffe: Rastergriffe;
}) {
  const raster = monatsraster(anker);
  const monat = new Date(anker).getMonth();
  const gitter = useRef<HTMLDivElement>(null);
  const [breite, setBreite] = useState<number | null>(null);
  const { ziel, ablage } = useTagesablage(griffe, (z, tag) => z.vonTag !== tag);
  useLayoutEffect(() => {
    const el = gitter.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const beobachter = new ResizeObserver(() => setBreite(el.clientWidth));
    beobachter.observe(el);
    return () => beobachter.disconnect();
  }, []);

  const wochen = useMemo(() => {
    const liste = termine ?? [];
    return Array.from({ length: raster.wochen }, (_, w) => {
      const montag = tagPlus(raster.start, 7 * w);
      const tage = tageAb(montag, 7, arbeitswoche);
      const { balken, bahnen } = balkenBahnen(liste, tage);
      const zellen = tage.map((t) => ({ tag: t, chips: imTag(liste, t).filter((p) => !istBalken(p)) }));
      return { montag, tage, balken, bahnen, zellen };
    });
  }, [termine, raster.start, raster.wochen, arbeitswoche]);

  const spalten = arbeitswoche ? 5 : 7;
  const kopfnamen = (breite === null || breite >= 760 ? WOCHENTAGE : WOCHENTAGE_KURZ).slice(0, spalten);
  return (
    <div ref={gitter} className="cal-monat" style={{ ['--spalten' as string]: spalten }}>
      <div className="cal-wochentage">
        <div data-tip="Kalenderwoche">KW</div>
        {kopfnamen.map((n) => <div key={n}>{n}</div>)}
      </div>
      {wochen.map((w) => (
        <div key={w.montag} className="cal-woche" style={{ minHeight: 96 + w.bahnen * BAHN_PX }}>
          <button className="cal-kw" data-tip={`Kalenderwoche ${isoWoche(w.montag)} zeigen`} onClick={() => griffe.wocheZeigen(w.montag)}>
            {isoWoche(w.montag)}
          </button>
          {w.zellen.map(({ tag, chips }, i) => {
            const d = new Date(tag.von);
            const fremd = d.getMonth() !== monat;
            const istHeute = tag.von === tagBeginn(heute);
            const wochenende = d.getDay() === 0 || d.getDay() === 6;
            return (
              <div key={tag.von} className={`cal-zelle${fremd ? ' fremd' : ''}${istHeute ? ' heute' : ''}${wochenende ? ' wochenende' : ''}${ziel === tag.von ? ' ziel' : ''}`}
                data-tag={tag.von} data-tip="Doppelklick: neuer Termin an diesem Tag"
                onDoubleClick={() => griffe.neu(tag.von)}
                onContextMenu={(e) => { e.preventDefault(); griffe.menue(tag.von, e.clientX, e.clientY); }}
                {...ablage(tag.von)}>
                <div className={`cal-zelle-tag${istHeute ? ' heute' : fremd ? ' fremd' : ''}`}>{d.getDate()}</div>
                <div style={{ flex: 'none', height: bahnenUeber(w.balken, i) * BAHN_PX }} />
                <Zellenliste kinder={chips.map((p) => <Chip key={p.schluessel} p={p} tag={tag} griffe={griffe} />)} />
              </div>
            );
          })}
          {w.balken.length > 0 && (
            <div className="cal-balkenschicht">
              {w.balken.map((b) => (
                <div key={b.p.schluessel} className="cal-balken" data-tip={griffe.tip(b.p)} draggable
                  style={{ gridColumn: `${b.erste + 2} / ${b.letzte + 3}`, gridRow: 1, top: BALKEN_OBEN + b.bahn * BAHN_PX, background: b.p.farbe, color: textAufFarbe(b.p.farbe) }}
                  onDragStart={(e) => ziehenStarten(e, b.p, w.tage[b.erste].von, griffe)} onDragEnd={griffe.ziehenEndet}
                  onDoubleClick={() => griffe.oeffnen(b.p)}>
                  {b.vorher && <i className="ph ph-caret-left" />}
                  <span className="titel">{gezeigterTitel(b.p.termin)}</span>
                  <Wiederholt p={b.p} />
                  {b.nachher && <i className="ph ph-caret-right" />}
                </div>
              ))}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
