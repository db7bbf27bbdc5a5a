// The list-row style: the colours of the current theme, and the whole editor.
import { Farbfeld, Groessenstufe } from './Widgets';
import { thema } from '../speicher/darstellung';
import { useSpeicher } from '../speicher/speicher';
import { ZEILENSTIL_VORGABE, zeilenstil, type Farbsatz, type Zeilenstil } from '../speicher/zeilenstil';

export function Zeilenstilfarben() {
  const stil = useSpeicher(zeilenstil);
  const t = useSpeicher(thema);
  const setze = (k: keyof Farbsatz, w: string) =>
    zeilenstil.setzen({ ...stil, farben: { ...stil.farben, [t]: { ...stil.farben[t], [k]: w } } });
  return (
    <div style={{ display: 'flex', gap: 12 }}>
      <Farbfeld label="Farbe des Absenders" wert={stil.farben[t].absender} onWert={(w) => setze('absender', w)} />
      <Farbfeld label="Farbe des Betreffs" wert={stil.farben[t].betreff} onWert={(w) => setze('betreff', w)} />
      <Farbfeld label="Farbe des Vorschautexts" wert={stil.farben[t].vorschau} onWert={(w) => setze('vorschau', w)} />
    </div>
  );
}

const zeilenText = (n: number) => `${n} ${n === 1 ? 'Zeile' : 'Zeilen'}`;

/** The whole row editor of the view settings: sizes, colours of this theme, preview lines. */
export function Zeilenstileditor() {
  const stil = useSpeicher(zeilenstil);
  const t = useSpeicher(thema);
  const setzen = (teil: Partial<Zeilenstil>) => zeilenstil.setzen({ ...stil, ...teil });
  const farbe = (k: keyof Farbsatz, w: string) => setzen({ farben: { ...stil.farben, [t]: { ...stil.farben[t], [k]: w } } });
  const geaendert = JSON.stringify(stil) !== JSON.stringify(ZEILENSTIL_VORGABE);
  return (
    <div className="zeilenstileditor">
      <div className="reihe">
        <span>Absender</span>
        <Groessenstufe label="Schriftgrad des Absenders" wert={stil.absenderPt} onWert={(w) => setzen({ absenderPt: w })} />
        <Farbfeld label="Farbe des Absenders" wert={stil.farben[t].absender} onWert={(w) => farbe('absender', w)} />
      </div>
      <div className="reihe">
        <span>Betreff</span>
        <Groessenstufe label="Schriftgrad des Betreffs" wert={stil.betreffPt} onWert={(w) => setzen({ betreffPt: w })} />
        <Farbfeld label="Farbe des Betreffs" wert={stil.farben[t].betreff} onWert={(w) => farbe('betreff', w)} />
      </div>
      <div className="reihe">
        <span>Vorschau</span>
        <select aria-label="Zeilen der Vorschau" value={stil.vorschauZeilen} onChange={(e) => setzen({ vorschauZeilen: Number(e.target.value) })}>
          {[1, 2, 3, 4].map((n) => <option key={n} value={n}>{zeilenText(n)}</option>)}
        </select>
        <Farbfeld label="Farbe des Vorschautexts" wert={stil.farben[t].vorschau} onWert={(w) => farbe('vorschau', w)} />
      </div>
      <p className="klein farbe-quiet">Gezählt werden Zeilen, nicht Wörter. Die Farben gelten nur für die gerade gewählte Erscheinung.</p>
      {geaendert && <button className="knopf" onClick={() => zeilenstil.setzen(ZEILENSTIL_VORGABE)}>Alles zurücksetzen</button>}
    </div>
  );
}
