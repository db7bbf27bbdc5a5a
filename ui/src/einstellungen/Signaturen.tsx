// "Signaturen": the builder, the list edited locally and stored whole on
// "Speichern", imports from HTML files, fixed image sizes before saving.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { htmlBereinigen } from '../komponenten/html';
import { Icon } from '../komponenten/Icon';
import { Linkwerkzeug } from '../komponenten/Linkwerkzeug';
import { Formatleiste } from '../moebel/Formatleiste';
import { HtmlFeld } from './bausteine';
import { Signaturbaukasten } from './Signaturbaukasten';
import {
  HOECHSTENS_MELDUNGEN, bildMasseFixen, bildOhneMass, freierName, groessenText, importBereinigen, namenPruefen, speicherMeldung,
  standardSetzen, type Signatur,
} from './signaturliste';
import type { Konto, SeitenProps } from './typen';

interface Importbericht {
  meldungen: string[];
  groesse: number | null;
}

function lesen(datei: File, art: 'text' | 'daten'): Promise<string> {
  return new Promise((fertig, scheitern) => {
    const leser = new FileReader();
    leser.onload = () => fertig(String(leser.result));
    leser.onerror = () => scheitern(leser.error ?? new Error(`${datei.name} liess sich nicht lesen.`));
    if (art === 'text') leser.readAsText(datei);
    else leser.readAsDataURL(datei);
  });
}

/** Reads the chosen files: the first HTML file cleaned, the images as data addresses. */
export async function dateienEinlesen(dateien: readonly File[]): Promise<{ html: string; bericht: Importbericht } | { bericht: Importbericht }> {
  const seite = dateien.find((d) => /\.html?$/i.test(d.name));
  if (!seite) return { bericht: { meldungen: ['Es war keine .html-Datei dabei — die Bilder allein ergeben keine Signatur.'], groesse: null } };
  const bilder = new Map<string, string>();
  for (const d of dateien) if (d.type.startsWith('image/')) bilder.set(d.name.toLowerCase(), await lesen(d, 'daten'));
  const r = importBereinigen(await lesen(seite, 'text'), bilder);
  return { html: r.html, bericht: { meldungen: r.meldungen, groesse: r.groesse } };
}

function Bericht({ bericht }: { bericht: Importbericht }) {
  const g = bericht.groesse === null ? null : groessenText(bericht.groesse);
  const rest = bericht.meldungen.length - HOECHSTENS_MELDUNGEN;
  return (
    <div className="es-bericht klein" role="status">
      {g && <div className={g.zuGross ? 'farbe-warn' : undefined}>{g.text}</div>}
      {bericht.meldungen.slice(0, HOECHSTENS_MELDUNGEN).map((m, i) => <div key={i}>{m}</div>)}
      {rest > 0 && <div>… und {rest} weitere.</div>}
    </div>
  );
}

