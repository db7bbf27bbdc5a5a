// The settings page "Anbindungen": company systems over MCP or a JSON API,
// edited as a local copy and saved whole; the tools Kel may use and whether
// each reads or writes. Keys go to the credential store and never come back.
// The document evaluation card closes the page.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Dokumentauswertung } from '../mitarbeiter/Dokumentauswertung';
import { Block } from './bausteine';
import {
  ARTEN, OHNE_FILTER, anmeldungSetzen, anmeldungVon, definitionLesen, filtert, gezeigt, listeLesen, mengenwort, neuesWerkzeug,
  protokollWechseln, sammeln, sammelzustand, speicherhinweis, statusText, testargumente, testwerkzeuge, ungespeichert, vorlage,
  parameterbeschreibungen, werkzeugname, zugriffsoptionen, zusammenfassung, type Anmeldung, type Art, type Filter, type Gelistet, type Verbindung, type Werkzeug,
  type Zugriff,
} from './anbindungen';

const VORLAGEN: [Art, string][] = [['rag', 'RAG vorbereiten'], ['crm', 'CRM vorbereiten'], ['internet', 'Eigene Internetsuche'], ['sonstige', 'Weitere Verbindung']];

const HILFE_DEFINITION = 'Für die Einrichtung: schema beschreibt Eingaben; pfad bleibt unter der Basisadresse; parameter ordnet API-Parameter Argumentnamen zu. Im rumpf ersetzt ein ganzer Wert wie "{{frage}}" das Argument typgetreu. ergebnisPfad und quellen verwenden JSON-Pointer, z. B. /matches und /content. Zugangsschlüssel gehören ausschließlich ins separate Schlüsselfeld.';

export function Anbindungen() {
  return (
    <div className="es-inhalt">
      <Block titel="Eigene Systeme anbinden">
        <p className="klein farbe-quiet">Verbinde deine Systeme über MCP oder eine API. Wähle, welche Werkzeuge Kel verwenden darf.</p>
        {isLive ? <Verbindungen /> : <p>Die Einrichtung ist in der Kelvo-Desktop-App verfügbar.</p>}
      </Block>
      <details className="es-block">
        <summary>Dokumentauswertung einrichten</summary>
        <Dokumentauswertung />
      </details>
    </div>
  );
}

