// The list-row colours of the current theme.
import { Farbfeld } from './Widgets';
import { thema } from '../rahmen/darstellung';
import { useSpeicher } from '../speicher/speicher';
import { zeilenstil, type Farbsatz } from '../speicher/zeilenstil';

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
