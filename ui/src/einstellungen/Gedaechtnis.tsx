// The block "Kontext und Gedächtnis" of "Assistent": the context budget, and
// for a chosen conversation its topic file, topic link, archive search,
// original sources, memories and stored condensations.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Stapelliste } from './Stapelliste';
import { api, fehlerText, isLive } from '../api/client';
import type { Gespraech } from '../mitarbeiter/stand';
import { Aufbewahrungsblock } from './Aufbewahrung';
import { Block, LangeAuswahl } from './bausteine';
import { chatOeffnen, Meldung, useSchritt } from './Meldung';
import { Erinnerungskarte, erinnerungskartenText, Fadenkorrektur, Zugriffskreis } from './Erinnerungspflege';
import { gespraechsstand } from './Gespraeche';
import {
  mindestfensterSatz, nachArt, profilAnwenden, profilErkennen, PROFILNAMEN, pflegezustand, suchbar, zahl, ZAHLENFELDER, zeitpunkt,
  type KontextEinstellungen, type Profil,
} from './gedaechtnis';
import type { Akte, Gedaechtnisstand, Gedaechtniszugang } from './gedaechtnisstand';


interface Beleg {
  nachricht: number;
  start: number;
  text: string;
  weiterAb?: number | null;
}

interface Suchergebnis {
  suchHinweis?: string | null;
  erinnerungen?: { thema: string; nummer: number; version: number; widerspruch?: boolean; text: string; pflege?: { zustand?: string | null } | null; beleg?: number | null }[];
  originale?: { nachricht: number; gespraech: number; rolle: string; auszug: string }[];
}

export function Gedaechtnisblock() {
  const [gespraech, setGespraech] = useState(1);
  const [gespraeche, setGespraeche] = useState<Gespraech[]>([]);
  const [stand, setStand] = useState<Gedaechtnisstand | null>(null);
  const [fehler, setFehler] = useState('');
  const [suche, setSuche] = useState<Suchergebnis | null>(null);
  const [beleg, setBeleg] = useState<Beleg | null>(null);
  // The conversation an answer belongs to must still be the chosen one.
  const aktuell = useRef(gespraech);
  aktuell.current = gespraech;

  const laden = useCallback(async (g: number) => {
    if (!isLive) return;
    try {
      const [s, a] = await Promise.all([api.agentGedaechtnisStand(g), gespraechsstand()]);
      if (aktuell.current !== g) return;
      setStand(s as Gedaechtnisstand);
      setGespraeche((a?.gespraeche ?? []) as Gespraech[]);
      setFehler('');
    } catch (e) {
      if (aktuell.current === g) setFehler(fehlerText(e));
    }
  }, []);
  // Asked in the layout effect, before the other blocks' requests take the connections: the
  // memory state is the page's largest answer.
  useLayoutEffect(() => {
    void laden(gespraech);
  }, [laden, gespraech]);

  const waehlen = (g: number) => {
    setStand(null);
    setSuche(null);
    setBeleg(null);
    setGespraech(g);
  };

  const belegLesen = useCallback((nachricht: number, start = 0) => {
    const g = aktuell.current;
    api.agentGedaechtnisLesen(g, nachricht, start).then((b) => {
      if (aktuell.current === g) setBeleg(b as Beleg);
    }, (e) => aktuell.current === g && setFehler(fehlerText(e)));
  }, []);

  const geaendert = useCallback(async () => {
    setSuche(null);
    setBeleg(null);
    await laden(aktuell.current);
  }, [laden]);

  // One object per state: the cards and lists below keep their render while other parts change.
  const zugang = useMemo<Gedaechtniszugang | null>(() => (stand ? { gespraech, stand, geaendert, belegLesen } : null), [gespraech, stand, geaendert, belegLesen]);
  const gespraechspunkte = useMemo(() => [
    ...(gespraeche.some((g) => g.id === gespraech) ? [] : [{ wert: gespraech, text: `Gespräch ${gespraech}` }]),
    ...gespraeche.map((g) => ({ wert: g.id, text: `${g.titel}${g.archiviert ? ' (archiviert)' : ''}` })),
  ], [gespraeche, gespraech]);

  return (
    <Block titel="Kontext und Gedächtnis">
      <p className="klein farbe-quiet">
        Kel hält aktuelle Arbeit im Kontext, verdichtet abgeschlossene Runden und findet ältere Belege im lokalen Themenarchiv wieder. Das ursprüngliche Gespräch bleibt erhalten. Eine Verdichtung verwendet deine angebundene KI und verbraucht zusätzliche Token.
      </p>
      {stand && <Kontextformular key={gespraech} gespeichert={stand.einstellungen} fenster={stand.fenster} />}
      <label className="es-formular">Gespräch für das Themenarchiv
        <LangeAuswahl punkte={gespraechspunkte} wert={gespraech} onWahl={waehlen} />
      </label>
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
      {zugang && (
        <>
          {zugang.stand.akte && <Themenakte akte={zugang.stand.akte} zugang={zugang} />}
          <Zugriffskreis zugang={zugang} />
          <Aufbewahrungsblock key={gespraech} zugang={zugang} />
          <div className="es-knoepfe">
            <button type="button" className="knopf" onClick={() => void geaendert()}>Gedächtnis aktualisieren</button>
          </div>
          <Themenbezug zugang={zugang} />
          <Faeden zugang={zugang} />
          <Erinnerungen zugang={zugang} />
          <Archivsuche zugang={zugang} ergebnis={suche} setErgebnis={(g, r) => aktuell.current === g && setSuche(r)} />
          {beleg && (
            <div className="es-info" aria-label="Originalbeleg">
              <p className="klein"><b>{`Originalnachricht ${beleg.nachricht} · ab Zeichen ${beleg.start}`}</b></p>
              <p style={{ whiteSpace: 'pre-wrap' }}>{beleg.text}</p>
              <div className="es-knoepfe">
                {beleg.weiterAb !== null && beleg.weiterAb !== undefined && (
                  <button type="button" className="knopf" onClick={() => belegLesen(beleg.nachricht, beleg.weiterAb ?? 0)}>Weiterlesen</button>
                )}
                <button type="button" className="knopf" onClick={() => setBeleg(null)}>Beleg schließen</button>
              </div>
            </div>
          )}
          <Verdichtungen zugang={zugang} />
        </>
      )}
    </Block>
  );
}

