// "Kategorien", "Regeln" and "Abwesenheit": every call goes to the main
// account (the account argument is sent empty).
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { htmlBereinigen } from '../komponenten/html';
import { Icon } from '../komponenten/Icon';
import { useEigenes } from '../komponenten/ladestand';
import { Segmente } from '../komponenten/Widgets';
import { Formatleiste } from '../moebel/Formatleiste';
import { HtmlFeld } from './bausteine';
import { neueFarbe, naechsteFarbe, regelzeile, type Kategorie, type Regel } from './postfachregeln';
import type { Signatur } from './signaturliste';

export function Kategorien() {
  const [liste, setListe] = useState<Kategorie[] | null>(null);
  const [fehler, setFehler] = useState('');
  const [neu, setNeu] = useState('');
  const laden = useCallback(async () => {
    try {
      const l = await api.kategorieFarben();
      setListe(Array.isArray(l) ? l : []);
    } catch (g) {
      setFehler(fehlerText(g));
    }
  }, []);
  useEffect(() => void laden(), [laden]);
  const tun = async (aktion: () => Promise<unknown>) => {
    setFehler('');
    try {
      await aktion();
      return true;
    } catch (g) {
      setFehler(fehlerText(g));
      return false;
    } finally {
      await laden();
    }
  };
  const anlegen = async () => {
    const name = neu.trim();
    if (!name) return;
    if (await tun(() => api.kategorieFarbeSetzen(name, neueFarbe(liste ?? [])))) setNeu('');
  };
  return (
    <div className="es-inhalt">
      {liste && liste.length === 0 && (
        <p className="farbe-quiet">Noch keine Kategorien. Leg unten eine an — oder kategorisiere in Outlook: Was dort steht, taucht hier von selbst auf.</p>
      )}
      <ul className="es-reihen" aria-label="Kategorien">
        {(liste ?? []).map((k) => (
          <li key={k.name}>
            <button className="es-punkt" style={{ background: k.farbe }} title="Klick wechselt die Farbe" aria-label={`Farbe von ${k.name} wechseln`}
              onClick={() => void tun(() => api.kategorieFarbeSetzen(k.name, naechsteFarbe(k.farbe)))} />
            <span className="es-wachsen">{k.name}</span>
            {k.gewaehlt === false && (
              <span className="pille" data-tip="Kommt aus dem Postfach (etwa aus Outlook); die Farbe ist automatisch vergeben.">aus dem Postfach</span>
            )}
            <button className="knopf" title="Nimmt die Kategorie aus dieser Liste. Nachrichten behalten den Namen." aria-label={`${k.name} entfernen`}
              onClick={() => void tun(() => api.kategorieVergessen(k.name))}><Icon name="x" /></button>
          </li>
        ))}
      </ul>
      <div className="es-knoepfe">
        <input className="feld" aria-label="Neue Kategorie" placeholder="Neue Kategorie — z. B. Kunde, Rechnung, Intern" value={neu}
          onChange={(e) => setNeu(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void anlegen()} />
        <button className="knopf primaer" disabled={!neu.trim()} onClick={() => void anlegen()}>Anlegen</button>
      </div>
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
    </div>
  );
}

// What the page says when the core answers that the mailbox keeps no rules (`regelnGefuehrt`).
const KEINE_REGELN = 'Dieses Postfach führt keine Regeln, die Fenra Kelvo einstellen könnte.';

export function Regeln() {
  const [regeln, setRegeln] = useState<Regel[] | null>(null);
  const [ohneRegeln, setOhneRegeln] = useState(false);
  const [ordner, setOrdner] = useState<Map<string, string> | null>(null);
  const [fehler, setFehler] = useState('');
  const [frage, setFrage] = useState<Regel | null>(null);
  const [laeuft, setLaeuft] = useState(false);
  const laden = useCallback(async () => {
    const [r, o] = await Promise.allSettled([api.regeln(''), api.folders('')]);
    if (r.status === 'fulfilled') {
      const stand = r.value as { regelnGefuehrt?: boolean; regeln?: Regel[] } | null;
      setOhneRegeln(stand?.regelnGefuehrt === false);
      setRegeln(Array.isArray(stand?.regeln) ? stand.regeln : []);
    } else {
      setRegeln([]);
      setFehler(fehlerText(r.reason));
    }
    if (o.status === 'fulfilled' && Array.isArray(o.value)) setOrdner(new Map(o.value.map((x: { id: string; name: string }) => [x.id, x.name])));
  }, []);
  useEffect(() => void laden(), [laden]);
  const loeschen = async () => {
    if (!frage) return;
    setLaeuft(true);
    setFehler('');
    try {
      await api.regelLoeschen('', frage.id);
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setLaeuft(false);
      setFrage(null);
      await laden();
    }
  };
  return (
    <div className="es-inhalt">
      <h2>Posteingangsregeln</h2>
      {regeln === null && <p className="farbe-quiet">Regeln werden geladen …</p>}
      {ohneRegeln && <p className="farbe-quiet">{KEINE_REGELN}</p>}
      {regeln && regeln.length === 0 && !fehler && !ohneRegeln && (
        <p className="farbe-quiet">Keine Regeln. Anlegen geht per Rechtsklick auf eine Nachricht → Regeln — „von diesem Absender immer in diesen Ordner“.</p>
      )}
      <ul className="es-reihen" aria-label="Posteingangsregeln">
        {(regeln ?? []).map((r) => (
          <li key={r.id}>
            <Icon name="funnel" farbe={r.aktiv ? undefined : 'var(--fg3)'} />
            <div className="es-wachsen">
              <div>{r.name}</div>
              <div className="klein farbe-quiet">{regelzeile(r, (id) => ordner?.get(id) ?? null)}</div>
            </div>
            <button className="knopf" title="Entfernt die Regel beim Server — auch für Outlook." aria-label={`Regel ${r.name} löschen`}
              onClick={() => setFrage(r)}><Icon name="trash" /></button>
          </li>
        ))}
      </ul>
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      {!ohneRegeln && <p className="klein farbe-quiet">
        Regeln liegen beim Server: Sie greifen auch, wenn Fenra Kelvo aus ist, und Outlook zeigt dieselben. Verwickeltere Regeln aus Outlook erscheinen hier mit Namen — ändern lassen sie sich dort.
      </p>}
      {frage && (
        <Bestaetigungsdialog titel={`Regel „${frage.name}“ löschen?`}
          text="Die Regel wird beim Server gelöscht — und gilt damit auch in Outlook und auf jedem anderen Gerät nicht mehr."
          hinweis="Fenra Kelvo kann sie nicht wiederherstellen; sie müsste von Hand neu angelegt werden."
          laeuft={laeuft} onBestaetigen={() => void loeschen()} onAbbruch={() => setFrage(null)} />
      )}
    </div>
  );
}

export interface Abwesenheitsstand {
  stand: 'aus' | 'an' | 'geplant';
  vonMs: number | null;
  bisMs: number | null;
  innen: string;
  aussen: string;
  aussenkreis: 'niemand' | 'bekannte' | 'alle';
}

const zweistellig = (n: number) => String(n).padStart(2, '0');

/** A time for a local date-time field ("" for none). */
export function alsLokal(ms: number | null): string {
  if (ms === null) return '';
  const d = new Date(ms);
  return `${d.getFullYear()}-${zweistellig(d.getMonth() + 1)}-${zweistellig(d.getDate())}T${zweistellig(d.getHours())}:${zweistellig(d.getMinutes())}`;
}

export function ausLokal(text: string): number | null {
  if (!text) return null;
  const ms = new Date(text).getTime();
  return Number.isFinite(ms) ? ms : null;
}

/** A rich-text answer: toolbar, optional signature, editable box. */
export function Antwortfeld({ wert, setzen, hoehe, gesperrt, platzhalter, signaturen, label }: {
  wert: string;
  setzen: (html: string) => void;
  hoehe: number;
  gesperrt: boolean;
  platzhalter: string;
  signaturen: Signatur[];
  label: string;
}) {
  const feld = useRef<HTMLDivElement>(null);
  const [leer, setLeer] = useState(true);
  const anhaengen = (name: string) => {
    const f = feld.current;
    const s = signaturen.find((x) => x.name === name);
    if (!f || !s) return;
    f.focus();
    f.insertAdjacentHTML('beforeend', `<div><br></div>${htmlBereinigen(s.html)}`);
    const bereich = document.createRange();
    bereich.selectNodeContents(f);
    bereich.collapse(false);
    const auswahl = document.getSelection();
    auswahl?.removeAllRanges();
    auswahl?.addRange(bereich);
    f.dispatchEvent(new Event('input', { bubbles: true }));
  };
  return (
    <div className="es-antwort" style={{ opacity: gesperrt ? 0.5 : 1 }}>
      {!gesperrt && (
        <div className="es-knoepfe">
          <Formatleiste bereich={feld} kompakt />
          {signaturen.length > 0 && (
            <select className="feld" title="Eine Signatur ans Ende setzen" aria-label="Eine Signatur ans Ende setzen" value=""
              onChange={(e) => e.target.value && anhaengen(e.target.value)}>
              <option value="">Signatur anhängen …</option>
              {signaturen.map((s) => <option key={s.name} value={s.name}>{s.name}</option>)}
            </select>
          )}
        </div>
      )}
      <div className="es-antwortfeld">
        {leer && <div className="es-platzhalter" aria-hidden="true">{platzhalter}</div>}
        <HtmlFeld feld={feld} wert={wert} setzen={setzen} label={label} gesperrt={gesperrt} stil={{ minHeight: hoehe }} onLeer={setLeer} />
      </div>
    </div>
  );
}

const KEIN_ASSISTENT = 'Dieses Postfach führt keinen Abwesenheits-Assistenten, den Fenra Kelvo einstellen könnte.';

export function Abwesenheit() {
  const [signaturen, setSignaturen] = useState<Signatur[]>([]);
  const [kann, setKann] = useState<{ ja: boolean; grund: string } | null>(null);
  const [stand, setStand] = useState<Abwesenheitsstand | null>(null);
  const [ladefehler, setLadefehler] = useState('');
  const [kreisGewaehlt, setKreisGewaehlt] = useState(false);
  const [setzt, setSetzt] = useState(false);
  const [notiz, setNotiz] = useState('');
  const [fehler, setFehler] = useState('');
  const eigenes = useEigenes<'stand'>();

  const standLaden = useCallback(async () => {
    setLadefehler('');
    try {
      setStand(await api.abwesenheit(''));
      return true;
    } catch (g) {
      setLadefehler(fehlerText(g));
      return false;
    }
  }, []);
  useEffect(() => {
    let weg = false;
    (async () => {
      const s = await api.signaturen().catch(() => []);
      if (weg) return;
      setSignaturen(Array.isArray(s) ? s : []);
      let ja = false;
      let grund = '';
      try {
        ja = (await api.kannAbwesenheit('')) === true;
      } catch (g) {
        grund = fehlerText(g);
      }
      if (weg) return;
      setKann({ ja, grund });
      if (ja) await standLaden();
    })();
    return () => {
      weg = true;
    };
  }, [standLaden]);

  const aendern = (teil: Partial<Abwesenheitsstand>) => {
    eigenes.merken('stand');
    setNotiz('');
    setStand((s) => (s ? { ...s, ...teil } : s));
  };
  const standWaehlen = (neu: Abwesenheitsstand['stand']) => {
    if (!stand) return;
    aendern(stand.stand === 'aus' && neu !== 'aus' && !kreisGewaehlt ? { stand: neu, aussenkreis: 'alle' } : { stand: neu });
  };
  const speichern = async () => {
    if (!stand) return;
    setSetzt(true);
    setFehler('');
    const marke = eigenes.marke();
    try {
      await api.abwesenheitSetzen(stand, '');
      setNotiz('Gespeichert — der Assistent läuft jetzt im Postfach.');
      // What was typed while saving stays; the stored state would lack it.
      api.abwesenheit('').then((s: Abwesenheitsstand) => !eigenes.seit(marke, 'stand') && setStand(s), () => {});
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setSetzt(false);
    }
  };

  if (!kann) return <div className="es-inhalt"><h2>Abwesenheit</h2></div>;
  if (!kann.ja) {
    return (
      <div className="es-inhalt">
        <h2>Abwesenheit</h2>
        <p>{KEIN_ASSISTENT}</p>
        {kann.grund && <p className="klein farbe-quiet">{kann.grund}</p>}
      </div>
    );
  }
  const aus = stand?.stand === 'aus';
  return (
    <div className="es-inhalt">
      <h2>Abwesenheit</h2>
      {!stand && !ladefehler && <p className="farbe-quiet">wird gelesen …</p>}
      {ladefehler && (
        <p className="kp-rot" role="alert">
          Der Stand liess sich nicht holen: {ladefehler} <button className="knopf" onClick={() => void standLaden()}>Noch einmal</button>
        </p>
      )}
      {stand && (
        <>
          <Segmente label="Abwesenheit" werte={[['aus', 'Aus'], ['an', 'An'], ['geplant', 'Im Zeitraum']]} wert={stand.stand} onWahl={standWaehlen} />
          {stand.stand === 'an' && <p className="klein farbe-quiet">Gilt, bis du es wieder abschaltest — der Zeitraum darunter zählt dann nicht.</p>}
          {stand.stand === 'geplant' && (
            <div className="es-knoepfe">
              <label>Von <input className="feld" type="datetime-local" value={alsLokal(stand.vonMs)} onChange={(e) => aendern({ vonMs: ausLokal(e.target.value) })} /></label>
              <label>Bis <input className="feld" type="datetime-local" value={alsLokal(stand.bisMs)} onChange={(e) => aendern({ bisMs: ausLokal(e.target.value) })} /></label>
            </div>
          )}
          <h3>Antwort im Haus</h3>
          <Antwortfeld label="Antwort im Haus" wert={stand.innen} setzen={(innen) => aendern({ innen })} hoehe={84} gesperrt={aus}
            platzhalter="Ich bin bis Montag nicht da. In dringenden Fällen: …" signaturen={signaturen} />
          <h3>Antwort nach draussen</h3>
          <Segmente label="Wer draussen eine Antwort bekommt" titel="Wer draussen eine Antwort bekommt" gesperrt={aus}
            werte={[['niemand', 'An niemanden'], ['bekannte', 'Nur an Bekannte'], ['alle', 'An alle']]} wert={stand.aussenkreis}
            onWahl={(k) => {
              setKreisGewaehlt(true);
              aendern({ aussenkreis: k });
            }} />
          <Antwortfeld label="Antwort nach draussen" wert={stand.aussen} setzen={(aussen) => aendern({ aussen })} hoehe={66}
            gesperrt={aus || stand.aussenkreis === 'niemand'} platzhalter="Ich bin zurzeit nicht erreichbar." signaturen={signaturen} />
          <p className="klein farbe-quiet">
            „Nur an Bekannte" heisst: nur an Adressen, die im Adressbuch stehen. Das hält Rundschreiben und Unbekannte heraus — und verrät einer Werbeadresse nicht, dass das Postfach lebt.
          </p>
          <div className="es-info">
            <b>Kein Hin und Her.</b> Die Antwort verschickt Exchange, nicht Fenra Kelvo — auch wenn der Rechner aus ist. Jeder Absender bekommt in einer Abwesenheit höchstens eine, und auf Rundschreiben und automatische Antworten antwortet es gar nicht. Zwei abwesende Postfächer schaukeln sich damit nicht auf.
          </div>
          <div className="es-knoepfe">
            <button className="knopf primaer" disabled={setzt} onClick={() => void speichern()}>{setzt ? 'Wird gesetzt …' : 'Speichern'}</button>
            <button className="knopf" title="Den Stand neu vom Postfach holen" onClick={() => {
              setNotiz('');
              void standLaden();
            }}>Verwerfen</button>
            {notiz && <span className="farbe-good" role="status">{notiz}</span>}
          </div>
          {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
        </>
      )}
    </div>
  );
}
