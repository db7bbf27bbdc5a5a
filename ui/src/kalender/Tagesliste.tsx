// The day list: the events of the anchor day, one row each; a row with
// participants opens their list (one row at a time).
import { useState } from 'react';
import { Icon } from '../komponenten/Icon';
import { tageszeileZeit } from './anzeige';
import { imTag } from './raster';
import { gezeigterTitel, type Platziert, type Quelle } from './typen';
import { tagPlus } from './zeitraum';

export function Tagesliste({ anker, termine, quellen, mitKalendername, oeffnen }: {
  anker: number;
  termine: Platziert[] | null;
  quellen: readonly Quelle[];
  mitKalendername: boolean;
  oeffnen: (p: Platziert) => void;
}) {
  const [offen, setOffen] = useState<string | null>(null);
  const tag = { von: anker, bis: tagPlus(anker, 1) };
  const zeilen = imTag(termine ?? [], tag);
  if (termine === null) return <div className="cal-tagesliste" />;
  if (zeilen.length === 0) {
    return (
      <div className="cal-tagesliste">
        {termine.length > 0 && (
          <div className="leerzustand">
            <b>Nichts eingetragen</b>
            <div>Für diesen Tag ist nichts eingetragen.</div>
          </div>
        )}
      </div>
    );
  }
  return (
    <div className="cal-tagesliste">
      {zeilen.map((p) => {
        const t = p.termin;
        const leute = t.teilnehmer ?? [];
        const klappbar = leute.length > 0 || !!t.organisator;
        const auf = offen === p.schluessel;
        const [zeit, zeit2] = tageszeileZeit(p, tag);
        const quelle = quellen.find((q) => q.adresse === t.konto);
        return (
          <div key={p.schluessel} className={`cal-tageszeile${klappbar ? ' klickbar' : ''}`} data-calendar-day-row={p.schluessel}
            data-tip={klappbar ? (auf ? 'Teilnehmende einklappen' : 'Teilnehmende zeigen') : undefined}
            onClick={klappbar ? () => setOffen(auf ? null : p.schluessel) : undefined}>
            <span className="cal-punkt" style={{ background: p.farbe }} />
            <div className="zeit">
              <div>{zeit}</div>
              {zeit2 && <div>{zeit2}</div>}
            </div>
            <div style={{ minWidth: 0 }}>
              <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
                <b>{gezeigterTitel(t)}</b>
                {t.serie && <span className="pille" data-tip="Gehört zu einer Wiederholung">Serie</span>}
              </div>
              {mitKalendername && quelle && <div className="mehr" style={{ color: p.farbe }}>{quelle.name}</div>}
              {(t.ort ?? '').trim() && <div className="mehr">{(t.ort ?? '').trim()}</div>}
              {klappbar && (
                <div className="mehr">
                  {[t.organisator, leute.length ? (leute.length === 1 ? '1 Teilnehmer' : `${leute.length} Teilnehmende`) : ''].filter(Boolean).join(' · ')}
                </div>
              )}
              {auf && <ul>{leute.map((l) => <li key={l}>{l}</li>)}</ul>}
            </div>
            <button className="knopf" aria-label="Termin bearbeiten" data-tip="Termin bearbeiten" onClick={(e) => { e.stopPropagation(); oeffnen(p); }}>
              <Icon name="pencil-simple" />
            </button>
          </div>
        );
      })}
    </div>
  );
}
