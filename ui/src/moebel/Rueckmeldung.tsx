// The feedback dialog: goes as a mail to the maker's support.
import { useEffect, useRef, useState } from 'react';
import { useDialogtasten } from '../komponenten/dialogtasten';
import { api, fehlerText } from '../api/client';
import { Schalter, Segmente } from '../komponenten/Widgets';

type Art = 'fehler' | 'wunsch' | 'frage';
const ARTEN: [Art, string][] = [['fehler', 'Fehler'], ['wunsch', 'Wunsch'], ['frage', 'Frage']];
interface Umstaende {
  sender: string | null;
  recipient: string;
  fassung: string;
  system: string;
  postfaecher: string;
  protokoll?: string | null;
}

export function kopiertext(art: Art, titel: string, text: string, u: Umstaende | null, mitProtokoll: boolean): string {
  const wert = (x: string | null | undefined) => (x ? x : '—');
  const zeilen = [`Fenra-Kelvo / ${ARTEN.find((a) => a[0] === art)![1]}`, '', titel, '', text, '', `Fassung: ${wert(u?.fassung)}`, `System: ${wert(u?.system)}`, `Postfächer: ${wert(u?.postfaecher)}`];
  if (mitProtokoll && u?.protokoll) zeilen.push('', u.protokoll);
  return zeilen.join('\n');
}

export function Rueckmeldung({ onSchliessen }: { onSchliessen: () => void }) {
  const wurzel = useRef<HTMLDivElement>(null);
  useDialogtasten(wurzel, onSchliessen, true);
  const [u, setU] = useState<Umstaende | null>(null);
  const [geladen, setGeladen] = useState(false);
  const [art, setArt] = useState<Art>('fehler');
  const [titel, setTitel] = useState('');
  const [text, setText] = useState('');
  const [mitProtokoll, setMitProtokoll] = useState(false);
  const [auszug, setAuszug] = useState(false);
  const [sendet, setSendet] = useState(false);
  const [fehler, setFehler] = useState('');
  const [ergebnis, setErgebnis] = useState<{ sender: string; recipient: string; subject: string } | null>(null);
  const [kopiert, setKopiert] = useState(false);
  useEffect(() => {
    api.rueckmeldungUmstaende().then((r: Umstaende) => setU(r), () => setU(null)).finally(() => setGeladen(true));
  }, []);
  const artName = ARTEN.find((a) => a[0] === art)![1];
  const kannSenden = titel.trim() !== '' && text.trim() !== '' && !!u?.sender && !sendet;
  const senden = async () => {
    setSendet(true);
    setFehler('');
    try {
      setErgebnis(await api.rueckmeldungSenden(titel, text, art, mitProtokoll));
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setSendet(false);
    }
  };
  const kopieren = async () => {
    try {
      await navigator.clipboard.writeText(kopiertext(art, titel, text, u, mitProtokoll));
      setKopiert(true);
      window.setTimeout(() => setKopiert(false), 1800);
    } catch (g) {
      setFehler(fehlerText(g));
    }
  };
  return (
    <div className="schicht" onMouseDown={(e) => e.target === e.currentTarget && onSchliessen()}>
      <div ref={wurzel} className="dialog" role="dialog" aria-modal="true" aria-label="Rückmeldung" style={{ width: 'min(560px, 94vw)' }}>
        <h2>Rückmeldung</h2>
        <p className="klein">Geht als Mail an den Fenra-Support und wird dort zu einem Ticket</p>
        {ergebnis ? (
          <p>
            Abgeschickt von {ergebnis.sender} an {ergebnis.recipient}, Betreff „{ergebnis.subject}“. Danke — beim Support entsteht daraus ein Ticket, und die Antwort kommt an diese Adresse. Die Mail liegt nach dem nächsten Abgleich unter „Gesendet“.
          </p>
        ) : (
          <>
            <Segmente label="Art" werte={ARTEN} wert={art} onWahl={setArt} />
            <label>Überschrift<input className="feld" autoFocus placeholder="In einer Zeile: was ist passiert?" value={titel} onChange={(e) => setTitel(e.target.value)} /></label>
            <label>Beschreibung<textarea className="feld" rows={7} placeholder="Was hast du getan, was hast du erwartet, was ist stattdessen passiert?" value={text} onChange={(e) => setText(e.target.value)} /></label>
            <h3>So geht es hinaus</h3>
            <div>Von {geladen ? (u?.sender || 'keinem Postfach') : '…'} an {geladen ? (u?.recipient ?? '…') : '…'}</div>
            <div>Betreff: Fenra-Kelvo / {artName}</div>
            <h3>Geht mit</h3>
            <div>Fassung {u?.fassung ?? '…'} · {u?.system ?? '…'} · {u?.postfaecher ?? '…'}</div>
            <div className="klein">Keine Mailinhalte und keine Betreffzeilen aus deinem Postfach.</div>
            {u?.protokoll && (
              <>
                <Schalter label="Auszug aus dem Leistungsprotokoll mitschicken" an={mitProtokoll} onWechsel={setMitProtokoll} />
                <button className="knopf" onClick={() => setAuszug((a) => !a)}>{auszug ? 'Auszug ausblenden' : 'Auszug ansehen …'}</button>
                {auszug && <pre className="mono klein" style={{ maxHeight: 160, overflow: 'auto' }}>{u.protokoll}</pre>}
              </>
            )}
            {geladen && !u?.sender && (
              <p className="klein">Zum Absenden braucht es ein verbundenes Postfach — die Rückmeldung geht als Mail von dort. Bis dahin lässt sich der Text kopieren.</p>
            )}
            {fehler && <div role="alert" className="fehlerzeile">{fehler}</div>}
          </>
        )}
        <div className="fuss">
          {!ergebnis && <button className="knopf" onClick={kopieren}>{kopiert ? 'Kopiert' : 'Text kopieren'}</button>}
          {!ergebnis && <button className="knopf primaer" disabled={!kannSenden} onClick={senden}>{sendet ? 'Wird gesendet …' : 'Absenden'}</button>}
          <button className="knopf" onClick={onSchliessen}>Schließen</button>
        </div>
      </div>
    </div>
  );
}