function Kontextformular({ gespeichert, fenster }: { gespeichert: KontextEinstellungen; fenster?: Gedaechtnisstand['fenster'] }) {
  const [e, setE] = useState<KontextEinstellungen>(gespeichert);
  const s = useSchritt();
  const profil = profilErkennen(e);
  const setzen = (teil: Partial<KontextEinstellungen>) => setE((alt) => ({ ...alt, ...teil }));
  const speichern = () => void s.lauf(async () => {
    await api.agentKontextEinstellen({
      ...e, themenAutomatisch: e.themenAutomatisch !== false, semantischeSuche: e.semantischeSuche !== false,
    });
    return 'Kontexteinstellungen gespeichert. Sie gelten ab der nächsten Anfrage.';
  });
  return (
    <fieldset disabled={s.busy} className="es-formular">
      <legend>Für die angebundene KI</legend>
      <label>Kontextprofil
        <select className="feld" value={profil} onChange={(x) => setE((alt) => profilAnwenden(alt, x.target.value as Profil))}>
          {PROFILNAMEN.map(([k, t]) => <option key={k} value={k}>{t}</option>)}
        </select>
      </label>
      <p className="klein farbe-quiet">
        Profile passen Antwortreserve, Erinnerungsbudget und Verdichtung an. Dein Kontextfenster bleibt unverändert; die Vorgabe beträgt 250.000 Token. Alle Werte lassen sich anschließend einzeln einstellen und speichern.
      </p>
      {ZAHLENFELDER.map(([k, label, min, max]) => (
        <label key={k}>{label}
          <input className="feld" type="number" min={k === 'fensterToken' && fenster ? fenster.mindestens : min} max={max}
            value={Number.isFinite(e[k] as number) ? String(e[k]) : ''}
            onChange={(x) => setzen({ [k]: x.target.value === '' ? NaN : Number(x.target.value) })} />
          {k === 'fensterToken' && fenster && <span className="klein farbe-quiet">{mindestfensterSatz(fenster)}</span>}
        </label>
      ))}
      <p className="klein farbe-quiet">
        Das Fenster muss zur tatsächlichen Modellkonfiguration passen. Kel schätzt die Tokenmenge und reserviert zusätzlich 15 % für Abweichungen und das Anfrageformat. Ein Token ist ungefähr ein Wortteil.
      </p>
      <label className="es-pruefzeile"><input type="checkbox" checked={e.automatisch} onChange={(x) => setzen({ automatisch: x.target.checked })} />Abgeschlossene Abschnitte automatisch verdichten</label>
      <label className="es-pruefzeile"><input type="checkbox" checked={e.themenAutomatisch !== false} onChange={(x) => setzen({ themenAutomatisch: x.target.checked })} />Themen und belegte Erinnerungen automatisch erkennen</label>
      <label className="es-pruefzeile"><input type="checkbox" checked={e.semantischeSuche !== false} onChange={(x) => setzen({ semantischeSuche: x.target.checked })} />Erinnerungen nach ihrer Bedeutung durchsuchen</label>
      <p className="klein farbe-quiet">
        Die Themenanalyse nutzt die angebundene KI einmal pro neuer Nachricht. Die Bedeutungssuche nutzt dein Einbettungsmodell aus den KI-Einstellungen. Beide können zusätzliche Token verbrauchen; ohne Einbettungsmodell bleibt die Wortsuche verfügbar.
      </p>
      <div className="es-knoepfe">
        <button type="button" className="knopf primaer" onClick={speichern}>Kontexteinstellungen speichern</button>
      </div>
      <Meldung notiz={s.notiz} />
    </fieldset>
  );
}

