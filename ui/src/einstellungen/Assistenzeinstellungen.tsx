// The assistant's own blocks of "Assistent": the model endpoint with its
// embedding and the variant comparison, what the assistant works on, and
// the token usage.
import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { useGeladen } from '../komponenten/ladestand';
import { Segmente } from '../komponenten/Widgets';
import {
  anlassText, einbettKnopf, ersteZeile, LAENGEN, listeBereinigen, schluesselGiltFuer, schnellste, UMFAENGE,
  variantenZeile, zeitraumBeginn, ZEITRAEUME,
  type Laenge, type ModellStand, type Umfang, type UmfangEintrag, type Variante, type Verbrauch, type Zeitraum,
} from './assistent';
import { Block, Schaltzeile } from './bausteine';
import type { SeitenProps } from './typen';

const zahl = (n: number) => n.toLocaleString('de-DE');

type Notiz = { gut: boolean; text: string } | null;

function Hinweis({ notiz }: { notiz: Notiz }) {
  if (!notiz) return null;
  return <p className={notiz.gut ? 'farbe-good' : 'farbe-bad'} role={notiz.gut ? 'status' : 'alert'}>{notiz.text}</p>;
}

type Aktion = '' | 'einrichten' | 'pruefen' | 'einbetten' | 'vergleichen' | 'nehmen';

