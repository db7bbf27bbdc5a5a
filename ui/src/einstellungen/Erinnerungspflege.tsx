// Memory care inside "Kontext und Gedächtnis": the archive's access circle,
// one memory with its versions, classification, validity, source and
// thread, and the thread corrections. Every change carries the state's
// revision, so one made against an older state is refused by the core.
import { memo, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { listeLesen, type Gelistet } from './anbindungen';
import {
  alsDatumfeld, artName, ARTEN, gueltigBisLesen, jsonLesen, neueReferenz, offeneKonflikte, pflegezustand, quellePruefbar,
  uebernehmbar, zeitpunkt, zielFaeden, type Erinnerung, type Fachreferenz, type Verlauf,
} from './gedaechtnis';
import type { Gedaechtniszugang } from './gedaechtnisstand';
import { Meldung, useSchritt } from './Meldung';

const pflegen = (z: Gedaechtniszugang, befehl: Record<string, unknown>) =>
  api.agentGedaechtnisPflegen(z.gespraech, z.stand.intelligenz.revision, befehl);

export function Zugriffskreis({ zugang }: { zugang: Gedaechtniszugang }) {
  const zugriff = zugang.stand.zugriff;
  const [kreis, setKreis] = useState<number | null>(zugriff?.kreis ?? null);
  const [neu, setNeu] = useState('');
  const s = useSchritt();
  if (!zugriff) return null;
  const titel = zugriff.kreise.find((k) => k.id === zugriff.kreis)?.titel ?? 'Unbekannt';
  const senden = (befehl: Record<string, unknown>) => void s.lauf(async () => {
    await pflegen(zugang, { art: 'zugriffskreis', ...befehl });
    setNeu('');
    await zugang.geaendert();
    return null;
  });
  return (
    <section className="karte" aria-label="Zugriffskreis">
      <h3>{`Zugriffskreis: ${titel}`}</h3>
      <p className="klein farbe-quiet">
        Dieses gesamte Themenarchiv mit seinen verknüpften Gesprächen gehört zum gewählten Kreis. Erinnerungen, Originalbelege und Routinen werden beim KI-Abruf getrennt gehalten. Eigentümer ist dein lokales Profil. Dies vergibt keine Zugriffsrechte an andere Personen und ersetzt keine Anmeldung oder Unternehmensrechte.
      </p>
      <fieldset disabled={s.busy} className="es-formular">
        <label>Vorhandener Zugriffskreis
          <select className="feld" value={kreis ?? ''} onChange={(e) => setKreis(e.target.value === '' ? null : Number(e.target.value))}>
            {zugriff.kreise.map((k) => <option key={k.id} value={k.id}>{k.titel}</option>)}
          </select>
        </label>
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={kreis === null || kreis === zugriff.kreis}
            onClick={() => senden({ kreis, titel: null })}>Gesamtes Themenarchiv verschieben</button>
        </div>
        <label>Neuer Zugriffskreis
          <input className="feld" maxLength={80} placeholder="Zum Beispiel Kunde Nord oder Personal" value={neu} onChange={(e) => setNeu(e.target.value)} />
        </label>
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={neu.trim() === ''}
            onClick={() => senden({ kreis: null, titel: neu.trim() })}>Kreis anlegen und Themenarchiv zuordnen</button>
        </div>
      </fieldset>
      <Meldung notiz={s.notiz} />
    </section>
  );
}

/** A memory card's lines while it is closed: head, classification, care. */
function kartenzeilen(e: Erinnerung): [string, string, string] {
  return [
    `${e.thema} · ${e.schluessel}${e.gesperrt ? ' · ausgeschlossen' : ''}${e.offeneKonflikte > 0 ? ` · ${e.offeneKonflikte} ungeklärte Abweichung(en)` : ''} — Versionen ansehen`,
    `${artName(e.einordnung?.art ?? 'fakt')} · ${e.einordnung?.zustand === 'erledigt' ? 'Abgeschlossen / historisch' : 'Aktuell'}`,
    `${e.pflege?.wichtig ? 'Angeheftet · ' : ''}${pflegezustand(e.pflege?.zustand)}`,
  ];
}

/** The text a closed memory card shows. */
export function erinnerungskartenText(e: Erinnerung): string {
  const [kopf, einordnung, pflege] = kartenzeilen(e);
  return [kopf, einordnung, e.einordnung?.hinweis ?? '', pflege].filter(Boolean).join(' ');
}

// A card renders again only when its memory or the state it belongs to changes.
export const Erinnerungskarte = memo(function Erinnerungskarte({ erinnerung: e, zugang }: { erinnerung: Erinnerung; zugang: Gedaechtniszugang }) {
  const [offen, setOffen] = useState(false);
  const [verlauf, setVerlauf] = useState<Verlauf | null>(null);
  const [ladefehler, setLadefehler] = useState('');
  const [pflegeOffen, setPflegeOffen] = useState(false);
  const revision = zugang.stand.intelligenz.revision;
  const s = useSchritt();

  useEffect(() => {
    if (!offen) return;
    let weg = false;
    api.agentErinnerungVerlauf(zugang.gespraech, e.id).then(
      (v) => !weg && (setVerlauf(v as Verlauf), setLadefehler('')),
      (f) => !weg && setLadefehler(fehlerText(f)),
    );
    return () => {
      weg = true;
    };
  }, [offen, revision, zugang.gespraech, e.id]);

  const konflikte = offeneKonflikte(verlauf);
  const zahlOffen = Math.max(konflikte.length, e.offeneKonflikte);
  const entscheiden = (version: number, sperren: boolean) => void s.lauf(async () => {
    await api.agentErinnerungEntscheiden(zugang.gespraech, e.id, e.aktuell, revision, version, sperren);
    await zugang.geaendert();
    return null;
  });
  const [kopf, einordnung, pflege] = kartenzeilen(e);

  return (
    <div className="karte" aria-label={`Erinnerung ${e.id}`}>
      <button type="button" className="gs-titel" aria-expanded={offen} onClick={() => setOffen(!offen)}>{kopf}</button>
      <p className="klein">
        {einordnung}
        {e.einordnung?.hinweis && <><br />{e.einordnung.hinweis}</>}
      </p>
      <p className="klein farbe-quiet">{pflege}</p>
      {offen && (
        <div className="es-liste">
          {ladefehler && <p role="alert" className="farbe-bad">{ladefehler}</p>}
          <Einordnung erinnerung={e} zugang={zugang} />
          {verlauf && verlauf.einordnungen.length > 0 && (
            <>
              <h4>Verlauf der Einordnung</h4>
              {verlauf.einordnungen.map((x, i) => (
                <p key={i} className="klein">{[artName(x.art), x.zustand === 'erledigt' ? 'Abgeschlossen' : 'Aktuell', x.quelle ?? '', x.zeit ? zeitpunkt(x.zeit) : ''].filter(Boolean).join(' · ')}</p>
              ))}
            </>
          )}
          {konflikte.length > 0 && (
            <p className="farbe-warn">
              {`Ungeklärter Widerspruch: ${konflikte.map((k) => k.grund).join(' ')}`}
              <br />Wähle die belegte Aussage aus. Die Auswahl erzeugt eine neue Version und klärt die angezeigten Widersprüche.
            </p>
          )}
          {(verlauf?.versionen ?? []).map((v) => (
            <div key={v.version} className="es-info">
              <p className="klein">
                <b>{`Version ${v.nummer}`}</b>
                {v.version === e.aktuell ? (zahlOffen > 0 ? ' · bisheriger Stand, ungeklärt' : ' · aktueller Stand') : ''}
              </p>
              <p>{v.text}</p>
              <p className="klein farbe-quiet">{[v.quelle ?? '', v.zeit ? zeitpunkt(v.zeit) : ''].filter((x) => x !== '').join(' · ')}</p>
              {v.zitat && <blockquote>{v.zitat}</blockquote>}
              <div className="es-knoepfe">
                {v.beleg != null && (
                  <button type="button" className="knopf" onClick={() => zugang.belegLesen(Number(v.beleg))}>{`Originalnachricht ${v.beleg} lesen`}</button>
                )}
                {uebernehmbar(e, zahlOffen, v) && (
                  <button type="button" className="knopf" disabled={s.busy} onClick={() => entscheiden(v.version, false)}>{`Version ${v.nummer} als gültig übernehmen`}</button>
                )}
              </div>
            </div>
          ))}
          {!e.gesperrt && (
            <div className="es-knoepfe">
              <button type="button" className="knopf" disabled={s.busy} onClick={() => entscheiden(e.aktuell, true)}>Erinnerung ausschließen</button>
            </div>
          )}
          <p className="klein farbe-quiet">Frühere Versionen bleiben zur Prüfung erhalten. Ausgeschlossene Erinnerungen werden weder in den KI-Kontext noch in die Suche übernommen.</p>
          <Meldung notiz={s.notiz} />
          <button type="button" className="knopf" aria-expanded={pflegeOffen} onClick={() => setPflegeOffen(!pflegeOffen)}>Gültigkeit, Fachquelle und Zuordnung</button>
          {pflegeOffen && <Gueltigkeit erinnerung={e} zugang={zugang} />}
        </div>
      )}
    </div>
  );
});

function Einordnung({ erinnerung: e, zugang }: { erinnerung: Erinnerung; zugang: Gedaechtniszugang }) {
  const [art, setArt] = useState(e.einordnung?.art ?? 'fakt');
  const [zustand, setZustand] = useState(e.einordnung?.zustand === 'erledigt' ? 'erledigt' : 'aktiv');
  const s = useSchritt();
  return (
    <details>
      <summary>Erinnerungsart und Status ändern</summary>
      <fieldset disabled={s.busy} className="es-formular">
        <label>Erinnerungsart
          <select className="feld" value={art} onChange={(x) => setArt(x.target.value)}>
            {ARTEN.map(([k, t]) => <option key={k} value={k}>{t}</option>)}
          </select>
        </label>
        <label>Im laufenden Gedächtnis
          <select className="feld" value={zustand} onChange={(x) => setZustand(x.target.value)}>
            <option value="aktiv">Aktuell berücksichtigen</option>
            <option value="erledigt">Abgeschlossen / nur noch historisch</option>
          </select>
        </label>
        <p className="klein farbe-quiet">
          Fragen sind keine Tatsachen. Erwähnte Aufgaben führen keine Arbeit aus. Abgeschlossene Einträge bleiben suchbar; ungeklärte Widersprüche werden weiterhin berücksichtigt. Die Änderung wird protokolliert.
        </p>
        <div className="es-knoepfe">
          <button type="button" className="knopf" onClick={() => void s.lauf(async () => {
            await pflegen(zugang, { art: 'einordnen', id: e.id, kategorie: art, zustand });
            await zugang.geaendert();
            return null;
          })}>Einordnung speichern</button>
        </div>
      </fieldset>
      <Meldung notiz={s.notiz} />
    </details>
  );
}

const REFERENZFELDER: [keyof Fachreferenz, string][] = [
  ['objekttyp', 'Objektart, z. B. Kunde oder Ticket'],
  ['kennung', 'Objektkennung'],
  ['mandant', 'Mandant (falls vorhanden)'],
  ['konto', 'Konto (falls vorhanden)'],
];

const PFADFELDER: [keyof Fachreferenz, string][] = [
  ['kennungArgument', 'Objektkennung in Argumenten'],
  ['kennungPfad', 'Objektkennung in Antwort'],
  ['mandantArgument', 'Mandant in Argumenten'],
  ['mandantPfad', 'Mandant in Antwort'],
  ['kontoArgument', 'Konto in Argumenten'],
  ['kontoPfad', 'Konto in Antwort'],
  ['wertPfad', 'Vergleichsfeld in Antwort'],
];

function Gueltigkeit({ erinnerung: e, zugang }: { erinnerung: Erinnerung; zugang: Gedaechtniszugang }) {
  const p = e.pflege ?? {};
  const [wichtig, setWichtig] = useState(!!p.wichtig);
  const [bis, setBis] = useState(alsDatumfeld(p.gueltigBis));
  const [intervall, setIntervall] = useState(String(p.intervallTage ?? 30));
  const [referenz, setReferenz] = useState<Fachreferenz | null>(p.referenz ?? null);
  const [argumente, setArgumente] = useState(JSON.stringify(p.referenz?.argumente ?? {}, null, 2));
  const [erwartet, setErwartet] = useState(JSON.stringify(p.referenz?.erwarteterWert ?? ''));
  const [anbindungen, setAnbindungen] = useState<Gelistet[]>([]);
  const [ziel, setZiel] = useState<number | null>(null);
  const [abtrennen, setAbtrennen] = useState('');
  const s = useSchritt();
  const faeden = zugang.stand.intelligenz.faeden;

  useEffect(() => {
    api.anbindungenStand().then((r) => setAnbindungen(listeLesen(r)), () => undefined);
  }, []);

  const ref = (teil: Partial<Fachreferenz>) => setReferenz((alt) => (alt ? { ...alt, ...teil } : alt));
  const verbindung = anbindungen.find((a) => a.verbindung.kennung === referenz?.anbindung)?.verbindung;

  const speichern = () => void s.lauf(async () => {
    const gueltigBis = gueltigBisLesen(bis);
    if (gueltigBis !== null && !Number.isFinite(gueltigBis)) throw new Error('Bitte ein gültiges Datum wählen.');
    let r: Fachreferenz | null = null;
    if (referenz) {
      const a = jsonLesen(argumente);
      if ('fehler' in a) throw new Error(a.fehler);
      const w = jsonLesen(erwartet);
      if ('fehler' in w) throw new Error(w.fehler);
      r = { ...referenz, argumente: a.wert, erwarteterWert: w.wert };
    }
    await pflegen(zugang, {
      art: 'einstellen', id: e.id,
      einstellung: { wichtig, gueltigBis, intervallTage: Number(intervall), referenz: r },
    });
    await zugang.geaendert();
    return 'Gültigkeit und Fachreferenz gespeichert. Eine Quellenprüfung erfolgt beim nächsten relevanten Abruf oder über „Quelle jetzt prüfen“.';
  });
  const pruefen = () => void s.lauf(async () => {
    const r = (await api.agentErinnerungPruefen(zugang.gespraech, e.id)) as { hinweis?: string } | null;
    await zugang.geaendert();
    return r?.hinweis ?? null;
  });
  const zuordnen = (befehl: Record<string, unknown>) => void s.lauf(async () => {
    await pflegen(zugang, befehl);
    setZiel(null);
    setAbtrennen('');
    await zugang.geaendert();
    return 'Gespeichert.';
  });

  return (
    <fieldset disabled={s.busy} className="es-formular" aria-label="Gültigkeit, Fachquelle und Zuordnung">
      <p className="klein">
        {pflegezustand(p.zustand)}
        {p.geprueftAm ? ` · zuletzt geprüft: ${zeitpunkt(p.geprueftAm)}` : ''}
        {p.hinweis && <><br />{p.hinweis}</>}
      </p>
      <label className="es-pruefzeile"><input type="checkbox" checked={wichtig} onChange={(x) => setWichtig(x.target.checked)} /> Erinnerung anheften und im Kontext bevorzugen</label>
      <label>Gültig bis (optional)
        <input className="feld" type="datetime-local" value={bis} onChange={(x) => setBis(x.target.value)} />
      </label>
      <label>Fachquelle erneut prüfen nach Tagen
        <input className="feld" type="number" min={1} max={3650} value={intervall} onChange={(x) => setIntervall(x.target.value)} />
      </label>
      <label className="es-pruefzeile">
        <input type="checkbox" checked={referenz !== null} onChange={(x) => {
          const r = x.target.checked ? neueReferenz() : null;
          setReferenz(r);
          setArgumente(JSON.stringify(r?.argumente ?? {}, null, 2));
          setErwartet(JSON.stringify(r?.erwarteterWert ?? ''));
        }} /> Mit einer Fachquelle vergleichen
      </label>
      {referenz && (
        <>
          <p className="klein farbe-quiet">Wähle eine eingerichtete, lesende Funktion. Auch eine noch inaktive Anbindung lässt sich vorbereiten. Zugangsdaten gehören in die Anbindungseinstellungen.</p>
          <label>Anbindung
            <select className="feld" value={referenz.anbindung} onChange={(x) => ref({ anbindung: x.target.value, werkzeug: '' })}>
              <option value="">Bitte auswählen</option>
              {anbindungen.map(({ verbindung: v }) => <option key={v.kennung} value={v.kennung}>{`${v.name || v.kennung}${v.aktiv ? '' : ' (inaktiv)'}`}</option>)}
            </select>
          </label>
          <label>Lesende Funktion
            <select className="feld" value={referenz.werkzeug} onChange={(x) => ref({ werkzeug: x.target.value })}>
              <option value="">Bitte auswählen</option>
              {(verbindung?.werkzeuge ?? []).filter((w) => w.wirkung === 'lesen').map((w) => (
                <option key={w.kennung} value={w.kennung}>{`${w.beschreibung || w.kennung}${w.aktiv ? '' : ' (inaktiv)'}`}</option>
              ))}
            </select>
          </label>
          {REFERENZFELDER.map(([k, label]) => (
            <label key={k}>{label}
              <input className="feld" value={String(referenz[k] ?? '')} onChange={(x) => ref({ [k]: x.target.value })} />
            </label>
          ))}
          <details>
            <summary>Felder des eigenen Systems zuordnen</summary>
            <p className="klein farbe-quiet">
              Die Pfade beziehen sich auf die eingerichtete Ergebnisansicht. Beispiel: /id oder /kunde/budget. Kennungen müssen sowohl in den Abrufargumenten als auch in der Antwort geprüft werden können. Der Vergleich bestätigt ein einzelnes Feld dieser Erinnerungsversion.
            </p>
            <label>Abrufargumente (JSON)
              <textarea className="feld" rows={4} value={argumente} onChange={(x) => setArgumente(x.target.value)} />
            </label>
            {PFADFELDER.map(([k, label]) => (
              <label key={k}>{label}
                <input className="feld" value={String(referenz[k] ?? '')} onChange={(x) => ref({ [k]: x.target.value })} />
              </label>
            ))}
            <label>Erwarteter Wert (JSON, z. B. 1200 oder "offen")
              <input className="feld" value={erwartet} onChange={(x) => setErwartet(x.target.value)} />
            </label>
          </details>
        </>
      )}
      <div className="es-knoepfe">
        <button type="button" className="knopf primaer" onClick={speichern}>Gültigkeit und Fachreferenz speichern</button>
        <button type="button" className="knopf" disabled={!quellePruefbar(e)} onClick={pruefen}>Quelle jetzt prüfen</button>
      </div>
      <label>Erinnerung einem Themenfaden zuordnen
        <select className="feld" value={ziel ?? ''} onChange={(x) => setZiel(x.target.value === '' ? null : Number(x.target.value))}>
          <option value="">Bitte auswählen</option>
          {faeden.map((f) => <option key={f.id} value={f.id}>{f.titel}</option>)}
        </select>
      </label>
      <div className="es-knoepfe">
        <button type="button" className="knopf" disabled={ziel === null || ziel === e.faden} onClick={() => zuordnen({ art: 'zuordnen', id: e.id, ziel })}>Zuordnung ändern</button>
      </div>
      <label>Als neuen Themenfaden abtrennen
        <input className="feld" maxLength={120} value={abtrennen} onChange={(x) => setAbtrennen(x.target.value)} />
      </label>
      <div className="es-knoepfe">
        <button type="button" className="knopf" disabled={abtrennen.trim() === ''} onClick={() => zuordnen({ art: 'abtrennen', id: e.id, titel: abtrennen })}>Neuen Themenfaden bilden</button>
      </div>
      <Meldung notiz={s.notiz} />
    </fieldset>
  );
}

export function Fadenkorrektur({ zugang }: { zugang: Gedaechtniszugang }) {
  const { faeden, pflegeProtokoll } = zugang.stand.intelligenz;
  const [faden, setFaden] = useState<number | null>(null);
  const [titel, setTitel] = useState('');
  const [ziel, setZiel] = useState<number | null>(null);
  const s = useSchritt();
  const senden = (befehl: Record<string, unknown>) => void s.lauf(async () => {
    await pflegen(zugang, befehl);
    setFaden(null);
    setTitel('');
    setZiel(null);
    await zugang.geaendert();
    return null;
  });
  return (
    <details>
      <summary>Themenfäden korrigieren und Suchindex verwalten</summary>
      <fieldset disabled={s.busy} className="es-formular" aria-label="Themenfäden korrigieren">
        <label>Themenfaden
          <select className="feld" value={faden ?? ''} onChange={(x) => {
            const id = x.target.value === '' ? null : Number(x.target.value);
            setFaden(id);
            setTitel(faeden.find((f) => f.id === id)?.titel ?? '');
            if (ziel === id) setZiel(null);
          }}>
            <option value="">Bitte auswählen</option>
            {faeden.map((f) => <option key={f.id} value={f.id}>{f.titel}</option>)}
          </select>
        </label>
        <label>Neuer Thementitel
          <input className="feld" maxLength={120} value={titel} onChange={(x) => setTitel(x.target.value)} />
        </label>
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={faden === null || titel.trim() === ''}
            onClick={() => senden({ art: 'umbenennen', faden, titel })}>Themenfaden umbenennen</button>
        </div>
        <label>Mit diesem Themenfaden zusammenführen
          <select className="feld" value={ziel ?? ''} onChange={(x) => setZiel(x.target.value === '' ? null : Number(x.target.value))}>
            <option value="">Bitte auswählen</option>
            {zielFaeden(faeden, faden).map((f) => <option key={f.id} value={f.id}>{f.titel}</option>)}
          </select>
        </label>
        <p className="klein farbe-quiet">
          Alle Erinnerungen und Belegzuordnungen des ersten Fadens wandern zum gewählten Ziel. Aussagen und Versionen bleiben erhalten. Direkt danach kannst du die Änderung rückgängig machen, solange noch keine weitere Gedächtnisänderung erfolgt ist.
        </p>
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={faden === null || ziel === null || faden === ziel}
            onClick={() => senden({ art: 'zusammenfuehren', quelle: faden, ziel })}>Themenfäden zusammenführen</button>
        </div>
        {pflegeProtokoll.map((p) => (
          <div key={p.id} className="es-pruefzeile">
            <span className="klein">{`${p.art} · ${zeitpunkt(p.zeit)}`}</span>
            {p.rueckgaengigMoeglich && (
              <button type="button" className="knopf" onClick={() => senden({ art: 'rueckgaengig', id: p.id })}>Änderung rückgängig machen</button>
            )}
          </div>
        ))}
        <p className="klein farbe-quiet">
          Wenn dein Anbieter unter demselben Modellnamen ein neues Einbettungsmodell bereitstellt, erneuere den Suchindex. Beim nächsten Suchen werden die Vektoren wieder aufgebaut. Erinnerungen und Originale bleiben erhalten.
        </p>
        <div className="es-knoepfe">
          <button type="button" className="knopf" onClick={() => senden({ art: 'index_leeren' })}>Suchindex dieses Bereichs neu aufbauen</button>
        </div>
      </fieldset>
      <Meldung notiz={s.notiz} />
    </details>
  );
}