function Signaturzeile({ s, konten, aendern, loeschen, onFehler }: {
  s: Signatur;
  konten: Konto[];
  aendern: (teil: Partial<Signatur>) => void;
  loeschen: () => void;
  onFehler: (text: string) => void;
}) {
  const feld = useRef<HTMLDivElement>(null);
  const [quelle, setQuelle] = useState<string | null>(null);
  const [bericht, setBericht] = useState<Importbericht | null>(null);
  const anwenden = (text: string) => {
    setQuelle(text);
    aendern({ html: htmlBereinigen(text) });
  };
  const einlesen = async (liste: FileList | null) => {
    if (!liste?.length) return;
    try {
      const r = await dateienEinlesen([...liste]);
      setBericht(r.bericht);
      if ('html' in r) {
        aendern({ html: r.html });
        if (quelle !== null) setQuelle(r.html);
      }
    } catch (g) {
      setBericht({ meldungen: [fehlerText(g)], groesse: null });
    }
  };
  const name = s.name.trim() || 'Ohne Namen';
  return (
    <li className="es-signatur" aria-label={`Signatur ${name}`}>
      <div className="es-knoepfe">
        <input className="feld es-wachsen" aria-label="Name der Signatur" placeholder="Name der Signatur" value={s.name} onChange={(e) => aendern({ name: e.target.value })} />
        <select className="feld" title="Für welches Postfach diese Signatur vorgewählt ist" aria-label="Postfach" value={s.konto ?? ''}
          onChange={(e) => aendern({ konto: e.target.value || null })}>
          <option value="">Alle Postfächer</option>
          {konten.map((k) => <option key={k.adresse} value={k.adresse}>{k.adresse}</option>)}
          {s.konto && !konten.some((k) => k.adresse === s.konto) && <option value={s.konto}>{s.konto}</option>}
        </select>
        <button className="knopf" role="switch" aria-checked={s.standard} title="Standard: bei neuen Nachrichten vorgewählt"
          onClick={() => aendern({ standard: !s.standard })}><Icon name="star" fill={s.standard} /> Neu</button>
        <button className="knopf" role="switch" aria-checked={s.standardAntwort} title="Bei Antworten und Weiterleitungen vorgewählt"
          onClick={() => aendern({ standardAntwort: !s.standardAntwort })}><Icon name="arrow-bend-up-left" fill={s.standardAntwort} /> Antwort</button>
        <button className="knopf" aria-label={`Signatur ${name} löschen`} onClick={loeschen}><Icon name="trash" /></button>
      </div>
      <div className="es-knoepfe">
        {quelle === null && (
          <>
            <Formatleiste bereich={feld} kompakt />
            <Linkwerkzeug bereich={feld} onFehler={onFehler} />
          </>
        )}
        <label className="knopf" title="Eine .html-Datei einlesen — Bilder daneben gleich mit markieren">
          Aus Datei
          <input type="file" multiple accept=".html,.htm,image/*" hidden onChange={(e) => {
            void einlesen(e.target.files);
            e.target.value = '';
          }} />
        </label>
        <button className="knopf" aria-pressed={quelle !== null} title="Den HTML-Quelltext zeigen und bearbeiten"
          onClick={() => (quelle === null ? setQuelle(feld.current?.innerHTML ?? s.html) : (anwenden(quelle), setQuelle(null)))}>HTML</button>
        <span className="klein farbe-quiet">Ein Bild (Logo) lässt sich direkt hineinkopieren.</span>
      </div>
      <div hidden={quelle !== null}>
        <HtmlFeld feld={feld} wert={s.html} setzen={(html) => aendern({ html })} label={`Signaturinhalt ${s.name}`}
          stil={{ background: '#fff', fontSize: 13, color: '#374151', minHeight: 64, padding: 8, borderRadius: 6 }} />
      </div>
      {quelle !== null && (
        <textarea className="feld mono" aria-label={`HTML-Code ${s.name}`} rows={8} value={quelle}
          onChange={(e) => anwenden(e.target.value)} onBlur={() => anwenden(quelle)} />
      )}
      {bericht && (bericht.meldungen.length > 0 || bericht.groesse !== null) && <Bericht bericht={bericht} />}
    </li>
  );
}

// Rows keep their key across deletions.
let naechsteZeile = 0;
const mitSchluessel = (l: Signatur[]) => l.map((s) => ({ k: naechsteZeile++, s }));

