// The document evaluation service card: whether Kel may send PDFs to the
// configured service, its key (kept in the credential store) and address.

import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';

interface Dienststand {
  einstellungen?: { aktiv?: boolean; basisUrl?: string; httpErlaubt?: boolean };
  hatSchluessel?: boolean;
}

export function Dokumentauswertung() {
  const [stand, setStand] = useState<Dienststand | null>(null);
  const [aktiv, setAktiv] = useState(false);
  const [basisUrl, setBasisUrl] = useState('');
  const [http, setHttp] = useState(false);
  const [schluessel, setSchluessel] = useState('');
  const [entfernen, setEntfernen] = useState(false);
  const [speichernd, setSpeichernd] = useState(false);
  const [fehler, setFehler] = useState('');
  const [hinweis, setHinweis] = useState('');

  const laden = useCallback(async () => {
    try {
      const s = ((await api.agentDataloaderStand()) ?? {}) as Dienststand;
      setStand(s);
      setAktiv(s.einstellungen?.aktiv === true);
      setBasisUrl(s.einstellungen?.basisUrl ?? '');
      setHttp(s.einstellungen?.httpErlaubt === true);
    } catch (e) {
      setFehler(fehlerText(e));
    }
  }, []);

  useEffect(() => {
    void laden();
  }, [laden]);

  const speichern = async () => {
    setSpeichernd(true);
    setFehler('');
    setHinweis('');
    try {
      // Without a typed key the stored one stays.
      await api.agentDataloaderEinstellen({ aktiv, basisUrl, httpErlaubt: http }, schluessel ? schluessel : undefined, entfernen);
      await laden();
      setSchluessel('');
      setEntfernen(false);
      setHinweis('Gespeichert. Bereit für die nächste angeforderte Auswertung.');
    } catch (e) {
      setFehler(fehlerText(e));
    } finally {
      setSpeichernd(false);
    }
  };

  return (
    <section className="ma-dokumentauswertung" aria-label="Dokumentauswertung">
      <h3>Dokumentauswertung · Dorvani OpenData Loader</h3>
      <p>PDFs und gescannte PDFs auswerten. Word-, Excel- und Textdateien liest Kel lokal. Für PDF-Auswertungen wird die Datei an den eingerichteten Dienst übertragen; Dorvani berechnet den Seitenverbrauch.</p>
      <fieldset disabled={speichernd || stand === null}>
        <label>
          <input type="checkbox" checked={aktiv} onChange={(e) => setAktiv(e.target.checked)} />
          {' OpenDataLoader für angeforderte Dokumentauswertungen einschalten'}
        </label>
        <label>
          OpenDataLoader-Schlüssel
          <input type="password" autoComplete="off" value={schluessel} onChange={(e) => setSchluessel(e.target.value)}
            placeholder={stand?.hatSchluessel ? 'Schlüssel hinterlegt' : 'Dienstschlüssel aus Dorvani'} />
        </label>
        <label>
          <input type="checkbox" checked={entfernen} onChange={(e) => setEntfernen(e.target.checked)} />
          {' Hinterlegten Schlüssel entfernen'}
        </label>
        <details>
          <summary>Dienstadresse anpassen</summary>
          <label>
            Basisadresse
            <input type="url" value={basisUrl} onChange={(e) => setBasisUrl(e.target.value)} />
          </label>
          <label>
            <input type="checkbox" checked={http} onChange={(e) => setHttp(e.target.checked)} />
            {' HTTP für einen bewusst gewählten internen Dienst erlauben'}
          </label>
        </details>
        <p>Der Schlüssel bleibt im Anmeldespeicher. Laufende Aufträge sind an Dienst und Schlüssel gebunden. Bei einer unklaren Einreichung lädt Kel dieselbe PDF nicht erneut hoch.</p>
        <button type="button" className="knopf primaer" onClick={() => void speichern()}>Dokumentauswertung speichern</button>
      </fieldset>
      {hinweis && <p role="status">{hinweis}</p>}
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
    </section>
  );
}