function Themenakte({ akte, zugang }: { akte: Akte; zugang: Gedaechtniszugang }) {
  const [faden, setFaden] = useState<number | null>(null);
  const [fehler, setFehler] = useState('');
  const titel = zugang.stand.thema?.titel ?? akte.thema ?? '';
  const neu = async () => {
    setFehler('');
    try {
      const r = await api.agentGespraechNeu(titel, akte.gespraeche[0]?.id ?? null);
      const id = typeof r === 'number' ? r : (r as { id?: number })?.id;
      if (typeof id === 'number') chatOeffnen(id);
    } catch (e) {
      setFehler(fehlerText(e));
    }
  };
  const { belegLesen } = zugang;
  const alle = useMemo(() => nachArt(akte.erinnerungen), [akte.erinnerungen]);
  // Each thread's rows, grouped once: a choice looks its list up.
  const fadenlisten = useMemo(() => {
    const je = new Map<number | null, Aktenerinnerung[]>();
    for (const e of akte.erinnerungen) {
      const k = e.faden ?? null;
      const l = je.get(k);
      if (l) l.push(e);
      else je.set(k, [e]);
    }
    return new Map([...je].map(([k, l]) => [k, nachArt(l)]));
  }, [akte.erinnerungen]);
  const desFadens = faden === null ? null : fadenlisten.get(faden) ?? [];
  const fadenwahl = useMemo(() => akte.faeden.map((f) => <option key={f.id} value={f.id}>{`${f.titel} · ${f.id}`}</option>), [akte.faeden]);
  return (
    <section className="karte" aria-label="Themenakte">
      <h3>{`Themenakte · ${titel}`}</h3>
      {akte.hinweis && <p className="klein farbe-quiet">{akte.hinweis}</p>}
      <div className="es-knoepfe">
        {akte.gespraeche.map((g) => (
          <button key={g.id} type="button" className="knopf" onClick={() => chatOeffnen(g.id)}>{`${g.titel}${g.archiviert ? ' · archiviert' : ''}`}</button>
        ))}
        <button type="button" className="knopf" onClick={() => void neu()}>Neues Gespräch zu diesem Thema</button>
      </div>
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
      <label className="es-formular">Themenfaden
        <select className="feld" value={faden ?? ''} onChange={(e) => setFaden(e.target.value === '' ? null : Number(e.target.value))}>
          <option value="">Alle zusammengehörigen Inhalte</option>
          {fadenwahl}
        </select>
      </label>
      {(desFadens ?? alle).length === 0 && <p className="klein farbe-quiet">Noch keine belegten Erinnerungen in dieser Themenakte.</p>}
      {/* The whole file stays built, laid aside, while a thread shows its own
          short list: choosing a thread changes one element instead of taking
          a thousand down. */}
      <div className={desFadens ? 'es-beiseite' : undefined}>
        <Aktenliste gruppen={alle} belegLesen={belegLesen} />
      </div>
      {desFadens && <Aktenliste gruppen={desFadens} belegLesen={belegLesen} gesehen />}
      {akte.zusagen.length > 0 && (
        <>
          <h4>Zusagen und Wiedervorlagen im gemeinsamen Thema</h4>
          {akte.zusagen.map((z) => (
            <div key={z.id} className="es-liste">
              <span>{[z.titel, z.status === 'erledigt' ? 'erledigt' : 'offen', z.faelligMs ? zeitpunkt(z.faelligMs) : ''].filter(Boolean).join(' · ')}</span>
              {z.pruefbedarf?.noetig && <span className="klein farbe-warn">{`Grundlage erneut prüfen: ${(z.pruefbedarf.gruende ?? []).join(' ')}`}</span>}
              {z.gespraech != null && <button type="button" className="knopf" onClick={() => chatOeffnen(Number(z.gespraech))}>Im zugehörigen Gespräch prüfen</button>}
            </div>
          ))}
        </>
      )}
      {akte.prueffolgen.length > 0 && (
        <>
          <h4>Nach einer Änderung erneut prüfen</h4>
          <p className="klein farbe-quiet">Diese Inhalte haben betroffene Erinnerungen verwendet. Der Bezug zeigt möglichen Prüfbedarf. Termine und Zusagen werden dadurch nicht geändert.</p>
          {akte.prueffolgen.map((f) => (
            <div key={`${f.art}-${f.id}`} className="es-pruefzeile">
              <span>{`${f.art === 'abschnitt' ? 'Verdichtung' : 'Arbeitsauftrag'} ${f.id}: ${(f.pruefbedarf?.gruende ?? []).join(' ')}`}</span>
              {f.gespraech != null && <button type="button" className="knopf" onClick={() => chatOeffnen(Number(f.gespraech))}>Gespräch öffnen</button>}
            </div>
          ))}
        </>
      )}
    </section>
  );
}

