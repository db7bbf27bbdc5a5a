// A mini month of the side bar: week numbers to show a week, days to move the anchor.
import { datumLang, monatJahr } from './formate';
import { isoWoche, monatsraster, tagBeginn, tagPlus } from './zeitraum';

const KOPF = ['MO', 'DI', 'MI', 'DO', 'FR', 'SA', 'SO'];

export function Minimonat({ monat, anker, heute, tagWaehlen, wocheZeigen }: {
  monat: number;
  anker: number;
  heute: number;
  tagWaehlen: (tag: number) => void;
  wocheZeigen: (montag: number) => void;
}) {
  const raster = monatsraster(monat);
  const m = new Date(monat).getMonth();
  const heuteTag = tagBeginn(heute);
  return (
    <div className="cal-mini">
      <div className="cal-mini-titel">{monatJahr(monat)}</div>
      <div className="cal-mini-kopf">
        <span data-tip="Kalenderwoche">#</span>
        {KOPF.map((k) => <span key={k}>{k}</span>)}
      </div>
      {Array.from({ length: raster.wochen }, (_, w) => {
        const montag = tagPlus(raster.start, 7 * w);
        const kw = isoWoche(montag);
        return (
          <div key={montag} className="cal-mini-woche">
            <button className="cal-mini-kw" data-tip={`Kalenderwoche ${kw} zeigen`} onClick={() => wocheZeigen(montag)}>{kw}</button>
            {Array.from({ length: 7 }, (_, i) => {
              const tag = tagPlus(montag, i);
              const d = new Date(tag);
              const klasse = tag === anker ? ' gewaehlt' : tag === heuteTag ? ' heute' : '';
              return (
                <button key={tag} className={`cal-mini-tag${klasse}${d.getMonth() !== m ? ' fremd' : ''}`} aria-label={datumLang(tag)} onClick={() => tagWaehlen(tag)}>
                  {d.getDate()}
                </button>
              );
            })}
          </div>
        );
      })}
    </div>
  );
}
