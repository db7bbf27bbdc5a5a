// "Synchronisierung": background changes still on their way to the server.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { abgleichSumme, gruppieren, type Hintergrundaenderung } from './hintergrund';

export const ABGLEICH_POLL_MS = 10_000;

const zeit = (ms: number) => new Date(ms).toLocaleString('de-DE', { dateStyle: 'medium', timeStyle: 'short' });

export function Synchronisierung() {
  const [liste, setListe] = useState<Hintergrundaenderung[] | null>(null);
  const [fehler, setFehler] = useState('');
  const [notiz, setNotiz] = useState('');
  const laeuft = useRef(false);

  const laden = useCallback(async () => {
    if (laeuft.current) return;
    laeuft.current = true;
    try {
      const l = await api.postausgang();
      setListe((Array.isArray(l) ? l : []).filter((e: { background?: boolean }) => e.background));
      setFehler('');
    } catch (g) {
      setFehler(`Der Abgleichstatus konnte nicht geladen werden: ${fehlerText(g)}`);
    } finally {
      laeuft.current = false;
    }
  }, []);
  useEffect(() => {
    void laden();
    const uhr = window.setInterval(() => void laden(), ABGLEICH_POLL_MS);
    return () => window.clearInterval(uhr);
  }, [laden]);

  const erneut = async (marke: string) => {
    laeuft.current = true;
    setFehler('');
    try {
      await api.postausgangErneut(marke);
      setNotiz('Der Abgleich wird erneut versucht. Die Bestätigung des Servers steht noch aus.');
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      laeuft.current = false;
    }
    await laden();
  };

  return (
    <div className="es-inhalt">
      <h2>Abgleich im Hintergrund</h2>
      <p className="klein farbe-quiet">
        Gelesen-Status, Merker, Kategorien und Antwortvermerke werden automatisch mit deinem Postfach abgeglichen. Sie zählen nicht als Nachrichten im Postausgang.
      </p>
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      <p role="status">{liste ? abgleichSumme(liste) : 'Abgleichstatus wird geladen …'}</p>
      {notiz && <p className="farbe-good">{notiz}</p>}
      {gruppieren(liste ?? []).map((g) => (
        <details key={`${g.account}|${g.betreff}|${g.haengt}`} className="es-gruppendetails">
          <summary>
            <div>{g.betreff} · {g.eintraege.length}</div>
            <div className="klein farbe-quiet">{g.account} · {g.haengt ? 'Abgleich fehlgeschlagen' : 'Abgleich ausstehend'}</div>
          </summary>
          {g.eintraege.map((e) => (
            <div key={e.marke} className="es-eintrag">
              <div className="klein">{zeit(e.eingereihtMs)} · {e.versuche} Versuche</div>
              {e.fehler && <div className="klein kp-rot">{e.fehler}</div>}
              {e.haengt && <button className="knopf" onClick={() => void erneut(e.marke)}>Abgleich erneut versuchen</button>}
            </div>
          ))}
        </details>
      ))}
      <button className="knopf" onClick={() => void laden()}>Status aktualisieren</button>
    </div>
  );
}
