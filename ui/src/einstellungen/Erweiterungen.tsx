// "Erweiterungen": installed packages with their updates, checking and
// removal; installing one with the consent step before anything is placed;
// the editor's font catalogue.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Block } from './bausteine';
import {
  KEINE_ERWEITERUNG, entferntText, fortschritt, laufText, pakete, schriftenText, uebergangenText,
  type Bestaetigung, type Holstand, type Paket, type Schriftenstand,
} from './erweiterungen';

export const HOL_TAKT_MS = 700;
// More font folders than this fold into one line that opens on a click.
const SCHRIFTORDNER_OFFEN = 3;

interface Angebot {
  da: boolean;
  fassung: string;
  paket: string;
  hinweise: string;
}
type Nachfrage = { laedt: true } | { klage: string } | { angebot: Angebot };

function Paketzeile({ p, nachfrage, einspielen, laeuftSchon, onEntfernen }: {
  p: Paket;
  nachfrage: Nachfrage | undefined;
  einspielen: (quelle: string, fassung?: string) => void;
  laeuftSchon: boolean;
  onEntfernen: () => void;
}) {
  const [prueft, setPrueft] = useState(false);
  const [ergebnis, setErgebnis] = useState<{ gut: boolean; text: string } | null>(null);
  const pruefen = async () => {
    if (!p.kennung) return;
    setPrueft(true);
    setErgebnis(null);
    try {
      setErgebnis({ gut: true, text: String(await api.pluginPruefen(p.kennung)) });
    } catch (g) {
      setErgebnis({ gut: false, text: fehlerText(g) });
    } finally {
      setPrueft(false);
    }
  };
  return (
    <li className="es-paket" aria-label={p.name}>
      <div className="es-wachsen">
        <div><b>{p.name}</b> {p.fassung} <span className="klein farbe-quiet">{p.lizenz}</span></div>
        {p.klage ? <div className="klein farbe-warn">{p.klage}</div> : <div className="klein">{laufText(p)}</div>}
        {p.ordner && <div className="klein mono farbe-quiet">{p.ordner}</div>}
        {nachfrage && (
          'laedt' in nachfrage ? <div className="klein farbe-quiet">sieht nach, welche Fassung gilt …</div>
            : 'klage' in nachfrage ? <div className="klein farbe-warn">Nachfrage: {nachfrage.klage}</div>
              : !nachfrage.angebot.da ? <div className="klein farbe-quiet">Es gilt die installierte Fassung.</div>
                : (
                  <div className="klein">
                    <button className="knopf" disabled={laeuftSchon} onClick={() => einspielen(nachfrage.angebot.paket, nachfrage.angebot.fassung)}>Fassung {nachfrage.angebot.fassung} einspielen</button>
                    {nachfrage.angebot.hinweise && <div className="es-hinweise">{nachfrage.angebot.hinweise}</div>}
                  </div>
                )
        )}
        {ergebnis && <div className={`klein ${ergebnis.gut ? 'farbe-good' : 'farbe-warn'}`} role={ergebnis.gut ? 'status' : 'alert'}>{ergebnis.text}</div>}
      </div>
      {p.kennung && (
        <div className="es-knoepfe">
          <button className="knopf" disabled={prueft} onClick={() => void pruefen()}>{prueft ? 'prüft …' : 'Prüfen'}</button>
          <button className="knopf" title="Das Paket mit allen Fassungen von der Platte nehmen" onClick={onEntfernen}>Entfernen</button>
        </div>
      )}
    </li>
  );
}

function Zustimmung({ b, sendet, onAntwort }: { b: Bestaetigung; sendet: boolean; onAntwort: (ja: boolean) => void }) {
  return (
    <div className="es-info es-zustimmung" role="group" aria-label="Zustimmung zum Einspielen">
      <h3>Zustimmung zum Einspielen</h3>
      <dl className="es-angaben">
        <dt>Name</dt><dd>{b.name}</dd>
        <dt>Fassung</dt><dd>{b.fassung}</dd>
        <dt>Schlüssel</dt><dd className="mono">{b.schluessel}</dd>
        <dt>SHA-256</dt><dd className="mono">{b.sha256}</dd>
      </dl>
      <div className="klein">Rechte:</div>
      {b.rechte.length === 0 ? <div className="klein farbe-quiet">keine</div> : (
        <ul className="es-rechte">
          {b.rechte.map(([recht, beschreibung]) => (
            <li key={recht}><span className="mono">{recht}</span> — {beschreibung}{b.neu?.includes(recht) && <b className="farbe-warn"> (neu gegenüber der installierten Fassung)</b>}</li>
          ))}
        </ul>
      )}
      <div className="es-knoepfe">
        <button className="knopf" disabled={sendet} onClick={() => onAntwort(false)}>Nicht einspielen</button>
        <button className="knopf primaer" disabled={sendet} onClick={() => onAntwort(true)}>Einspielen erlauben</button>
      </div>
    </div>
  );
}