function Verbindungen() {
  const [liste, setListe] = useState<Gelistet[]>([]);
  const [laedt, setLaedt] = useState(true);
  const [ladefehler, setLadefehler] = useState('');
  const [gewaehlt, setGewaehlt] = useState<string | null>(null);
  const [kopie, setKopie] = useState<Verbindung | null>(null);
  const [schnappschuss, setSchnappschuss] = useState('');
  const [schluessel, setSchluessel] = useState('');
  const [schluesselLoeschen, setSchluesselLoeschen] = useState(false);
  const [definition, setDefinition] = useState<{ index: number; text: string } | null>(null);
  const [filter, setFilter] = useState<Filter>(OHNE_FILTER);
  const [testWerkzeug, setTestWerkzeug] = useState('');
  const [testText, setTestText] = useState('');
  const [testErgebnis, setTestErgebnis] = useState<string | null>(null);
  const [hinweis, setHinweis] = useState('');
  const [fehler, setFehler] = useState('');
  const [busy, setBusy] = useState(false);
  const definitionsknoepfe = useRef(new Map<number, HTMLButtonElement>());

  const laden = useCallback(async (): Promise<Gelistet[] | null> => {
    setLaedt(true);
    try {
      const l = listeLesen(await api.anbindungenStand());
      setListe(l);
      setLadefehler('');
      return l;
    } catch (e) {
      setLadefehler(fehlerText(e));
      return null;
    } finally {
      setLaedt(false);
    }
  }, []);
  useEffect(() => {
    void laden();
  }, [laden]);

  const gespeichert = liste.find((g) => g.verbindung.kennung === gewaehlt);
  const aenderungen = ungespeichert({ kopie, schnappschuss, schluessel, schluesselLoeschen, definitionOffen: definition !== null });

  const oeffnen = (v: Verbindung, kennung: string | null) => {
    setKopie(v);
    setSchnappschuss(JSON.stringify(v));
    setGewaehlt(kennung);
    setSchluessel('');
    setSchluesselLoeschen(false);
    setDefinition(null);
    setFilter(OHNE_FILTER);
    setTestErgebnis(null);
    setHinweis('');
    setFehler('');
    const lesend = kennung ? testwerkzeuge(v) : [];
    setTestWerkzeug(lesend[0]?.kennung ?? '');
    setTestText(testargumente(v));
  };

  const aendern = useCallback((f: (v: Verbindung) => Verbindung) => setKopie((v) => (v ? f(v) : v)), []);

  const ausfuehren = async (f: () => Promise<void>) => {
    setBusy(true);
    setFehler('');
    setHinweis('');
    try {
      await f();
    } catch (e) {
      setFehler(fehlerText(e));
    } finally {
      setBusy(false);
    }
  };

  const speichern = () => {
    if (!kopie) return;
    if (definition) {
      setFehler('Bitte zuerst die bearbeitete Werkzeugdefinition übernehmen oder schließen.');
      return;
    }
    void ausfuehren(async () => {
      await api.anbindungSpeichern(kopie, schluessel === '' ? undefined : schluessel, schluesselLoeschen);
      const text = speicherhinweis(kopie);
      const neu = await laden();
      const da = neu?.find((g) => g.verbindung.kennung === kopie.kennung);
      if (da) oeffnen(da.verbindung, da.verbindung.kennung);
      else {
        setSchnappschuss(JSON.stringify(kopie));
        setSchluessel('');
        setSchluesselLoeschen(false);
      }
      setHinweis(text);
    });
  };

  const verwerfen = () => {
    if (!kopie) return;
    setKopie(JSON.parse(schnappschuss) as Verbindung);
    setSchluessel('');
    setSchluesselLoeschen(false);
    setDefinition(null);
  };

  const entdecken = () => kopie && void ausfuehren(async () => {
    const r = (await api.anbindungEntdecken(kopie.kennung)) as { werkzeuge?: Werkzeug[] };
    aendern((v) => ({ ...v, werkzeuge: Array.isArray(r?.werkzeuge) ? r.werkzeuge : [] }));
    setDefinition(null);
    setHinweis('Werkzeuge geladen. Angaben zu reinen Lesezugriffen werden übernommen; neue Werkzeuge bleiben ausgeschaltet. Deine Auswahl bleibt bei unveränderten Werkzeugen erhalten. Prüfe die Vorschläge und speichere die Verbindung.');
  });

  const pruefen = () => kopie && void ausfuehren(async () => {
    setTestErgebnis(null);
    let argumente: unknown;
    try {
      argumente = JSON.parse(testText);
    } catch (e) {
      throw new Error(fehlerText(e));
    }
    const r = await api.anbindungPruefen(kopie.kennung, testWerkzeug, argumente);
    setTestErgebnis(JSON.stringify(r, null, 2));
    setHinweis('Die gespeicherte Leseabfrage wurde beantwortet. Bitte Datenzuordnung und Quellen prüfen.');
  });

  const entfernen = () => kopie && void ausfuehren(async () => {
    await api.anbindungEntfernen(kopie.kennung);
    setKopie(null);
    setGewaehlt(null);
    setDefinition(null);
    setSchnappschuss('');
    await laden();
    setHinweis('Verbindung und Zugangsschlüssel entfernt.');
  });

  // Focus goes back in the commit that removes the editor, not a frame later: a
  // throttled or hidden page may never paint that frame.
  const fokusNachSchliessen = useRef<number | null>(null);
  const definitionSchliessen = useCallback((index: number) => {
    fokusNachSchliessen.current = index;
    setDefinition(null);
  }, []);
  useLayoutEffect(() => {
    if (definition || fokusNachSchliessen.current === null) return;
    definitionsknoepfe.current.get(fokusNachSchliessen.current)?.focus();
    fokusNachSchliessen.current = null;
  }, [definition]);
  const definitionUebernehmen = () => {
    if (!definition) return;
    const r = definitionLesen(definition.text);
    if ('fehler' in r) {
      setFehler(r.fehler);
      return;
    }
    setFehler('');
    const { index } = definition;
    aendern((v) => ({ ...v, werkzeuge: v.werkzeuge.map((w, i) => (i === index ? r.werkzeug : w)) }));
    definitionSchliessen(index);
  };

  const vorlagenGesperrt = busy || laedt || aenderungen;
  return (
    <>
      <div className="an-vorlagen" role="group" aria-label="Vorlagen">
        {VORLAGEN.map(([art, label]) => (
          <button key={art} type="button" className="knopf" disabled={vorlagenGesperrt} onClick={() => oeffnen(vorlage(art), null)}>{label}</button>
        ))}
      </div>
      {laedt && liste.length === 0 ? (
        <p className="klein farbe-quiet">Verbindungen werden geladen …</p>
      ) : liste.length === 0 && !ladefehler ? (
        <p className="klein farbe-quiet">Noch keine Unternehmenssysteme eingerichtet. Kelvos Bürofunktionen stehen unabhängig davon bereit.</p>
      ) : (
        <div className="an-wahl" role="group" aria-label="Verbindungen">
          {liste.map((g) => (
            <button key={g.verbindung.kennung} type="button" className="knopf" aria-pressed={g.verbindung.kennung === gewaehlt}
              disabled={busy || aenderungen} onClick={() => oeffnen(g.verbindung, g.verbindung.kennung)}>
              {`${g.verbindung.name || g.verbindung.kennung} · ${statusText(g.verbindung)}`}
            </button>
          ))}
        </div>
      )}
      {ladefehler && (
        <p role="alert" className="farbe-bad">
          {ladefehler}{' '}
          {!kopie && <button type="button" className="knopf" onClick={() => void laden()}>Erneut laden</button>}
        </p>
      )}
      {kopie && (
        <Bearbeiten
          kopie={kopie} neu={gewaehlt === null} hatSchluessel={gespeichert?.hatSchluessel === true} busy={busy} aenderungen={aenderungen}
          aendern={aendern} schluessel={schluessel} setSchluessel={setSchluessel} schluesselLoeschen={schluesselLoeschen}
          setSchluesselLoeschen={setSchluesselLoeschen} definition={definition} setDefinition={setDefinition}
          definitionUebernehmen={definitionUebernehmen} definitionSchliessen={definitionSchliessen} definitionsknoepfe={definitionsknoepfe.current}
          filter={filter} setFilter={setFilter} setHinweis={setHinweis} entdecken={entdecken} speichern={speichern} verwerfen={verwerfen}
        />
      )}
      {hinweis && <p role="status">{hinweis}</p>}
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
      {kopie && gespeichert && (
        <>
          {testwerkzeuge(gespeichert.verbindung).length > 0 && (
            <fieldset className="an-test" disabled={busy}>
              <legend>Gespeicherte Verbindung mit einer Leseabfrage prüfen</legend>
              <label>
                Werkzeug
                <select aria-label="Werkzeug" value={testWerkzeug} onChange={(e) => setTestWerkzeug(e.target.value)}>
                  {testwerkzeuge(gespeichert.verbindung).map((w) => (
                    <option key={w.kennung} value={w.kennung}>{werkzeugname(gespeichert.verbindung, w)}</option>
                  ))}
                </select>
              </label>
              <label>
                Testargumente
                <textarea className="mono" rows={4} aria-label="Testargumente" value={testText} onChange={(e) => setTestText(e.target.value)} />
              </label>
              <button type="button" className="knopf" disabled={!testWerkzeug} onClick={pruefen}>Leseabfrage ausführen</button>
              {testErgebnis !== null && <pre className="mono an-ergebnis" aria-label="Ergebnis der Leseabfrage">{testErgebnis}</pre>}
            </fieldset>
          )}
          <fieldset className="an-entfernen" disabled={busy}>
            <legend>Verbindung entfernen</legend>
            <p className="klein farbe-quiet">Entfernt diese Verbindung und ihren gespeicherten Zugangsschlüssel aus Kelvo.</p>
            <button type="button" className="knopf" onClick={entfernen}>Verbindung und Schlüssel entfernen</button>
          </fieldset>
        </>
      )}
    </>
  );
}