type Aktenerinnerung = Akte['erinnerungen'][number];

const Aktenliste = memo(function Aktenliste({ gruppen, belegLesen, gesehen = false }: {
  gruppen: [string, string, Aktenerinnerung[]][]; belegLesen: (nachricht: number) => void; gesehen?: boolean;
}) {
  return gruppen.map(([k, name, zeilen]) => (
    <div key={k}>
      <h4>{name}</h4>
      <Stapelliste texte={zeilen.map(aktenzeileText)} zeilenhoehe={AKTENZEILE_PX} gesehen={gesehen}>
        {zeilen.map((e) => <Aktenzeile key={e.id} erinnerung={e} belegLesen={belegLesen} />)}
      </Stapelliste>
    </div>
  ));
});

// About a row's height with one statement, until rows are measured.
const AKTENZEILE_PX = 64;
const ERINNERUNGSKARTE_PX = 96;

/** The text a row of the topic file shows with its fold-outs closed. */
function aktenzeileText(e: Aktenerinnerung): string {
  return [
    e.zustand === 'erledigt' ? 'Abgeschlossen · historischer Stand' : '',
    e.aussagen.some((a) => a.widerspruch) ? 'Widerspruch offen – Aussagen gemeinsam klären' : '',
    ...e.aussagen.map((a) => `${a.text} ${aufklapperTitel(e, a)}`),
  ].filter(Boolean).join(' ');
}

const aufklapperTitel = (e: Aktenerinnerung, a: Aktenerinnerung['aussagen'][number]) => `Warum weiß Kelvo das? · Erinnerung ${e.id}, Version ${a.nummer}`;

function Aktenzeile({ erinnerung: e, belegLesen }: { erinnerung: Aktenerinnerung; belegLesen: (nachricht: number) => void }) {
  return (
    <div className="es-liste">
      {e.zustand === 'erledigt' && <p className="klein farbe-quiet">Abgeschlossen · historischer Stand</p>}
      {e.aussagen.some((a) => a.widerspruch) && <p className="klein farbe-warn">Widerspruch offen – Aussagen gemeinsam klären</p>}
      {e.aussagen.map((a) => (
        <div key={a.version}>
          <p>{a.text}</p>
          <Aufklapper titel={aufklapperTitel(e, a)}>
            {() => (
              <>
                {a.zitat && <blockquote>{a.zitat}</blockquote>}
                <p className="klein farbe-quiet">{[a.quelle, a.zeit ? zeitpunkt(a.zeit) : ''].filter((x) => x !== '' && x != null).join(' · ')}</p>
                {a.begruendung && <p className="klein">{`Einordnung durch die KI: ${a.begruendung}`}</p>}
                {a.beleg != null && (
                  <button type="button" className="knopf" onClick={() => belegLesen(Number(a.beleg))}>{`Originalnachricht ${a.beleg} lesen`}</button>
                )}
              </>
            )}
          </Aufklapper>
        </div>
      ))}
    </div>
  );
}