export function Modellblock({ onKontoWechsel }: SeitenProps) {
  const [stand, setStand] = useState<ModellStand | null>(null);
  const [url, setUrl] = useState('');
  const [modell, setModell] = useState('');
  const [schluessel, setSchluessel] = useState('');
  const [einbett, setEinbett] = useState('');
  const [aktion, setAktion] = useState<Aktion>('');
  const [notiz, setNotiz] = useState<Notiz>(null);
  const [einbettNotiz, setEinbettNotiz] = useState<Notiz>(null);
  const [varianten, setVarianten] = useState<Variante[] | null>(null);
  const [vergleichFehler, setVergleichFehler] = useState('');
  const laden = useCallback(async () => {
    try {
      const s = (await api.modellLesen()) as ModellStand;
      setStand(s);
      setUrl(s.url ?? '');
      setModell(s.modell ?? '');
      setEinbett(s.einbettModell ?? '');
    } catch {
      // A failed load leaves the block as it was.
    }
  }, []);
  // The fields stay closed until the first load has answered: a late answer
  // would overwrite what was typed meanwhile.
  const geladen = useGeladen(laden, [laden]);

  const bereit = !!stand?.bereit;
  const denken = !!stand?.denken;
  const aktiv = stand?.einbettModell ?? '';
  const frei = aktion === '' && geladen;

  const einrichten = async () => {
    setAktion('einrichten');
    setNotiz(null);
    try {
      await api.modellSetzen(url, modell, schluessel === '' ? null : schluessel);
      setSchluessel('');
      setNotiz({ gut: true, text: url.trim() !== '' ? 'Eingerichtet — der Assistent rechnet.' : 'Der Assistent ist abgeschaltet.' });
      await laden();
      onKontoWechsel();
    } catch (g) {
      setNotiz({ gut: false, text: fehlerText(g) });
    } finally {
      setAktion('');
    }
  };

  const pruefen = async () => {
    setAktion('pruefen');
    setNotiz(null);
    try {
      setNotiz({ gut: true, text: String(await api.modellPruefen()) });
    } catch (g) {
      setNotiz({ gut: false, text: fehlerText(g) });
    } finally {
      setAktion('');
    }
  };

  const einbetten = async () => {
    setAktion('einbetten');
    setEinbettNotiz(null);
    try {
      const r = (await api.einbettModellSetzen(einbett)) as { breite: number; verworfen: number };
      if (einbett.trim() !== '') {
        const weg = r.verworfen > 0
          ? ` ${zahl(r.verworfen)} vorhandene Vektoren wurden verworfen — sie werden neu gerechnet und kosten dabei Token.`
          : '';
        setEinbettNotiz({ gut: true, text: `Eingerichtet, ${r.breite} Dimensionen.${weg}` });
      } else {
        setEinbettNotiz({ gut: true, text: 'Abgeschaltet — es rechnet wieder der Streuwert.' });
      }
      await laden();
    } catch (g) {
      setEinbettNotiz({ gut: false, text: fehlerText(g) });
    } finally {
      setAktion('');
    }
  };

  const vergleichen = async () => {
    setAktion('vergleichen');
    setVergleichFehler('');
    try {
      setVarianten((await api.modellVergleichen()) as Variante[]);
    } catch (g) {
      setVergleichFehler(ersteZeile(fehlerText(g)));
    } finally {
      setAktion('');
    }
  };

  const nehmen = async (v: Variante) => {
    setAktion('nehmen');
    setVergleichFehler('');
    try {
      await api.modellDenkmodusSetzen(v.denken);
      await laden();
    } catch (g) {
      setVergleichFehler(ersteZeile(fehlerText(g)));
    } finally {
      setAktion('');
    }
  };

  const schluesselHinterlegt = !!stand?.hatSchluessel && schluesselGiltFuer(stand.url ?? '', url);
  const beste = varianten ? schnellste(varianten) : -1;
  const einbettGesperrt = !frei || url.trim() === '';

  return (
    <Block titel="Eigenes Modell im Rechenzentrum">
      <p><b>{!geladen ? 'Wird gelesen …' : bereit ? 'Angeschlossen' : 'Noch nicht eingerichtet'}</b></p>
      <p className="klein farbe-quiet">Inhalte verlassen das Firmennetz nicht — gerechnet wird auf dem eingetragenen Endpunkt.</p>
      {bereit && (
        <p className="klein">
          {denken ? 'Denkmodus nötig — dieser Endpunkt nimmt es nicht anders an' : 'Denkmodus aus — das macht die Aufrufe um ein Vielfaches schneller'}
        </p>
      )}
      <div className="es-formular">
        <label>Endpunkt
          <input className="feld" value={url} disabled={!geladen} placeholder="https://llm.intern.example/v1" onChange={(e) => setUrl(e.target.value)} />
        </label>
        <label>Modell
          <input className="feld" value={modell} disabled={!geladen} placeholder="qwen3-32b" onChange={(e) => setModell(e.target.value)} />
        </label>
        <label>Schlüssel
          <input className="feld" type="password" value={schluessel} disabled={!geladen} autoComplete="off"
            placeholder={schluesselHinterlegt ? '•••••••• — hinterlegt, zum Ändern neu eingeben' : 'falls der Endpunkt einen verlangt'}
            onChange={(e) => setSchluessel(e.target.value)} />
        </label>
        <span className="klein farbe-quiet">Schlüssel im geschützten Anmeldespeicher dieses Geräts</span>
      </div>
      <div className="es-knoepfe">
        <button className="knopf primaer" disabled={!frei} onClick={() => void einrichten()}>
          {aktion === 'einrichten' ? 'Wird geprüft …' : 'Einrichten'}
        </button>
        <button className="knopf" disabled={!frei || !bereit} onClick={() => void pruefen()}>
          {aktion === 'pruefen' ? 'Fragt an …' : 'Verbindung prüfen'}
        </button>
      </div>
      <Hinweis notiz={notiz} />
      <p className="klein farbe-quiet">
        Erwartet wird eine OpenAI-kompatible Schnittstelle (<code>/chat/completions</code>) mit schema-gebundener Antwort. Beim Einrichten stellt Fenra Kelvo eine winzige Probefrage — ein Endpunkt, der nicht antwortet, wird gar nicht erst gemerkt.
      </p>

      <h3>Einbettung</h3>
      <div className="es-knoepfe">
        <input className="feld" aria-label="Einbettung" value={einbett} disabled={!geladen}
          placeholder="embed — leer lassen, wenn nicht nach Bedeutung gesucht wird" onChange={(e) => setEinbett(e.target.value)} />
        <button className="knopf" disabled={einbettGesperrt} onClick={() => void einbetten()}>
          {einbettKnopf(einbett, aktiv, aktion === 'einbetten')}
        </button>
      </div>
      <Hinweis notiz={einbettNotiz} />
      <p className="klein farbe-quiet">
        {aktiv !== '' ? (
          <>
            Rechnet mit <b>{aktiv}</b>, {stand?.einbettBreite ?? 0} Dimensionen.{' '}
            {(stand?.einbettRueckstand ?? 0) > 0
              ? `Noch ${zahl(stand?.einbettRueckstand ?? 0)} Nachrichten warten — bis dahin bleibt die Bedeutungssuche aus.`
              : 'Der Bestand ist eingebettet.'}
          </>
        ) : (
          <>
            Ohne Einbettungsmodell füllt ein Wort-Streuwert den Vektorindex. Der findet Wortüberschneidungen, <b>keine Bedeutung</b> — deshalb trägt die Suche dann auch nichts über den Volltext hinaus bei.
          </>
        )}
      </p>

      <h3>Varianten vergleichen</h3>
      <p className="klein farbe-quiet">
        Dieselbe Aufgabe, an deinem Endpunkt, mit einer <b>erfundenen</b> Nachricht — echte Post wird dafür nicht angefasst. Der Lauf kostet Token und steht danach in der Übersicht.
      </p>
      <button className="knopf" disabled={!frei || !bereit} onClick={() => void vergleichen()}>
        {aktion === 'vergleichen' ? 'Misst … (kann eine Weile dauern)' : varianten ? 'Noch einmal messen' : 'Vergleich starten'}
      </button>
      {vergleichFehler && <p className="farbe-bad" role="alert">{vergleichFehler}</p>}
      {varianten && (
        <ul className="es-varianten" aria-label="Varianten">
          {varianten.map((v, i) => {
            const inGebrauch = !v.fehler && v.denken === denken;
            return (
              <li key={`${v.name}-${i}`} className="es-zeile">
                <Icon name={v.fehler ? 'warning' : 'circle'} fill={inGebrauch} />
                <div className="es-zeile-text">
                  <span>
                    {inGebrauch ? <b>{v.name}</b> : v.name}
                    {i === beste && ' · schnellste'}
                  </span>
                  <span className="klein farbe-quiet">{variantenZeile(v)}</span>
                </div>
                {!v.fehler && (inGebrauch
                  ? <span className="klein">in Gebrauch</span>
                  : <button className="knopf" disabled={!frei} onClick={() => void nehmen(v)}>Diese nehmen</button>)}
              </li>
            );
          })}
        </ul>
      )}
    </Block>
  );
}