interface BearbeitenProps {
  kopie: Verbindung;
  neu: boolean;
  hatSchluessel: boolean;
  busy: boolean;
  aenderungen: boolean;
  aendern: (f: (v: Verbindung) => Verbindung) => void;
  schluessel: string;
  setSchluessel: (s: string) => void;
  schluesselLoeschen: boolean;
  setSchluesselLoeschen: (an: boolean) => void;
  definition: { index: number; text: string } | null;
  setDefinition: (d: { index: number; text: string } | null) => void;
  definitionUebernehmen: () => void;
  definitionSchliessen: (index: number) => void;
  definitionsknoepfe: Map<number, HTMLButtonElement>;
  filter: Filter;
  setFilter: (f: Filter) => void;
  setHinweis: (t: string) => void;
  entdecken: () => void;
  speichern: () => void;
  verwerfen: () => void;
}

function Bearbeiten(p: BearbeitenProps) {
  const { kopie: v, aendern, busy, definition } = p;
  const anmeldung = anmeldungVon(v);
  const offen = definition !== null;
  const filternd = filtert(p.filter);
  const indizes = useMemo(() => gezeigt(v, p.filter), [v, p.filter]);
  const sammel = sammelzustand(v, indizes);
  const menge = mengenwort(indizes.length, filternd);
  const sammelFeld = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (sammelFeld.current) sammelFeld.current.indeterminate = sammel === 'teils';
  }, [sammel]);
  const sammelnMit = (a: Parameters<typeof sammeln>[2]) => {
    const r = sammeln(v, indizes, a);
    aendern(() => r.verbindung);
    p.setHinweis(r.meldung);
  };
  const ergaenzen = () => {
    const index = v.werkzeuge.length;
    const w = neuesWerkzeug();
    aendern((x) => ({ ...x, werkzeuge: [...x.werkzeuge, w] }));
    p.setDefinition({ index, text: JSON.stringify(w, null, 2) });
  };
  return (
    <div className="an-bearbeiten">
      <details open={p.neu || undefined}>
        <summary>Zugang und Verbindung bearbeiten</summary>
        <fieldset className="es-raster" disabled={busy}>
          <label>
            Name
            <input value={v.name} maxLength={120} onChange={(e) => aendern((x) => ({ ...x, name: e.target.value }))} />
          </label>
          <label>
            Kennung
            <input value={v.kennung} maxLength={64} placeholder="z. B. firmenwissen" disabled={!p.neu}
              onChange={(e) => aendern((x) => ({ ...x, kennung: e.target.value }))} />
          </label>
          <label>
            Aufgabe
            <select aria-label="Aufgabe" value={v.art} onChange={(e) => aendern((x) => ({ ...x, art: e.target.value as Art }))}>
              {ARTEN.map(([a, t]) => <option key={a} value={a}>{t}</option>)}
            </select>
          </label>
          <label>
            Verbindung
            <select aria-label="Verbindung" value={v.protokoll} disabled={offen} onChange={(e) => aendern((x) => protokollWechseln(x, e.target.value as Verbindung['protokoll']))}>
              <option value="rest">JSON-API über HTTP(S)</option>
              <option value="mcp">MCP über Streamable HTTP</option>
            </select>
          </label>
          <label>
            {v.protokoll === 'mcp' ? 'MCP-Adresse' : 'Basisadresse der API'}
            <input value={v.basisUrl} placeholder="Kann bis zur Installation leer bleiben" onChange={(e) => aendern((x) => ({ ...x, basisUrl: e.target.value }))} />
          </label>
          <label>
            <input type="checkbox" checked={v.httpErlaubt} onChange={(e) => aendern((x) => ({ ...x, httpErlaubt: e.target.checked }))} />
            {' Unverschlüsseltes HTTP für dieses System im eigenen Netz erlauben'}
          </label>
          <label>
            Anmeldung
            <select aria-label="Anmeldung" value={anmeldung} onChange={(e) => aendern((x) => anmeldungSetzen(x, e.target.value as Anmeldung))}>
              <option value="keine">Keine</option>
              <option value="bearer">Bearer-Token</option>
              <option value="header">API-Schlüssel im Header</option>
            </select>
          </label>
          {anmeldung === 'header' && (
            <label>
              Name des Schlüsselheaders
              <input value={v.schluesselHeader} onChange={(e) => aendern((x) => ({ ...x, schluesselHeader: e.target.value }))} />
            </label>
          )}
          {anmeldung !== 'keine' && (
            <>
              <label>
                Zugangsschlüssel
                <input type="password" autoComplete="off" value={p.schluessel}
                  placeholder={p.hatSchluessel ? 'Hinterlegt · leer lassen, um ihn zu behalten' : 'Später ergänzen'}
                  onChange={(e) => p.setSchluessel(e.target.value)} />
              </label>
              <p className="klein farbe-quiet">Wird im geschützten Anmeldespeicher hinterlegt und weder der KI noch in Konfigurationsdateien angezeigt.</p>
              {p.hatSchluessel && (
                <label>
                  <input type="checkbox" checked={p.schluesselLoeschen} onChange={(e) => p.setSchluesselLoeschen(e.target.checked)} />
                  {' Hinterlegten Schlüssel entfernen'}
                </label>
              )}
            </>
          )}
        </fieldset>
      </details>

      <section className="an-werkzeuge" aria-label="Werkzeuge und Datenrechte">
        <h3>Werkzeuge und Datenrechte</h3>
        {v.protokoll === 'mcp' ? (
          <button type="button" className="knopf" disabled={busy || p.neu || p.aenderungen} onClick={p.entdecken}>Werkzeuge laden</button>
        ) : (
          <button type="button" className="knopf" disabled={busy || offen} onClick={ergaenzen}>Werkzeug ergänzen</button>
        )}
        {v.aktiv && !v.werkzeuge.some((w) => w.aktiv) && (
          <p className="klein">Die Verbindung ist eingeschaltet, aber kein Werkzeug ist aktiv. Wähle die gewünschten Werkzeuge aus und speichere die Verbindung, damit Kel sie nutzen kann.</p>
        )}
        <p className="klein farbe-quiet">
          {v.art === 'internet'
            ? 'Kel sucht zuerst intern und fragt bei fehlenden Belegen im Gespräch nach. Erst nach deinem Ja beginnt diese Internetsuche. Die Vorlage passt zu SearXNG mit eingeschalteter JSON-Ausgabe; andere Suchdienste lassen sich über die Werkzeugdefinition oder MCP anbinden. Für die bestehende LiteLLM-Websuche ist keine zusätzliche Verbindung nötig.'
            : 'Lesende Werkzeuge laufen ohne Rückfrage. Schreibende Werkzeuge brauchen eine Freigabe im Chat. Stelle nur Werkzeuge als lesend ein, die tatsächlich keine Daten ändern.'}
        </p>
        {v.werkzeuge.length > 0 && (
          <fieldset className="an-filter" disabled={busy || offen}>
            <label>
              Werkzeuge suchen
              <input type="search" placeholder="Name oder Beschreibung" value={p.filter.suche} onChange={(e) => p.setFilter({ ...p.filter, suche: e.target.value })} />
            </label>
            <label>
              Zugriff filtern
              <select aria-label="Zugriff filtern" value={p.filter.zugriff} onChange={(e) => p.setFilter({ ...p.filter, zugriff: e.target.value as Zugriff })}>
                {zugriffsoptionen(v.werkzeuge).map(([z, t]) => <option key={z} value={z}>{t}</option>)}
              </select>
            </label>
            <label>
              <input ref={sammelFeld} type="checkbox" checked={sammel === 'an'} disabled={indizes.length === 0}
                onChange={(e) => sammelnMit({ aktiv: e.target.checked })} />
              {` Alle ${menge} aktivieren`}
            </label>
            <label>
              {`Zugriff für ${menge} ändern`}
              <select aria-label={`Zugriff für ${menge} ändern`} value="" disabled={indizes.length === 0} onChange={(e) => e.target.value && sammelnMit({ wirkung: e.target.value as Werkzeug['wirkung'] })}>
                <option value="">Zugriff für alle ändern …</option>
                <option value="lesen">Alle als lesend einstellen</option>
                <option value="schreiben">Alle als schreibend einstellen</option>
              </select>
            </label>
            <p className="klein" aria-label="Werkzeugübersicht">
              {zusammenfassung(v, indizes, filternd)}{' '}
              {filternd && <button type="button" className="knopf" onClick={() => p.setFilter(OHNE_FILTER)}>Filter zurücksetzen</button>}
            </p>
          </fieldset>
        )}
        {offen && <p className="klein">Übernimm oder schließe die Definition, um die Werkzeugauswahl weiter zu bearbeiten.</p>}
        <div role="region" aria-label="Werkzeugliste">
          {v.werkzeuge.length === 0 ? (
            <p className="klein"><b>Noch keine Werkzeuge</b>{' '}
              {v.protokoll === 'mcp' ? 'Speichere den Zugang und lade anschließend die Werkzeugliste vom MCP-Server.' : 'Ergänze ein Werkzeug, um Abfragen oder Aktionen einzurichten.'}
            </p>
          ) : indizes.length === 0 ? (
            <p className="klein"><b>Keine passenden Werkzeuge</b> Ändere den Suchbegriff oder setze die Filter zurück.</p>
          ) : (
            indizes.map((i) => (
              <Werkzeugzeile key={i} index={i} werkzeug={v.werkzeuge[i]} name={werkzeugname(v, v.werkzeuge[i])} gesperrt={busy || offen}
                aendern={aendern} setDefinition={p.setDefinition} knoepfe={p.definitionsknoepfe}
                definition={definition?.index === i ? definition.text : null}
                uebernehmen={definition?.index === i ? p.definitionUebernehmen : undefined} schliessen={p.definitionSchliessen} />
            ))
          )}
        </div>
      </section>

      <label>
        <input type="checkbox" checked={v.aktiv} disabled={busy} onChange={(e) => aendern((x) => ({ ...x, aktiv: e.target.checked }))} />
        {' Verbindung und ausgewählte Werkzeuge für Kel aktivieren'}
      </label>
      <div className="an-speicherleiste">
        <span className="klein">{busy ? 'Wird verarbeitet …' : p.aenderungen ? 'Ungespeicherte Änderungen' : 'Änderungen werden erst beim Speichern wirksam.'}</span>
        <button type="button" className="knopf" disabled={busy || !p.aenderungen} onClick={p.verwerfen}>Änderungen verwerfen</button>
        <button type="button" className="knopf primaer" disabled={busy} aria-disabled={offen} onClick={p.speichern}>{busy ? 'Bitte warten …' : 'Verbindung speichern'}</button>
        {p.aenderungen && <p className="klein farbe-quiet">Speichere oder verwirf deine Änderungen, bevor du die Verbindung wechselst oder die Werkzeugliste neu lädst.</p>}
      </div>
    </div>
  );
}

