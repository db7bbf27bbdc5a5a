// "Aktualisierung": asks whether a newer signed version is ready and installs it on a click.
// A build without the publisher's key shows what runs and offers neither.
import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { updateNachsehen } from '../rahmen/update';
import { Block } from './bausteine';

interface UpdateStand {
  verfuegbar: boolean;
  jetzige: string;
  neue: string | null;
  hinweise: string | null;
  eingerichtet: boolean;
}

export function updateTitel(stand: UpdateStand | null, fragt: boolean): string {
  if (fragt) return 'Wird nachgesehen …';
  if (!stand) return 'Noch nicht nachgesehen';
  if (stand.verfuegbar && stand.neue) return `Fassung ${stand.neue} liegt bereit`;
  if (!stand.eingerichtet) return 'Selbst gebaute Fassung';
  return 'Fenra Kelvo ist aktuell';
}

export function updateText(stand: UpdateStand | null): string {
  if (!stand) return 'Die laufende Fassung steht nach dem Nachsehen hier.';
  return `Läuft gerade: ${stand.jetzige}${stand.eingerichtet ? '' : ' — ohne Herausgeberschlüssel, deshalb ohne Selbstaktualisierung.'}`;
}

export function Aktualisierung() {
  const [stand, setStand] = useState<UpdateStand | null>(null);
  const [fragt, setFragt] = useState(false);
  const [spielt, setSpielt] = useState(false);
  const [fehler, setFehler] = useState('');

  const nachsehen = useCallback(async () => {
    setFragt(true);
    setFehler('');
    try {
      setStand((await api.updatePruefen()) as UpdateStand);
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setFragt(false);
      // The main window's flag follows what this page learned.
      updateNachsehen();
    }
  }, []);
  useEffect(() => {
    void nachsehen();
  }, [nachsehen]);

  const einspielen = async () => {
    setSpielt(true);
    setFehler('');
    try {
      await api.updateEinspielen();
    } catch (g) {
      setFehler(fehlerText(g));
      setSpielt(false);
    }
  };

  const bereit = !!stand?.verfuegbar && !!stand.neue;
  return (
    <Block titel={updateTitel(stand, fragt)} label="Aktualisierung">
      <p>{updateText(stand)}</p>
      {bereit ? (
        <div className="es-knoepfe">
          <button className="knopf primaer" disabled={spielt} onClick={() => void einspielen()}>
            {spielt ? 'Wird eingespielt …' : 'Einspielen und neu starten'}
          </button>
        </div>
      ) : stand?.eingerichtet !== false && (
        <div className="es-knoepfe">
          <button className="knopf" disabled={fragt} onClick={() => void nachsehen()}>Nachsehen</button>
        </div>
      )}
      {bereit && stand.hinweise && <p className="es-hinweise" style={{ whiteSpace: 'pre-line' }}>{stand.hinweise}</p>}
      {fehler && <p className="farbe-warn" role="alert">{fehler}</p>}
      <p className="klein farbe-quiet">Aktualisierungen sind signiert; eine unsignierte oder fremd signierte Fassung lehnt Fenra Kelvo ab. Eingespielt wird nur auf Klick — nie von selbst.</p>
    </Block>
  );
}