function JePostfach() {
  const [liste, setListe] = useState<UmfangEintrag[]>([]);
  // The mailbox whose choice is being saved and read again: its buttons stay
  // closed meanwhile, since a second click would act on the row before the first.
  const [offen, setOffen] = useState<string | null>(null);
  const laden = useCallback(
    () => api.kiUmfaenge().then((l) => setListe(Array.isArray(l) ? (l as UmfangEintrag[]) : []), () => setListe([])),
    [],
  );
  useEffect(() => void laden(), [laden]);
  if (liste.length === 0) return null;
  const klicken = (e: UmfangEintrag, u: Umfang) => {
    const zurueck = e.eigen && e.wirksam === u;
    setOffen(e.konto);
    api.kiUmfangSetzen(e.konto, zurueck ? null : u).then(laden, () => undefined).finally(() => setOffen(null));
  };
  return (
    <div>
      <h3>Je Postfach</h3>
      <p className="klein farbe-quiet">Ohne eigene Wahl folgt ein Postfach der Einstellung oben. Noch einmal auf dieselbe Stufe klicken nimmt die eigene Wahl zurück.</p>
      {liste.map((e) => (
        <div key={e.konto} className="es-zeile" aria-label={e.konto}>
          <div className="es-zeile-text">
            <span>{e.konto}</span>
            {!e.eigen && <span className="klein farbe-quiet">folgt oben</span>}
          </div>
          <div className="segmente" role="group" aria-label={`Umfang für ${e.konto}`}>
            {UMFAENGE.map(([u, text, titel]) => (
              <button key={u} title={titel} aria-pressed={e.wirksam === u} disabled={offen === e.konto}
                className={e.wirksam === u ? (e.eigen ? 'es-stufe-eigen' : 'es-stufe-geerbt') : undefined}
                onClick={() => klicken(e, u)}>
                {text}
              </button>
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

function Antwortlaenge() {
  const [laenge, setLaenge] = useState<Laenge>('mittel');
  const [fehler, setFehler] = useState('');
  // A choice before the stored one has arrived would be shown and then overwritten.
  const geladen = useGeladen(() => api.kiLaenge().then(
    (l) => setLaenge(l === 'kurz' || l === 'lang' ? l : 'mittel'),
    (g) => setFehler(`Die eingestellte Länge liess sich nicht lesen. ${fehlerText(g)} Angezeigt ist die Vorgabe, nicht unbedingt das, was im Kern steht.`),
  ), []);
  const waehlen = (neu: Laenge) => {
    const vorher = laenge;
    setLaenge(neu);
    setFehler('');
    api.kiLaengeSetzen(neu).catch((g) => {
      setLaenge(vorher);
      setFehler(`Die Länge liess sich nicht speichern. ${fehlerText(g)}`);
    });
  };
  return (
    <div role="radiogroup" aria-label="Wie lang eine entworfene Antwort wird">
      <h3>Wie lang eine entworfene Antwort wird</h3>
      <p className="klein farbe-quiet">Anrede und Grussformel zählen nicht mit. Die Sätze und Absätze gehen als Zahlen an das Modell — „kurz“ allein wäre keine Anweisung.</p>
      <p className="klein es-hervor">Ist zu einem Kontakt „Du“ oder „Sie“ vermerkt, verschiebt sich die Stufe um eine: beim Duzen eine kürzer und freundlicher im Ton, beim Siezen eine länger und sachlicher. Diese Wahl bleibt der Ausgangspunkt — steht keine Anrede fest, geht sie unverändert hinaus.</p>
      {LAENGEN.map(([l, text, bedeutung]) => (
        <label key={l} className="es-wahlzeile">
          <input type="radio" name="ki-laenge" checked={laenge === l} disabled={!geladen} onChange={() => waehlen(l)} />
          <b>{text}</b> <span className="klein farbe-quiet">{bedeutung}</span>
        </label>
      ))}
      {fehler && <p className="farbe-bad" role="alert">{fehler}</p>}
    </div>
  );
}

function Sperrliste() {
  const [gespeichert, setGespeichert] = useState('');
  const [text, setText] = useState('');
  const [notiz, setNotiz] = useState<Notiz>(null);
  // Closed until the stored list has arrived, which would replace what was typed.
  const geladen = useGeladen(() => api.kiGesperrt().then((l) => {
    const t = (Array.isArray(l) ? (l as string[]) : []).join('\n');
    setGespeichert(t);
    setText(t);
  }), []);
  const merken = async () => {
    const liste = listeBereinigen(text);
    try {
      await api.kiGesperrtSetzen(liste);
      const t = liste.join('\n');
      setGespeichert(t);
      setText(t);
      setNotiz({ gut: true, text: liste.length > 0 ? `${liste.length} Einträge gemerkt.` : 'Die Liste ist leer.' });
    } catch (g) {
      setNotiz({ gut: false, text: fehlerText(g) });
    }
  };
  return (
    <div>
      <h3>Diese Absender übergeht der Assistent</h3>
      <p className="klein farbe-quiet">
        Eine Zeile je Eintrag: eine ganze Adresse wie <code>info@lieferant.de</code> oder eine Domain mit vorangestelltem At-Zeichen wie <code>@werbung.example</code>. Rundschreiben erkennt Fenra Kelvo ohnehin selbst; hier steht, was die Erkennung nicht trifft.
      </p>
      <textarea className="feld" rows={5} aria-label="Diese Absender übergeht der Assistent" value={text} disabled={!geladen}
        placeholder={'info@lieferant.de\n@werbung.example'} onChange={(e) => setText(e.target.value)} />
      <button className="knopf" disabled={text === gespeichert} onClick={() => void merken()}>Liste merken</button>
      <Hinweis notiz={notiz} />
    </div>
  );
}

export function Rechenblock() {
  return (
    <Block titel="Wofür der Assistent rechnet">
      <Schaltzeile icon="sparkle" titel="Von selbst rechnen"
        text="Fenra Kelvo arbeitet den Posteingang im Hintergrund ab — ungelesene zuerst, in kleinen Schritten und immer hinter dem, was du gerade offen hast. Abgeschaltet rechnet der Assistent nur, wenn du eine Nachricht öffnest."
        laden={() => api.kiAutomatisch()} speichern={(an) => api.kiAutomatischSetzen(an)} />
      <JePostfach />
      <Antwortlaenge />
      <Sperrliste />
    </Block>
  );
}

export function Verbrauchsblock() {
  const [zeitraum, setZeitraum] = useState<Zeitraum>('monat');
  const [werte, setWerte] = useState<Verbrauch | null>(null);
  useEffect(() => {
    let weg = false;
    setWerte(null);
    api.verbrauch(zeitraumBeginn(zeitraum, new Date())).then((v) => !weg && setWerte(v as Verbrauch), () => undefined);
    return () => {
      weg = true;
    };
  }, [zeitraum]);
  const f = (n: number | undefined) => (werte && n !== undefined ? zahl(n) : '–');
  return (
    <Block titel="Verbrauch">
      <Segmente label="Zeitraum" werte={ZEITRAEUME} wert={zeitraum} onWahl={setZeitraum} />
      <dl className="es-zahlen">
        <div><dt>Eingabe</dt><dd>{f(werte?.eingabeToken)}</dd></div>
        <div><dt>Ausgabe</dt><dd>{f(werte?.ausgabeToken)}</dd></div>
        <div><dt>Gesamt</dt><dd>{f(werte ? werte.eingabeToken + werte.ausgabeToken : undefined)}</dd></div>
        <div><dt>Aufrufe</dt><dd>{f(werte?.aufrufe)}</dd></div>
      </dl>
      {werte && werte.zeilen.length === 0 && <p className="klein">In diesem Zeitraum hat der Assistent nichts gerechnet.</p>}
      {werte && werte.zeilen.length > 0 && (
        <table className="es-tabelle">
          <tbody>
            {werte.zeilen.map((z, i) => (
              <tr key={i}>
                <td>{z.konto}</td>
                <td>{anlassText(z.anlass)}</td>
                <td>{`${zahl(z.aufrufe)}×`}</td>
                <td>{zahl(z.eingabeToken + z.ausgabeToken)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <p className="klein farbe-quiet">Gezählt wird, was der Endpunkt selbst meldet. Nennt er keine Zahlen, bleibt die Buchung aus — geschätzt wird hier nichts.</p>
    </Block>
  );
}
