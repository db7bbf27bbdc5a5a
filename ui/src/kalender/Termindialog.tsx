// The event dialog: creates an event, a meeting or a series, edits an event
// or a whole series, deletes one; in the floating dialog window. The parent
// gives it a new key for every event, day and kind, so the form starts anew.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Icon } from '../komponenten/Icon';
import { Schwebedialog } from '../komponenten/Schwebedialog';
import { Schalter, Segmente } from '../komponenten/Widgets';
import { Empfaengerfeld } from '../moebel/Empfaengerfeld';
import { datumGeglaettet, datumLesen, WOCHENTAGE_KURZ, zeitGeglaettet, zeitLesen } from './formate';
import { regelLesen, regelSchreiben, regelText, TAGCODES, teilnehmerTeilen, type Ende, type Regelform, type Takt } from './regel';
import { datumFalsch, formAus, pruefen, regelformAus, rolle, speicherdaten, type Form } from './terminform';
import type { Art, TerminDto } from './typen';

export interface TermindialogProps {
  termin: TerminDto | null;
  tag: number;
  art: Art;
  konto: string | null;
  kalendername: string;
  onSchliessen: () => void;
  onGespeichert: () => void;
}

const NEU_TITEL: Record<Art, string> = { termin: 'Neuer Termin', besprechung: 'Neue Besprechung', serie: 'Neuer Serientermin' };
const TAKTE: [Takt, string][] = [['', 'Einmalig'], ['taeglich', 'Täglich'], ['woechentlich', 'Wöchentlich'], ['monatlich', 'Monatlich'], ['jaehrlich', 'Jährlich']];
const EINHEIT: Record<Exclude<Takt, ''>, string> = { taeglich: 'Tag', woechentlich: 'Woche', monatlich: 'Monat', jaehrlich: 'Jahr' };
const ENDEN: [Ende, string][] = [['nie', 'Ohne Ende'], ['nach', 'Endet nach …'], ['bis', 'Endet am …']];

// Date and time as German text fields: the browser's own inputs follow its language.
function Datumsfeld({ label, wert, onWert, onKeyDown }: { label: string; wert: string; onWert: (w: string) => void; onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void }) {
  return (
    <input type="text" inputMode="numeric" className="feld datumsfeld" aria-label={label} placeholder="TT.MM.JJJJ" maxLength={10}
      aria-invalid={wert.trim() !== '' && !datumLesen(wert)} value={wert}
      onChange={(e) => onWert(e.target.value)} onBlur={() => onWert(datumGeglaettet(wert))} onKeyDown={onKeyDown} />
  );
}

function Zeitfeld({ label, wert, onWert, onKeyDown }: { label: string; wert: string; onWert: (w: string) => void; onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void }) {
  return (
    <input type="text" inputMode="numeric" className="feld zeitfeld" aria-label={label} placeholder="HH:MM" maxLength={5}
      aria-invalid={wert.trim() !== '' && !zeitLesen(wert)} value={wert}
      onChange={(e) => onWert(e.target.value)} onBlur={() => onWert(zeitGeglaettet(wert))} onKeyDown={onKeyDown} />
  );
}