// A fold-out whose content is built only while it is open: a topic file has
// one per statement, and most stay closed. A button rather than <details>:
// each of those brings a shadow tree of its own and a listener, a thousand of
// them cost more than the rows they fold.
function Aufklapper({ titel, children }: { titel: string; children: () => ReactNode }) {
  const [offen, setOffen] = useState(false);
  return (
    <>
      <button type="button" className="gs-titel klein" aria-expanded={offen} onClick={() => setOffen(!offen)}>{titel}</button>
      {offen && children()}
    </>
  );
}

function Themenbezug({ zugang }: { zugang: Gedaechtniszugang }) {
  const { stand } = zugang;
  const [thema, setThema] = useState(stand.thema.id);
  const s = useSchritt();
  const themenpunkte = useMemo(() => stand.themen.map((t) => ({ wert: t.id, text: `${t.titel} · ${t.id}` })), [stand.themen]);
  const zuordnen = () => void s.lauf(async () => {
    await api.agentThemaVerbinden(zugang.gespraech, thema);
    await zugang.geaendert();
    return 'Themenbezug gespeichert. Zusammengehörige Gespräche nutzen nun dasselbe Archiv.';
  });
  return (
    <div className="es-formular">
      <p className="klein farbe-quiet">
        Gespräche mit demselben Thema teilen Erinnerungen und Originalbelege. Neue Gespräche erhalten zunächst ein eigenes Thema. Eine Verknüpfung ist möglich, sobald ihre laufenden Aufträge abgeschlossen oder gestoppt sind.
      </p>
      <label>Zugehöriges Thema
        <LangeAuswahl punkte={themenpunkte} wert={thema} disabled={s.busy} onWahl={setThema} />
      </label>
      <div className="es-knoepfe">
        <button type="button" className="knopf" disabled={s.busy || thema === stand.thema.id} onClick={zuordnen}>Thema zuordnen</button>
      </div>
      <Meldung notiz={s.notiz} />
    </div>
  );
}

function Faeden({ zugang }: { zugang: Gedaechtniszugang }) {
  const i = zugang.stand.intelligenz;
  return (
    <section aria-label="Themenfäden">
      <h3>Automatisch erkannte Themenfäden</h3>
      <p className="klein farbe-quiet">
        Eine Nachricht kann zu mehreren Themen gehören. Zusammenhängende Inhalte bleiben über Themenwechsel und Verdichtungen hinweg zugeordnet. Andere Gesprächsarchive werden erst durch deine Themenverknüpfung einbezogen.
      </p>
      {i.hinweis && <p className="klein farbe-quiet">{i.hinweis}</p>}
      <div className="es-knoepfe">
        {i.faeden.map((f) => <span key={f.id} className="es-marke klein">{`${f.titel} · ${f.nachrichten} Nachrichten`}</span>)}
      </div>
      <Fadenkorrektur zugang={zugang} />
    </section>
  );
}

type Gemerktes = NonNullable<Gedaechtnisstand['gemerkt']>[number];

/** One rule or memory the user gave: its text, changed in place or forgotten. */
function GemerkterEintrag({ eintrag, zugang }: { eintrag: Gemerktes; zugang: Gedaechtniszugang }) {
  const [text, setText] = useState<string | null>(null);
  const s = useSchritt();
  const name = eintrag.art === 'regel' ? 'Regel' : 'Erinnerung';
  const fertig = async (meldung: string) => {
    setText(null);
    await zugang.geaendert();
    return meldung;
  };
  return (
    <div className="es-liste" aria-label={`${name} ${eintrag.id}`}>
      <span className="klein"><b>{`${name} ${eintrag.id}`}</b>{` · ${eintrag.herkunft ?? eintrag.quelle} · ${zeitpunkt(eintrag.zeit)}`}</span>
      {text === null ? <span>{eintrag.text}</span> : (
        <textarea className="feld" aria-label={`Text von ${name} ${eintrag.id}`} value={text} onChange={(x) => setText(x.target.value)} />
      )}
      <div className="es-knoepfe">
        {text === null ? (
          <button type="button" className="knopf" disabled={s.busy} onClick={() => setText(eintrag.text)}>Ändern</button>
        ) : (
          <>
            <button type="button" className="knopf primaer" disabled={s.busy}
              onClick={() => void s.lauf(async () => { await api.agentWissenAendern(eintrag.id, text); return fertig('Geändert.'); })}>Speichern</button>
            <button type="button" className="knopf" disabled={s.busy} onClick={() => setText(null)}>Abbrechen</button>
          </>
        )}
        <button type="button" className="knopf" disabled={s.busy}
          onClick={() => void s.lauf(async () => { await api.agentVergessen(eintrag.id); return fertig('Vergessen.'); })}>Vergessen</button>
      </div>
      <Meldung notiz={s.notiz} />
    </div>
  );
}

