// "Linkschutz": the domain exceptions of the link check (stored by the core)
// and the senders whose remote images always load (stored in this page).
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { fernbildAusnahmen, nachrichtAusnahmenVergessen, regelEntfernen, regelHinzufuegen } from '../mail/bausteine';
import { useSpeicher } from '../speicher/speicher';
import { Block } from './bausteine';

interface Ausnahme {
  domain: string;
  includeSubdomains: boolean;
}

function Domainausnahmen() {
  const [liste, setListe] = useState<Ausnahme[] | null>(null);
  const [ladefehler, setLadefehler] = useState('');
  const [domain, setDomain] = useState('');
  const [unter, setUnter] = useState(false);
  const [speichert, setSpeichert] = useState(false);
  const [notiz, setNotiz] = useState('');
  const [fehler, setFehler] = useState('');
  const laeuft = useRef(false);
  const feld = useRef<HTMLInputElement>(null);

  const laden = useCallback(async () => {
    setLadefehler('');
    try {
      const l = await api.getLinkDomainExceptions();
      setListe(Array.isArray(l) ? l : []);
    } catch (g) {
      setLadefehler(fehlerText(g));
    }
  }, []);
  useEffect(() => void laden(), [laden]);

  const speichern = async (neu: Ausnahme[], erfolg: string, nachher?: () => void) => {
    if (laeuft.current) return;
    laeuft.current = true;
    setSpeichert(true);
    setNotiz('');
    setFehler('');
    try {
      const l = await api.saveLinkDomainExceptions(neu);
      setListe(Array.isArray(l) ? l : []);
      nachher?.();
      setNotiz(erfolg);
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      laeuft.current = false;
      setSpeichert(false);
      feld.current?.focus();
    }
  };
  const hinzufuegen = () => {
    if (!liste || !domain.trim()) return;
    void speichern([...liste, { domain: domain.trim(), includeSubdomains: unter }], 'Ausnahme gespeichert.', () => {
      setDomain('');
      setUnter(false);
    });
  };
  return (
    <Block titel="PhishTank · Domain-Ausnahmen">
      <p className="klein farbe-quiet">Links zu diesen Domains werden ohne Rückfrage direkt im Browser geöffnet. Sie werden nicht mit der lokalen PhishTank-Liste verglichen.</p>
      {!liste && !ladefehler && <p className="farbe-quiet">Ausnahmen werden geladen …</p>}
      {ladefehler && (
        <p className="kp-rot" role="alert">
          Ausnahmen konnten nicht geladen werden. {ladefehler} <button className="knopf" onClick={() => void laden()}>Erneut laden</button>
        </p>
      )}
      <div className="es-knoepfe">
        <input ref={feld} className="feld" aria-label="Domain hinzufügen" placeholder="beispiel.de" maxLength={1000} value={domain}
          onChange={(e) => setDomain(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && hinzufuegen()} />
        <button className="knopf primaer" disabled={!liste || speichert || !domain.trim()} onClick={hinzufuegen}>Hinzufügen</button>
      </div>
      <p className="klein farbe-quiet">Nur die Domain, ohne https://, Pfad oder *. Internationale Domains werden in ihrer eindeutigen technischen Schreibweise gespeichert.</p>
      <label className="klein">
        <input type="checkbox" checked={unter} onChange={(e) => setUnter(e.target.checked)} /> Auch Subdomains ausnehmen, zum Beispiel mail.beispiel.de
      </label>
      {speichert && <p className="farbe-quiet" role="status">Ausnahmen werden gespeichert …</p>}
      {notiz && <p className="farbe-good" role="status">{notiz}</p>}
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      {liste && liste.length === 0 && <p className="farbe-quiet">Keine Ausnahmen. Alle Mail-Links werden geprüft.</p>}
      <ul className="es-reihen" aria-label="Domain-Ausnahmen">
        {(liste ?? []).map((a) => (
          <li key={`${a.domain}|${a.includeSubdomains}`}>
            <span className="es-wachsen mono">{a.domain}</span>
            <span className="klein farbe-quiet">{a.includeSubdomains ? 'Domain und alle Subdomains' : 'Nur diese Domain'}</span>
            <button className="knopf" disabled={speichert} aria-label={`${a.domain} entfernen`}
              onClick={() => void speichern(liste!.filter((x) => x.domain !== a.domain), 'Ausnahme entfernt. Neue Links zu dieser Domain werden wieder geprüft.')}>
              Entfernen
            </button>
          </li>
        ))}
      </ul>
      <p className="klein farbe-quiet">
        Die PhishTank-Liste aktualisiert sich weiterhin automatisch, während Kelvo läuft. Eine Ausnahme gilt nur für die genannte Domain und optional deren Subdomains, nicht für spätere Weiterleitungen der Website.
      </p>
    </Block>
  );
}

function Bildabsender() {
  const ausnahmen = useSpeicher(fernbildAusnahmen);
  const [eingabe, setEingabe] = useState('');
  const [fehler, setFehler] = useState('');
  const hinzufuegen = () => {
    if (!eingabe.trim()) return;
    if (!regelHinzufuegen(eingabe)) {
      setFehler('Das ist weder eine Adresse noch eine Domain. Beispiele: anna@beispiel.de oder @beispiel.de.');
      return;
    }
    setFehler('');
    setEingabe('');
  };
  const absender = [...ausnahmen.senders].sort((a, b) => a.localeCompare(b, 'de'));
  const n = ausnahmen.messages.length;
  return (
    <Block titel="Bilder in Mails">
      <p className="klein farbe-quiet">
        Bilder, die beim Absender liegen, lädt Fenra Kelvo nicht von selbst: Der Absender erführe sonst, dass und wann du eine Nachricht öffnest. Eingebettete Bilder sind davon nicht betroffen. Für die Absender in dieser Liste werden Bilder immer geladen.
      </p>
      <div className="es-knoepfe">
        <input className="feld" aria-label="Absender hinzufügen" placeholder="anna@beispiel.de oder @beispiel.de" maxLength={320} value={eingabe}
          onChange={(e) => setEingabe(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && hinzufuegen()} />
        <button className="knopf primaer" disabled={!eingabe.trim()} onClick={hinzufuegen}>Hinzufügen</button>
      </div>
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      {absender.length === 0 && <p className="farbe-quiet">Noch kein Absender. Bilder werden nur geladen, wenn du es an der Nachricht verlangst.</p>}
      <ul className="es-reihen" aria-label="Absender mit Bildern">
        {absender.map((r) => (
          <li key={r}>
            <span className="es-wachsen">{r}</span>
            <span className="klein farbe-quiet">{r.startsWith('@') ? 'Alle Absender dieser Domain' : 'Dieser Absender'}</span>
            <button className="knopf" aria-label={`${r} entfernen`} onClick={() => regelEntfernen(r)}>Entfernen</button>
          </li>
        ))}
      </ul>
      {n > 0 && (
        <p className="klein">
          {n === 1 ? 'Für eine einzelne Nachricht werden Bilder immer geladen.' : `Für ${n} einzelne Nachrichten werden Bilder immer geladen.`}{' '}
          <button className="knopf" onClick={nachrichtAusnahmenVergessen}>Alle vergessen</button>
        </p>
      )}
      <p className="klein farbe-quiet">
        Die Liste gilt auf diesem Rechner und für alle Postfächer. Eine Absenderadresse lässt sich fälschen: Wer sich als einer dieser Absender ausgibt, bekommt seine Bilder ebenfalls geladen. Skripte laufen in Mails nie, und Links gehen weiter über den Linkschutz.
      </p>
    </Block>
  );
}

export function Linkschutz() {
  return (
    <div className="es-inhalt">
      <Domainausnahmen />
      <Bildabsender />
    </div>
  );
}