export function Termindialog({ termin, tag, art, konto, kalendername, onSchliessen, onGespeichert }: TermindialogProps) {
  const r = rolle(termin);
  const schreibbar = r === 'neu' || (r === 'master' && !!termin?.wiederholung && regelLesen(termin.wiederholung) !== null);
  const fest = r === 'master' && !schreibbar;
  const [form, setForm] = useState<Form>(() => formAus(termin, tag));
  const [regelform, setRegelform] = useState<Regelform>(() => regelformAus(termin, art));
  const [teilnehmerText, setTeilnehmerText] = useState('');
  const [fehler, setFehler] = useState<string | null>(null);
  const [beschaeftigt, setBeschaeftigt] = useState<null | 'speichern' | 'loeschen'>(null);
  const [holt, setHolt] = useState(() => !!termin && termin.nachricht == null);
  const [holenFehlgeschlagen, setHolenFehlgeschlagen] = useState(false);
  const [loeschfrage, setLoeschfrage] = useState(false);
  const inhalt = useRef<HTMLDivElement>(null);

  // The description the calendar list did not carry.
  useEffect(() => {
    if (!termin || termin.nachricht != null) return;
    let aktiv = true;
    api.terminHolen(termin.id, termin.konto).then(
      (t: TerminDto | null) => {
        if (!aktiv) return;
        const text = t?.nachricht;
        if (typeof text === 'string' && text !== '') setForm((f) => ({ ...f, nachricht: text }));
        setHolt(false);
      },
      () => {
        if (!aktiv) return;
        setHolt(false);
        setHolenFehlgeschlagen(true);
      },
    );
    return () => {
      aktiv = false;
    };
  }, [termin]);

  useEffect(() => {
    const feld = art === 'besprechung' && r === 'neu' ? 'Teilnehmende' : 'Titel';
    inhalt.current?.querySelector<HTMLInputElement>(`input[aria-label="${feld}"]`)?.focus();
  }, [art, r]);

  const pruefung = useMemo(() => pruefen(form), [form]);
  const titelLeer = form.titel.trim() === '';
  const nachrichtOffen = holt || holenFehlgeschlagen;
  // An end date the rule cannot read would otherwise be dropped from the rule without a word.
  const endeFehler = schreibbar && regelform.takt !== '' && regelform.ende === 'bis' && !datumLesen(regelform.bisDatum)
    ? datumFalsch(regelform.bisDatum) ?? 'Bitte ein gültiges Datum eintragen.'
    : null;
  const kannSpeichern = pruefung.fehler === null && endeFehler === null && !titelLeer && beschaeftigt === null && !holt;
  // A greyed "Speichern" says why: the failing check's text stands while it fails. A new event's
  // empty title is plain to see and stays unsaid until a save is tried.
  const pruefFehler = pruefung.fehler ?? endeFehler ?? (titelLeer && termin ? 'Ein Termin braucht einen Titel.' : null);
  const gezeigterFehler = pruefFehler ?? fehler;
  // What a save or a delete reported belongs to the form it saw.
  useEffect(() => setFehler(null), [form, regelform]);
  const regel = schreibbar ? regelSchreiben(regelform, form.ganztaegig) : null;
  const setze = <K extends keyof Form>(k: K, v: Form[K]) => setForm((f) => ({ ...f, [k]: v }));
  const regelSetzen = (teil: Partial<Regelform>) => setRegelform((f) => ({ ...f, ...teil }));

  const speichern = async () => {
    if (beschaeftigt !== null || holt) return;
    if (pruefFehler !== null || pruefung.fehler !== null) return;
    if (titelLeer) {
      setFehler('Ein Termin braucht einen Titel.');
      return;
    }
    const d = speicherdaten({ termin, form, zeit: pruefung, teilnehmerText, regelform, schreibbar, nachrichtOffen });
    setBeschaeftigt('speichern');
    setFehler(null);
    try {
      await api.terminSpeichern(d.id ?? undefined, d.titel, d.beginnMs, d.endeMs, d.ganztaegig, d.ort ?? undefined, d.nachricht ?? undefined,
        d.teilnehmer ?? undefined, d.serie ?? undefined, konto);
      setBeschaeftigt(null);
      onGespeichert();
      onSchliessen();
    } catch (grund) {
      setBeschaeftigt(null);
      setFehler(`Der Termin liess sich nicht speichern. ${fehlerText(grund)}`);
    }
  };

  const loeschen = async () => {
    if (!termin) return;
    setBeschaeftigt('loeschen');
    try {
      await api.terminEntfernen(termin.id, konto);
      setBeschaeftigt(null);
      onGespeichert();
      onSchliessen();
    } catch (grund) {
      setBeschaeftigt(null);
      setLoeschfrage(false);
      setFehler(`Der Termin liess sich nicht löschen. ${fehlerText(grund)}`);
    }
  };

  // Enter in a one-line field tries to save (and shows why it cannot).
  const enter = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.defaultPrevented) return;
    e.preventDefault();
    void speichern();
  };

  const titel = r === 'master' ? 'Reihe bearbeiten' : termin ? 'Termin bearbeiten' : NEU_TITEL[art];
  const teilnehmer = teilnehmerTeilen(teilnehmerText);
  const leute = termin?.teilnehmer ?? [];
  const fuss = (
    <>
      <button className="knopf primaer" disabled={!kannSpeichern} onClick={() => void speichern()}>
        {beschaeftigt === 'speichern' ? 'Speichert …' : 'Speichern'}
      </button>
      <button className="knopf" onClick={onSchliessen}>Abbrechen</button>
      {termin && (
        <button className="knopf rechts" aria-label="Löschen" data-tip="Verschiebt den Termin in den Papierkorb des Postfachs"
          disabled={beschaeftigt !== null} onClick={() => setLoeschfrage(true)}>
          <Icon name="trash" />
        </button>
      )}
    </>
  );

  return (
    <Schwebedialog titel={titel} untertitel={kalendername} icon={termin ? 'calendar-dots' : 'calendar-plus'} merkSchluessel="kp.fenster.termin.2"
      breite={620} hoehe={840} anteil={{ w: 0.94, h: 0.92 }} minBreite={520} minHoehe={480} onSchliessen={onSchliessen} fuss={fuss}>
      <div ref={inhalt} className="termindialog">
        <div>
          <label className="feldname" htmlFor="termin-titel">Titel</label>
          <input id="termin-titel" className="feld" aria-label="Titel" placeholder="Worum geht es?" value={form.titel}
            onChange={(e) => setze('titel', e.target.value)} onKeyDown={enter} />
        </div>
        <Schalter label="Ganztägig" an={form.ganztaegig} onWechsel={(an) => setze('ganztaegig', an)} />
        <div className="paar">
          <div>
            <span className="feldname" style={{ flexBasis: '100%' }}>Beginn</span>
            <Datumsfeld label="Beginn Datum" wert={form.vonDatum} onWert={(w) => setze('vonDatum', w)} onKeyDown={enter} />
            {!form.ganztaegig && <Zeitfeld label="Beginn Uhrzeit" wert={form.vonZeit} onWert={(w) => setze('vonZeit', w)} onKeyDown={enter} />}
          </div>
          <div>
            <span className="feldname" style={{ flexBasis: '100%' }}>{form.ganztaegig ? 'Letzter Tag' : 'Ende'}</span>
            <Datumsfeld label={form.ganztaegig ? 'Letzter Tag' : 'Ende Datum'} wert={form.bisDatum} onWert={(w) => setze('bisDatum', w)} onKeyDown={enter} />
            {!form.ganztaegig && <Zeitfeld label="Ende Uhrzeit" wert={form.bisZeit} onWert={(w) => setze('bisZeit', w)} onKeyDown={enter} />}
          </div>
        </div>
        {form.ganztaegig && <div className="klein">Der genannte Tag gehört noch dazu. Ein einzelner Tag hat hier zweimal dasselbe Datum.</div>}
        <div>
          <label className="feldname" htmlFor="termin-ort">Ort</label>
          <input id="termin-ort" className="feld" aria-label="Ort" placeholder="Raum, Adresse, Link" value={form.ort} onChange={(e) => setze('ort', e.target.value)} onKeyDown={enter} />
        </div>
        <div>
          <label className="feldname" htmlFor="termin-nachricht">Nachricht</label>
          <textarea id="termin-nachricht" className="feld" aria-label="Nachricht" rows={4} disabled={nachrichtOffen}
            placeholder={holt ? undefined : 'Einwahldaten, Tagesordnung, Hinweise …'} value={form.nachricht} onChange={(e) => setze('nachricht', e.target.value)} />
          {holt && (
            <div className="klein" role="status"><span className="dreher"><Icon name="spinner" /></span> Wird geholt — der Kalender trägt sie nicht mit, dafür wäre sie zu gross.</div>
          )}
        </div>
        {r === 'neu' && (
          <div>
            <span className="feldname">Teilnehmende</span>
            <Empfaengerfeld label="Teilnehmende" wert={teilnehmerText} onWert={setTeilnehmerText} />
            <div className="klein">
              {teilnehmer.length === 0 ? 'Leer: ein Eintrag im eigenen Kalender, ohne Einladung.' : `${teilnehmer.length} Eingeladene — beim Speichern geht eine Einladung hinaus.`}
            </div>
          </div>
        )}
        {fest && (
          <div>
            <span className="feldname">Wiederholung</span>
            <div className="warnung">
              Diese Reihe folgt einem Muster, das Fenra Kelvo nicht schreiben kann (etwa „jeden dritten Freitag"). Es <b>bleibt unverändert</b> — Titel, Zeit und Ort lassen sich trotzdem für die ganze Reihe ändern.
            </div>
          </div>
        )}
        {schreibbar && (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            <span className="feldname">Wiederholung</span>
            {r === 'master' && <div className="warnung">Änderungen hier treffen <b>alle Termine der Reihe</b> — auch die vergangenen.</div>}
            <Segmente label="Wiederholung" werte={TAKTE} wert={regelform.takt} onWahl={(takt) => regelSetzen({ takt })} />
            {regelform.takt !== '' && (
              <div className="reihe">
                <span>Jede/n</span>
                <input type="number" className="feld" aria-label="Abstand" min={1} max={99} value={regelform.abstand} onChange={(e) => regelSetzen({ abstand: e.target.value })} />
                <span>{EINHEIT[regelform.takt]}</span>
              </div>
            )}
            {regelform.takt === 'woechentlich' && (
              <div className="tage" role="group" aria-label="Wochentage">
                {TAGCODES.map((c, i) => (
                  <button key={c} aria-pressed={regelform.tage.includes(c)}
                    onClick={() => regelSetzen({ tage: regelform.tage.includes(c) ? regelform.tage.filter((x) => x !== c) : [...regelform.tage, c] })}>
                    {WOCHENTAGE_KURZ[i]}
                  </button>
                ))}
              </div>
            )}
            {regelform.takt !== '' && (
              <>
                <Segmente label="Ende der Wiederholung" werte={ENDEN} wert={regelform.ende} onWahl={(ende) => regelSetzen({ ende })} />
                {regelform.ende === 'nach' && (
                  <div className="reihe">
                    <input type="number" className="feld" aria-label="Anzahl" min={1} max={999} value={regelform.male} onChange={(e) => regelSetzen({ male: e.target.value })} />
                    <span>Terminen</span>
                  </div>
                )}
                {regelform.ende === 'bis' && (
                  <Datumsfeld label="Endet am" wert={regelform.bisDatum} onWert={(w) => regelSetzen({ bisDatum: w })} onKeyDown={enter} />
                )}
              </>
            )}
            {regel && <span className="pille" data-testid="regel" data-regel={regel} style={{ alignSelf: 'flex-start', fontSize: 11 }}>{regelText(regel) || regel}</span>}
          </div>
        )}
        <div className="karte">
          <b>{kalendername}</b>
          <div className="klein">Standardkalender dieses Postfachs</div>
        </div>
        {termin && leute.length > 0 && (
          <div>
            <span className="feldname">Teilnehmende</span>
            <ul style={{ margin: '0 0 6px', paddingLeft: 18 }}>{leute.map((l) => <li key={l}>{l}</li>)}</ul>
            <div className="warnung">Die Liste bleibt unverändert — aber <b>beim Speichern geht eine Aktualisierung an alle Genannten</b>, und beim Löschen eine Absage.</div>
          </div>
        )}
        {r === 'vorkommen' && (
          <div className="warnung">
            Gehört zu einer Wiederholung. Änderungen treffen <b>diesen Termin</b>, nicht die Reihe — und manche Server lehnen das ab. Dann steht der Grund hier.
          </div>
        )}
        {gezeigterFehler && <div className="fehlerzeile" role="alert"><Icon name="warning" /> {gezeigterFehler}</div>}
      </div>
      {loeschfrage && termin && (
        <Bestaetigungsdialog
          titel={`„${form.titel.trim() || 'Ohne Titel'}“ löschen?`}
          text={leute.length > 0 ? 'Der Termin geht in den Papierkorb des Postfachs — und alle Eingeladenen bekommen eine Absage.' : 'Der Termin geht in den Papierkorb des Postfachs.'}
          hinweis={termin.serie ? 'Dies ist ein Termin aus einer Reihe. Gelöscht wird, was hier offen steht.' : undefined}
          laeuft={beschaeftigt === 'loeschen'}
          onBestaetigen={() => void loeschen()}
          onAbbruch={() => setLoeschfrage(false)}
        />
      )}
    </Schwebedialog>
  );
}