function Einspielen({ stand, starten, onAntwort, sendet }: {
  stand: Holstand | null;
  starten: (quelle: string) => void;
  onAntwort: (ja: boolean) => void;
  sendet: boolean;
}) {
  const [quelle, setQuelle] = useState('');
  const laeuft = !!stand?.laeuft;
  const prozent = stand?.laeuft ? fortschritt(stand) : null;
  return (
    <Block titel="Einspielen">
      <div className="es-knoepfe">
        <label className="es-feldwachsen">
          <span className="klein">Quelle</span>
          <input className="feld" value={quelle} maxLength={4000} placeholder="https://example.org/paket.zip oder /home/ich/paket.zip"
            onChange={(e) => setQuelle(e.target.value)} />
        </label>
        <button className="knopf primaer" disabled={!quelle.trim() || laeuft} onClick={() => starten(quelle.trim())}>{laeuft ? 'läuft …' : 'Einspielen'}</button>
        <span className="klein">{stand?.text || 'Aus dem Netz nur über https — die Prüfsummen liegen im Archiv und zeigen nicht, von wem es kommt.'}</span>
      </div>
      {prozent !== null && <progress max={100} value={prozent} aria-label="Fortschritt" />}
      {stand?.phase === 'bestaetigen' && stand.bestaetigung && <Zustimmung b={stand.bestaetigung} sendet={sendet} onAntwort={onAntwort} />}
      {stand?.klage && <p className="farbe-warn" role="alert">{stand.klage}</p>}
      {stand?.neustart && (
        <p><b>Bitte Fenra Kelvo neu starten.</b> Ein Plugin bekommt seinen eigenen Ursprung über ein eigenes Protokoll, und Protokolle meldet die Hülle beim Start an — vorher läuft die neue Fassung nicht.</p>
      )}
    </Block>
  );
}

function Schriften() {
  const [stand, setStand] = useState<Schriftenstand | null>(null);
  const [liest, setLiest] = useState(false);
  const [fehler, setFehler] = useState('');
  const rufen = useCallback(async (f: () => Promise<Schriftenstand>, merken = false) => {
    if (merken) setLiest(true);
    setFehler('');
    try {
      setStand(await f());
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      if (merken) setLiest(false);
    }
  }, []);
  useEffect(() => void rufen(() => api.schriftenStand()), [rufen]);
  const t = stand?.da ? schriftenText(stand) : null;
  const uebergangen = uebergangenText(stand?.klagen ?? []);
  return (
    <Block titel="Schriften">
      {!stand ? <p className="farbe-quiet">{fehler ? '' : 'wird gelesen …'}</p> : t ? (
        <p>Der Editor kennt die Schriften dieses Rechners: <b>{t.familien}</b>{t.rest}</p>
      ) : (
        <p>Der Editor benutzt nur den Grundstock des Pakets — Ersatzschriften mit denselben Breiten. Die Umbrüche stimmen damit, die Namen im Menü sind andere.</p>
      )}
      {stand && (
        <div className="es-knoepfe">
          <button className="knopf" disabled={liest} onClick={() => void rufen(() => api.schriftenBauen(), true)}>{liest ? 'liest …' : stand.da ? 'Neu einlesen' : 'Schriften einlesen'}</button>
          <button className="knopf" disabled={liest} onClick={() => void rufen(() => api.schriftenVerwerfen())}>Verwerfen</button>
          {stand.quellen.length > SCHRIFTORDNER_OFFEN ? (
            <details className="klein farbe-quiet es-schriftordner">
              <summary>{stand.quellen.length} Schriftordner</summary>
              {stand.quellen.join(' · ')}
            </details>
          ) : (
            <span className="klein farbe-quiet">{stand.quellen.length ? stand.quellen.join(' · ') : 'Kein Schriftordner gefunden.'}</span>
          )}
        </div>
      )}
      {stand?.da && (
        <>
          <p className="klein">Die Schriftdateien werden <b>nicht kopiert</b> — der Katalog merkt sich, wo sie liegen. Wird eine deinstalliert, fehlt sie im Editor; einmal neu einlesen bringt die Liste wieder in Ordnung.</p>
          {stand.ordner && <p className="klein mono farbe-quiet">{stand.ordner}</p>}
        </>
      )}
      {uebergangen && <p className="klein farbe-warn">{uebergangen}</p>}
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
    </Block>
  );
}

