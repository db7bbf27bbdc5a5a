// "Navigation anpassen": the rail's order, changed with arrows and stored at once.
import { Icon } from '../komponenten/Icon';
import { useSpeicher } from '../speicher/speicher';
import { MODULKACHELN } from './Leiste';
import { useNavigationsangebot } from '../plugins/beitraege';
import { gezeigteNavigation, HOECHSTENS, istLinie, linieEinfuegen, MODULE, navigation, verschieben } from './navigation';

export function NavigationEditor() {
  const gespeichert = useSpeicher(navigation);
  const { kacheln, relayBietet } = useNavigationsangebot();
  const liste = gezeigteNavigation(gespeichert, [...kacheln.keys()], relayBietet);
  const name = (id: string) => (istLinie(id) ? 'Trennlinie' : MODULKACHELN[id]?.titel ?? kacheln.get(id)?.titel ?? id);
  return (
    <div aria-label="Navigation anpassen">
      <h2 style={{ fontSize: 15 }}>Navigation</h2>
      <p className="farbe-quiet">Reihenfolge mit den Pfeilen ändern. Änderungen werden sofort gespeichert.</p>
      {liste.map((id, i) => (
        <div key={id} style={{ display: 'flex', alignItems: 'center', gap: 6, opacity: istLinie(id) ? 0.6 : 1 }}>
          <Icon name={istLinie(id) ? 'minus' : MODULKACHELN[id]?.icon ?? kacheln.get(id)?.icon ?? 'puzzle-piece'} />
          <span style={{ flex: 1 }}>{name(id)}</span>
          {i > 0 && <button className="knopf" aria-label={`${name(id)} nach oben`} data-tip="Nach oben" onClick={() => navigation.setzen(verschieben(liste, i, -1))}><Icon name="arrow-up" /></button>}
          {i < liste.length - 1 && <button className="knopf" aria-label={`${name(id)} nach unten`} data-tip="Nach unten" onClick={() => navigation.setzen(verschieben(liste, i, 1))}><Icon name="arrow-down" /></button>}
          <button className="knopf" aria-label={`Trennlinie nach ${name(id)} einfügen`} data-tip="Trennlinie danach einfügen" disabled={liste.length >= HOECHSTENS} onClick={() => navigation.setzen(linieEinfuegen(liste, i))}><Icon name="plus" /></button>
          {istLinie(id) && <button className="knopf" aria-label="Trennlinie entfernen" data-tip="Trennlinie entfernen" onClick={() => navigation.setzen(liste.filter((x) => x !== id))}><Icon name="trash" /></button>}
        </div>
      ))}
      <button className="knopf" onClick={() => navigation.setzen([...MODULE])}>Standard wiederherstellen</button>
    </div>
  );
}
