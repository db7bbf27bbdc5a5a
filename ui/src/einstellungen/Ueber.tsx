// "Über": version, publisher, the plugin folder, and the protection of the
// local data by disk encryption.
import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Logo } from '../komponenten/Logo';
import { Block } from './bausteine';

interface UeberDto {
  fassung: string;
  herausgeber: string;
  pluginordner: string;
}
interface Datenschutz {
  aktiv: boolean;
  angefordert: boolean;
  fehler: string | null;
}

function Datenschutzblock() {
  const [stand, setStand] = useState<Datenschutz | null>(null);
  const [prueft, setPrueft] = useState(false);
  const [fehler, setFehler] = useState('');
  const laden = useCallback(async () => {
    try {
      setStand(await api.datenschutzStand());
    } catch (g) {
      setFehler(fehlerText(g));
    }
  }, []);
  useEffect(() => void laden(), [laden]);
  const anfordern = async () => {
    setPrueft(true);
    setFehler('');
    try {
      await api.datenschutzAnfordern();
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setPrueft(false);
    }
    await laden();
  };
  const warnung = fehler || stand?.fehler;
  return (
    <Block titel="Lokale Daten schützen">
      <p className="klein farbe-quiet">
        Fenra Kelvo prüft, ob Datenbank, Suchindex und Nebendateien auf einem verschlüsselten Laufwerk (LUKS/dm-crypt) oder in einem mit fscrypt verschlüsselten Ordner liegen. Programme unter deinem Benutzerkonto können die Daten weiterhin lesen.
      </p>
      {stand?.aktiv ? (
        <p className="farbe-good">Der Schutz ist aktiviert und wird beim Start geprüft.</p>
      ) : stand?.angefordert ? (
        <p>Aktivierung vorgemerkt. Fenra Kelvo vollständig schließen und neu starten. Das Verschlüsseln vorhandener Post kann beim ersten Start länger dauern.</p>
      ) : (
        <button className="knopf" disabled={!isLive || !stand || prueft} onClick={() => void anfordern()}>
          {prueft ? 'Verschlüsselung wird geprüft …' : 'Verschlüsselung prüfen und für den nächsten Start aktivieren'}
        </button>
      )}
      {warnung && <p className="kp-rot" role="alert">{warnung}</p>}
    </Block>
  );
}

export function Ueber() {
  const [ueber, setUeber] = useState<UeberDto | null>(null);
  useEffect(() => {
    api.ueber().then((u: UeberDto) => setUeber(u), () => {});
  }, []);
  return (
    <div className="es-inhalt">
      <Block titel="Fenra Kelvo">
        <div className="es-knoepfe">
          <Logo groesse={40} />
          <div>
            <div><b>Fenra Kelvo {ueber?.fassung || '…'}</b></div>
            <div className="klein">Herausgeber: {ueber?.herausgeber || '—'}</div>
            <div className="klein">Erweiterungen liegen unter <span className="mono">{ueber?.pluginordner || '—'}</span></div>
          </div>
        </div>
      </Block>
      <Datenschutzblock />
    </div>
  );
}