export function Erweiterungen() {
  const [liste, setListe] = useState<Paket[] | null>(null);
  const [nachfragen, setNachfragen] = useState<Record<string, Nachfrage>>({});
  const [stand, setStand] = useState<Holstand | null>(null);
  const [sendet, setSendet] = useState(false);
  const [entfernen, setEntfernen] = useState<string | null>(null);
  const [entfernt, setEntfernt] = useState<{ gut: boolean; text: string } | null>(null);
  const gefragt = useRef(new Set<string>());
  const weg = useRef(false);

  const laden = useCallback(async () => {
    let l: Paket[] = [];
    try {
      l = pakete(await api.pluginListe());
    } catch {
      // an unreadable list shows as empty
    }
    if (weg.current) return;
    setListe(l);
    for (const p of l) {
      if (!p.kennung || !p.nachschub || gefragt.current.has(p.kennung)) continue;
      const k = p.kennung;
      gefragt.current.add(k);
      setNachfragen((n) => ({ ...n, [k]: { laedt: true } }));
      api.pluginNachschub(k).then(
        (angebot: Angebot) => !weg.current && setNachfragen((n) => ({ ...n, [k]: { angebot } })),
        (g: unknown) => !weg.current && setNachfragen((n) => ({ ...n, [k]: { klage: fehlerText(g) } })),
      );
    }
  }, []);

  // While an installation runs its state is asked every 700 ms; its end reloads the list.
  const laeuft = !!stand?.laeuft;
  useEffect(() => {
    if (!laeuft) return;
    let aus = false;
    let uhr = 0;
    // One question at a time: the next waits for the answer.
    const fragen = () => {
      api.pluginHolStand().then((s: Holstand) => {
        if (aus) return;
        setStand(s);
        if (s.laeuft) uhr = window.setTimeout(fragen, HOL_TAKT_MS);
        else void laden();
      }, () => {
        if (!aus) uhr = window.setTimeout(fragen, HOL_TAKT_MS);
      });
    };
    uhr = window.setTimeout(fragen, HOL_TAKT_MS);
    return () => {
      aus = true;
      window.clearTimeout(uhr);
    };
  }, [laeuft, laden]);

  useEffect(() => {
    weg.current = false;
    void laden();
    // Opened while a package waits for consent (or still installs): show where it stands.
    api.pluginHolStand().then((s: Holstand) => !weg.current && s?.laeuft && setStand(s), () => {});
    return () => {
      weg.current = true;
    };
  }, [laden]);

  // `fassung`: the version the user chose from the supply's offer.
  const starten = async (quelle: string, fassung?: string) => {
    try {
      await api.pluginEinspielen(quelle, fassung);
      setStand({ laeuft: true, phase: 'holt', geholt: 0, gesamt: 0, text: 'wird geholt …', klage: '', neustart: false });
    } catch (g) {
      setStand({ laeuft: false, phase: 'fehler', geholt: 0, gesamt: 0, text: '', klage: fehlerText(g), neustart: false });
    }
  };

  const antworten = async (ja: boolean) => {
    setSendet(true);
    try {
      await api.pluginEinspielenBestaetigen(ja);
      setStand((s) => (s ? { ...s, bestaetigung: null, phase: ja ? 'entpackt' : s.phase } : s));
      const s: Holstand = await api.pluginHolStand();
      setStand(s);
      if (!s.laeuft) void laden();
    } catch (g) {
      setStand((s) => (s ? { ...s, klage: fehlerText(g) } : s));
    } finally {
      setSendet(false);
    }
  };

  const entfernenJetzt = async (kennung: string) => {
    setEntfernen(null);
    try {
      const r: { kennung: string; fassungen: string[]; bytes: number } = await api.pluginEntfernen(kennung);
      setEntfernt({ gut: true, text: entferntText(r.kennung || kennung, r.fassungen ?? [], r.bytes ?? 0) });
    } catch (g) {
      setEntfernt({ gut: false, text: fehlerText(g) });
    }
    await laden();
  };

  return (
    <div className="es-inhalt">
      <Block titel="Installiert">
        {liste === null ? <p className="farbe-quiet">wird gelesen …</p> : liste.length === 0 ? <p>{KEINE_ERWEITERUNG}</p> : (
          <ul className="es-reihen">
            {liste.map((p) => (
              <Paketzeile key={p.kennung ?? p.name} p={p} nachfrage={p.kennung ? nachfragen[p.kennung] : undefined} laeuftSchon={laeuft}
                einspielen={(q, f) => void starten(q, f)} onEntfernen={() => p.kennung && setEntfernen(p.kennung)} />
            ))}
          </ul>
        )}
        {entfernt && <p className={entfernt.gut ? 'farbe-good' : 'kp-rot'} role={entfernt.gut ? 'status' : 'alert'}>{entfernt.text}</p>}
      </Block>
      <Einspielen stand={stand} starten={(q) => void starten(q)} onAntwort={(ja) => void antworten(ja)} sendet={sendet} />
      <Schriften />
      {entfernen && (
        <Bestaetigungsdialog titel={`„${entfernen}“ entfernen?`} text="Das Paket wird mit allen Fassungen von der Platte genommen."
          hinweis="Wer es wieder braucht, lädt es erneut — bei einem Modellpaket ist das über ein Gigabyte." bestaetigen="Entfernen"
          onBestaetigen={() => void entfernenJetzt(entfernen)} onAbbruch={() => setEntfernen(null)} />
      )}
    </div>
  );
}