interface ZeilenProps {
  index: number;
  werkzeug: Werkzeug;
  name: string;
  gesperrt: boolean;
  aendern: (f: (v: Verbindung) => Verbindung) => void;
  setDefinition: (d: { index: number; text: string } | null) => void;
  knoepfe: Map<number, HTMLButtonElement>;
  /** The open definition's text, for this row only. */
  definition: string | null;
  uebernehmen?: () => void;
  schliessen: (index: number) => void;
}

// A row renders again only when its own tool or state changes: a keystroke
// in the filter leaves the rows that stay shown alone.
const Werkzeugzeile = memo(function Werkzeugzeile({ index: i, werkzeug: w, name, gesperrt, aendern, setDefinition, knoepfe, definition, uebernehmen, schliessen }: ZeilenProps) {
  const setze = (neu: Partial<Werkzeug>) => aendern((x) => ({ ...x, werkzeuge: x.werkzeuge.map((y, j) => (j === i ? { ...y, ...neu } : y)) }));
  const knopf = useCallback((b: HTMLButtonElement | null) => {
    if (b) knoepfe.set(i, b);
    else knoepfe.delete(i);
  }, [knoepfe, i]);
  return (
    <div className="an-zeile" data-werkzeug={name}>
      <label>
        <input type="checkbox" checked={w.aktiv} disabled={gesperrt} onChange={(e) => setze({ aktiv: e.target.checked })} />
        {` ${name}`}
      </label>
      <span className="klein farbe-quiet">
        {w.beschreibung || 'Keine Beschreibung vom Anbieter hinterlegt.'}
        {parameterbeschreibungen(w.schema).map(([p, d]) => <span key={p} className="an-parameter">{` Parameter „${p}“: ${d}`}</span>)}
      </span>
      <select aria-label={`Wirkung von ${name}`} value={w.wirkung} disabled={gesperrt} onChange={(e) => setze({ wirkung: e.target.value as Werkzeug['wirkung'] })}>
        <option value="lesen">Lesend</option>
        <option value="schreiben">Schreibend</option>
      </select>
      <button type="button" className="knopf" disabled={gesperrt} ref={knopf}
        onClick={() => setDefinition({ index: i, text: JSON.stringify(w, null, 2) })}>Definition</button>
      <button type="button" className="knopf" title="Werkzeug entfernen" aria-label="Werkzeug entfernen" disabled={gesperrt}
        onClick={() => aendern((x) => ({ ...x, werkzeuge: x.werkzeuge.filter((_, j) => j !== i) }))}>×</button>
      {definition !== null && (
        <div className="an-definition">
          <b>{name}</b>
          <label>
            Werkzeugdefinition
            <textarea className="mono" rows={14} aria-label="Werkzeugdefinition" value={definition} onChange={(e) => setDefinition({ index: i, text: e.target.value })} />
          </label>
          <p className="klein farbe-quiet">{HILFE_DEFINITION}</p>
          <button type="button" className="knopf primaer" onClick={uebernehmen}>Definition übernehmen</button>
          <button type="button" className="knopf" onClick={() => schliessen(i)}>Schließen</button>
        </div>
      )}
    </div>
  );
});
