// The way to start the accessory pass (contacts, events, tasks) by hand,
// where a view says that it has not come yet.
import { useSpeicher } from '../speicher/speicher';
import { zubehoerAbgleichen, zubehoerLauf } from './abgleich';

export function JetztAbgleichen() {
  const laeuft = useSpeicher(zubehoerLauf);
  return (
    <button type="button" className="knopf" disabled={laeuft} aria-busy={laeuft} onClick={zubehoerAbgleichen}
      data-tip="Holt Kontakte, Termine und Aufgaben aller Postfächer jetzt">
      {laeuft ? 'Wird abgeglichen …' : 'Jetzt abgleichen'}
    </button>
  );
}