export function Signaturen({ konten }: SeitenProps) {
  const [zeilen, setZeilen] = useState<{ k: number; s: Signatur }[] | null>(null);
  const liste = zeilen?.map((z) => z.s) ?? null;
  const [notiz, setNotiz] = useState('');
  const [fehler, setFehler] = useState('');
  const [frage, setFrage] = useState<number | null>(null);
  const [speichert, setSpeichert] = useState(false);
  const version = useRef(0);

  useEffect(() => {
    let weg = false;
    api.signaturen().then(
      (l: unknown) => !weg && setZeilen(mitSchluessel(Array.isArray(l) ? l : [])),
      (g: unknown) => {
        if (weg) return;
        setZeilen([]);
        setFehler(fehlerText(g));
      },
    );
    return () => {
      weg = true;
    };
  }, []);

  // Edits are local: `f` gets the signatures with their row keys.
  const bearbeiten = (f: (l: { k: number; s: Signatur }[]) => { k: number; s: Signatur }[]) => {
    version.current += 1;
    setNotiz('');
    setZeilen((l) => f(l ?? []));
  };
  const zeileAendern = (i: number, teil: Partial<Signatur>) =>
    bearbeiten((l) => {
      let neu = l.map((z, j) => (j === i ? { ...z.s, ...teil } : z.s));
      if (teil.standard) neu = standardSetzen(neu, i, 'standard', true);
      if (teil.standardAntwort) neu = standardSetzen(neu, i, 'standardAntwort', true);
      return neu.map((s, j) => ({ k: l[j].k, s }));
    });
  const anhaengen = (f: (l: Signatur[]) => Signatur) => bearbeiten((l) => [...l, ...mitSchluessel([f(l.map((z) => z.s))])]);

  const ablegen = async (pruefen: boolean) => {
    if (!liste) return;
    if (pruefen) {
      const falsch = namenPruefen(liste);
      if (falsch) return setFehler(falsch);
    }
    setSpeichert(true);
    const vorher = version.current;
    try {
      let fixiert = 0;
      let unmessbar = 0;
      const neu: Signatur[] = [];
      for (const s of liste) {
        const r = await bildMasseFixen(s.html);
        fixiert += r.fixiert;
        unmessbar += r.unmessbar;
        neu.push({ ...s, html: r.html });
      }
      await api.signaturenSetzen(neu);
      if (version.current === vorher) setZeilen((l) => l && l.map((z, i) => ({ k: z.k, s: neu[i] })));
      const m = speicherMeldung(fixiert, unmessbar);
      setNotiz(m.notiz);
      setFehler(m.fehler);
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setSpeichert(false);
    }
  };

  // Stable, so that typing in the list does not render the builder again.
  const uebernehmen = useCallback((name: string, html: string, konto: string | null) => {
    void bildMasseFixen(html).then(({ html: fest }) =>
      anhaengen((l) => ({ name: freierName(l, name), html: fest, konto, standard: l.length === 0, standardAntwort: false })));
    // `anhaengen` only sets state.
  }, []);

  const warnung = (liste ?? []).some((s) => bildOhneMass(s.html));
  return (
    <div className="es-inhalt">
      {warnung && (
        <div className="es-info farbe-warn" role="alert">
          An einem Bild fehlt ein festes Mass. In Outlook erscheint es dadurch in Originalgrösse — hier und in anderen Programmen dagegen richtig, deshalb fällt es beim Absender nicht auf.{' '}
          <button className="knopf" disabled={speichert} onClick={() => void ablegen(false)}>Nachmessen und speichern</button>
        </div>
      )}
      <Signaturbaukasten konten={konten} listeDa={liste !== null} onUebernehmen={uebernehmen} />
      <section className="karte" aria-label="Signaturliste">
        {liste && liste.length === 0 && <p className="farbe-quiet">Noch keine Signaturen. Leg unten eine an — beim Verfassen hängt sie unter die Nachricht.</p>}
        <ul className="es-signaturen">
          {(zeilen ?? []).map(({ k, s }, i) => (
            <Signaturzeile key={k} s={s} konten={konten} aendern={(teil) => zeileAendern(i, teil)} loeschen={() => setFrage(i)} onFehler={setFehler} />
          ))}
        </ul>
        <div className="es-knoepfe">
          <button className="knopf" disabled={!liste} onClick={() => anhaengen((l) => ({ name: `Signatur ${l.length + 1}`, html: '', konto: null, standard: l.length === 0, standardAntwort: false }))}>
            <Icon name="plus" /> Neue Signatur
          </button>
          {notiz && <span className="farbe-good" role="status">{notiz}</span>}
          <button className="knopf primaer" disabled={!liste || speichert} onClick={() => void ablegen(true)}>Speichern</button>
        </div>
      </section>
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      <p className="klein farbe-quiet">„Standard" ist beim Verfassen vorgewählt; eine Signatur mit Postfach-Zuordnung gewinnt, sobald dieses Postfach als Absender gewählt ist.</p>
      {frage !== null && liste?.[frage] && (
        <Bestaetigungsdialog titel={`Signatur „${liste[frage].name.trim() || 'Ohne Namen'}“ löschen?`}
          text="Sie verschwindet aus der Liste und steht beim Verfassen nicht mehr zur Wahl."
          hinweis="Endgültig wird das erst beim Speichern. Wer das Fenster vorher verlässt, hat nichts verloren."
          onBestaetigen={() => {
            const weg = frage;
            setFrage(null);
            bearbeiten((l) => l.filter((_, j) => j !== weg));
          }}
          onAbbruch={() => setFrage(null)} />
      )}
    </div>
  );
}