const Erinnerungen = memo(function Erinnerungen({ zugang }: { zugang: Gedaechtniszugang }) {
  const { intelligenz: i, kontext, gemerkt = [] } = zugang.stand;
  const texte = useMemo(() => i.erinnerungen.map(erinnerungskartenText), [i.erinnerungen]);
  return (
    <section aria-label="Erinnerungen und Versionen">
      <h3>Erinnerungen und Versionen</h3>
      {gemerkt.length > 0 && (
        <section aria-label="Von dir gemerkt">
          <h4>Von dir gemerkt</h4>
          <p className="klein farbe-quiet">Regeln und Erinnerungen, die Kel auf dein Wort hin behält.</p>
          {gemerkt.map((e) => <GemerkterEintrag key={e.id} eintrag={e} zugang={zugang} />)}
        </section>
      )}
      {i.manuell.length > 0 && (
        <details>
          <summary>Verlauf ausdrücklich gespeicherter Routinen und Erinnerungen</summary>
          <p className="klein farbe-quiet">Die letzten 200 Änderungen. Entfernte Einträge verschwinden auch aus diesem Verlauf.</p>
          {i.manuell.map((m) => (
            <div key={`${m.id}-${m.version}`} className="es-liste">
              <span className="klein"><b>{`${m.art === 'regel' ? 'Regel' : 'Erinnerung'} ${m.id} · ${m.vorgang}`}</b></span>
              <span>{m.text}</span>
              <span className="klein farbe-quiet">{`${m.quelle} · ${zeitpunkt(m.zeit)}`}</span>
            </div>
          ))}
        </details>
      )}
      {i.erinnerungen.length > 0 ? (
        <Stapelliste texte={texte} zeilenhoehe={ERINNERUNGSKARTE_PX}>
          {i.erinnerungen.map((e) => <Erinnerungskarte key={e.id} erinnerung={e} zugang={zugang} />)}
        </Stapelliste>
      ) : (
        <p className="klein farbe-quiet">Neue belegte Aussagen erscheinen hier nach der nächsten Chatnachricht. Frühere Verdichtungen bleiben darunter verfügbar.</p>
      )}
      {kontext && (
        <p className="klein farbe-quiet">
          {`Letzte Anfrage: etwa ${zahl(kontext.genutzt)} von ${zahl(kontext.grenze)} Token für die Eingabe. Antwort und Sicherheitsreserve kommen hinzu.`}
        </p>
      )}
      {kontext?.geladeneErinnerungen && kontext.geladeneErinnerungen.length > 0 && (
        <>
          <h4>Für die letzte Antwort geladene Erinnerungen</h4>
          {kontext.geladeneErinnerungen.map((g) => (
            <p key={g.id} className="klein">
              {`${g.thema} · Erinnerung ${g.id} · ${g.grund}`}
              {g.versionen && g.versionen.length > 0 ? ` · Versionskennungen ${g.versionen.join(', ')}` : ''}
              {g.belege && g.belege.length > 0 ? ` · Originalnachrichten ${g.belege.join(', ')}` : ''}
            </p>
          ))}
        </>
      )}
    </section>
  );
});

