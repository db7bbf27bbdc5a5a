// "Über": version, publisher, the plugin folder, the shipped software with
// its licence texts, and the protection of the local data by disk encryption.
import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Logo } from '../komponenten/Logo';
import { ExternerLink, Linkbereich } from '../komponenten/Linkpruefung';
import { Block } from './bausteine';
import { pakete, type Paket } from './erweiterungen';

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

export function lizenzKnopf(datei: string): string {
  return datei === 'LIZENZ.txt' ? 'Lizenztext' : 'Bestandteile und Änderungen';
}

function Lizenzen({ p }: { p: Paket & { kennung: string } }) {
  const [offen, setOffen] = useState<{ datei: string; text: string } | null>(null);
  const [fehler, setFehler] = useState('');
  const zeigen = async (datei: string) => {
    setFehler('');
    try {
      setOffen({ datei, text: String(await api.pluginLizenzdatei(p.kennung, datei)) });
    } catch (g) {
      setFehler(fehlerText(g));
    }
  };
  const dateien = p.lizenzdateien ?? [];
  return (
    <li className="es-paket" aria-label={p.name}>
      <div className="es-wachsen">
        <div><b>{p.name}</b> {p.fassung} <span className="klein">{p.lizenz || 'Lizenz nicht angegeben'}</span></div>
        {p.quelltext && <div className="klein">Quelltext: <ExternerLink href={p.quelltext}>{p.quelltext}</ExternerLink></div>}
        {dateien.length === 0 ? <div className="klein farbe-quiet">Dieses Paket legt keinen Lizenztext bei.</div> : (
          <div className="es-knoepfe">
            {dateien.map((d) => <button key={d} className="knopf" onClick={() => void zeigen(d)}>{lizenzKnopf(d)}</button>)}
          </div>
        )}
        {offen && (
          <div className="es-info">
            <div className="es-knoepfe"><h3 className="es-wachsen">{offen.datei}</h3><button className="knopf" onClick={() => setOffen(null)}>zu</button></div>
            <pre className="es-lizenztext">{offen.text}</pre>
          </div>
        )}
        {fehler && <p className="farbe-warn" role="alert">{fehler}</p>}
      </div>
    </li>
  );
}

function MitgelieferteSoftware() {
  const [liste, setListe] = useState<Paket[] | null>(null);
  const [fehler, setFehler] = useState('');
  useEffect(() => {
    let weg = false;
    api.pluginListe().then((l: unknown) => !weg && setListe(pakete(l)), (g: unknown) => !weg && setFehler(fehlerText(g)));
    return () => {
      weg = true;
    };
  }, []);
  const eigene = (liste ?? []).filter((p): p is Paket & { kennung: string } => !!p.kennung);
  return (
    <Block titel="Mitgelieferte Software">
      <Linkbereich schluessel="ueber">
        {liste && eigene.length === 0 && <p>Es ist keine Erweiterung installiert — mitgeliefert wird nichts, was eine eigene Lizenz mitbringt.</p>}
        {eigene.length > 0 && <ul className="es-reihen">{eigene.map((p) => <Lizenzen key={p.kennung} p={p} />)}</ul>}
      </Linkbereich>
      {fehler && <p className="farbe-warn" role="alert">{fehler}</p>}
    </Block>
  );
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
      <MitgelieferteSoftware />
      <Datenschutzblock />
    </div>
  );
}