function Archivsuche({ zugang, ergebnis, setErgebnis }: { zugang: Gedaechtniszugang; ergebnis: Suchergebnis | null; setErgebnis: (gespraech: number, e: Suchergebnis) => void }) {
  const [frage, setFrage] = useState('');
  const s = useSchritt();
  const suchen = () => void s.lauf(async () => {
    const g = zugang.gespraech;
    setErgebnis(g, (await api.agentGedaechtnisSuchen(g, frage)) as Suchergebnis);
  });
  return (
    <section aria-label="Archivsuche">
      <div className="es-knoepfe">
        <input className="feld" aria-label="Frühere Entscheidung oder Begriff" placeholder="Frühere Entscheidung oder Begriff" value={frage}
          onChange={(e) => setFrage(e.target.value)} />
        <button type="button" className="knopf" disabled={s.busy || !suchbar(frage)} onClick={suchen}>Archiv durchsuchen</button>
      </div>
      <Meldung notiz={s.notiz} />
      {ergebnis && (
        <div className="es-info" aria-label="Suchergebnis">
          {ergebnis.suchHinweis && <p className="klein farbe-quiet">{ergebnis.suchHinweis}</p>}
          {(ergebnis.erinnerungen ?? []).map((t) => (
            <div key={`${t.version}`} className="es-liste">
              <span className="klein"><b>{`${t.thema} · Version ${t.nummer}${t.widerspruch ? ' · Widerspruch ungeklärt' : ''}`}</b></span>
              <span>{t.text}</span>
              {pflegezustand(t.pflege?.zustand) && <span className="klein farbe-quiet">{pflegezustand(t.pflege?.zustand)}</span>}
              {t.beleg != null && <button type="button" className="knopf" onClick={() => zugang.belegLesen(Number(t.beleg))}>{`Originalnachricht ${t.beleg} lesen`}</button>}
            </div>
          ))}
          {(ergebnis.originale ?? []).length === 0 ? (
            <p className="klein farbe-quiet">Keine passenden Originalbelege im zugeordneten Thema.</p>
          ) : (ergebnis.originale ?? []).map((o) => (
            <div key={o.nachricht} className="es-liste">
              <span className="klein"><b>{`Nachricht ${o.nachricht} · Gespräch ${o.gespraech} · ${o.rolle === 'user' || o.rolle === 'nutzer' ? 'Nutzer' : 'Kel'}`}</b></span>
              <span>{o.auszug}</span>
              <div className="es-knoepfe">
                <button type="button" className="knopf" onClick={() => chatOeffnen(o.gespraech)}>Gespräch öffnen</button>
                <button type="button" className="knopf" onClick={() => zugang.belegLesen(o.nachricht)}>Originalbeleg lesen</button>
              </div>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

function Verdichtungen({ zugang }: { zugang: Gedaechtniszugang }) {
  const s = useSchritt();
  const sperren = (id: number, gesperrt: boolean) => void s.lauf(async () => {
    await api.agentAbschnittSperren(id, gesperrt);
    await zugang.geaendert();
  });
  const liste = zugang.stand.abschnitte;
  return (
    <section aria-label="Gespeicherte Verdichtungen">
      <h3>Gespeicherte Verdichtungen</h3>
      {liste.length === 0 && (
        <p className="klein farbe-quiet">
          Noch keine Verdichtung nötig. Kel beginnt, sobald genügend abgeschlossene Runden vorliegen und die eingestellte Schwelle erreicht ist. Im Chat kannst du ihn auch ausdrücklich darum bitten.
        </p>
      )}
      {liste.map((a) => (
        <div key={a.id} className="karte">
          <p className="klein"><b>{`Gespräch ${a.gespraech}, Nachrichten ${a.von}–${a.bis}${a.gesperrt ? ' · ausgeschlossen' : ''}`}</b></p>
          {a.inhalt?.zusammenfassung && <p>{a.inhalt.zusammenfassung}</p>}
          {(a.inhalt?.notizen ?? []).map((n, i) => (
            <p key={i} className="klein">
              {`${n.art}: ${n.text}`}
              {n.belege && n.belege.length > 0 && ' · Belege '}
              {(n.belege ?? []).map((b) => (
                <button key={b} type="button" className="knopf" disabled={a.gesperrt} onClick={() => zugang.belegLesen(b)}>{b}</button>
              ))}
            </p>
          ))}
          <p className="klein farbe-quiet">
            Von der KI abgeleitet; bei wichtigen Details Originalbelege prüfen. Ausschließen entfernt diesen Abschnitt aus der Erinnerungssuche. Der ursprüngliche Chat bleibt erhalten.
          </p>
          <button type="button" className="knopf" disabled={s.busy} onClick={() => sperren(a.id, !a.gesperrt)}>
            {a.gesperrt ? 'Wieder im Gedächtnis verwenden' : 'Aus dem Gedächtnis ausschließen'}
          </button>
        </div>
      ))}
      <Meldung notiz={s.notiz} />
    </section>
  );
}
