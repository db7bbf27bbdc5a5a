// The contact form: a floating dialog that creates a contact, or changes or
// deletes one, at the provider. The book is chosen only for a new contact;
// moving between books is the contacts view's drag.
import { useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Auswahlmenue } from '../komponenten/Auswahlmenue';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Icon } from '../komponenten/Icon';
import { Schwebedialog } from '../komponenten/Schwebedialog';
import { bereinigen, formularAus, kontaktLeer, standardBuch, vorgabeBuch, type Buch, type Formular, type KontaktDto } from './kontakte';

export const LEER_FEHLER = 'Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer oder eine Firma.';

export interface KontaktformularProps {
  kontakt: KontaktDto | null;
  buecher: Buch[];
  vorgabe: string | null;
  konto: string | null;
  postfachName: string;
  onSchliessen: () => void;
  onGespeichert: (id: string) => void;
}

function Liste({ titel, werte, platzhalter, neu, onWerte }: { titel: string; werte: string[]; platzhalter: string; neu: string; onWerte: (w: string[]) => void }) {
  return (
    <fieldset className="ct-form-gruppe">
      <legend>{titel}</legend>
      {werte.map((w, i) => (
        <div key={i} className="ct-form-zeile">
          <input className="feld" aria-label={`${titel} ${i + 1}`} placeholder={platzhalter} value={w}
            onChange={(e) => onWerte(werte.map((x, j) => (j === i ? e.target.value : x)))} />
          <button className="knopf" aria-label={werte.length > 1 ? 'Diese Zeile entfernen' : 'Diese Zeile leeren'} data-tip={werte.length > 1 ? 'Diese Zeile entfernen' : 'Diese Zeile leeren'}
            onClick={() => onWerte(werte.length > 1 ? werte.filter((_, j) => j !== i) : [''])}>
            <Icon name="minus" />
          </button>
        </div>
      ))}
      <button className="knopf" onClick={() => onWerte([...werte, ''])}><Icon name="plus" /> {neu}</button>
    </fieldset>
  );
}

export function Kontaktformular({ kontakt, buecher, vorgabe, konto, postfachName, onSchliessen, onGespeichert }: KontaktformularProps) {
  const [form, setForm] = useState<Formular>(() => formularAus(kontakt, vorgabeBuch(buecher, vorgabe)));
  const [fehler, setFehler] = useState('');
  const [laeuft, setLaeuft] = useState<'' | 'speichern' | 'loeschen'>('');
  const [frage, setFrage] = useState(false);

  // Another contact handed in rebuilds the form.
  useEffect(() => {
    setForm(formularAus(kontakt, vorgabeBuch(buecher, vorgabe)));
    setFehler('');
    setFrage(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kontakt]);
  // Books that arrive after the form opened fill an empty book of a new contact.
  useEffect(() => {
    if (!kontakt && form.ordner === '' && buecher.length) setForm((f) => ({ ...f, ordner: vorgabeBuch(buecher, vorgabe) }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [buecher]);

  const sauber = bereinigen(form);
  const leer = kontaktLeer(sauber);
  const setze = (teil: Partial<Formular>) => setForm((f) => ({ ...f, ...teil }));
  const anschrift = (k: keyof Formular['anschrift'], v: string) => setForm((f) => ({ ...f, anschrift: { ...f.anschrift, [k]: v } }));

  const speichern = async () => {
    if (laeuft) return;
    if (leer) {
      setFehler(LEER_FEHLER);
      return;
    }
    setLaeuft('speichern');
    setFehler('');
    try {
      const id = await api.kontaktSpeichern(kontakt?.id ?? null, sauber.name, sauber.firma || null, sauber.adressen, sauber.telefone,
        sauber.anschrift, form.ordner || null, konto);
      onGespeichert(String(id ?? ''));
      onSchliessen();
    } catch (g) {
      setFehler(`Der Kontakt liess sich nicht speichern. ${fehlerText(g)}`);
    } finally {
      setLaeuft('');
    }
  };

  const loeschen = async () => {
    if (!kontakt) return;
    setLaeuft('loeschen');
    try {
      await api.kontaktEntfernen(kontakt.id, konto);
      setFrage(false);
      onGespeichert('');
      onSchliessen();
    } catch (g) {
      setFrage(false);
      setFehler(`Der Kontakt liess sich nicht löschen. ${fehlerText(g)}`);
    } finally {
      setLaeuft('');
    }
  };

  const std = standardBuch(buecher);
  const buchName = form.ordner ? buecher.find((b) => b.id === form.ordner)?.name ?? 'Unbekanntes Adressbuch' : std?.name ?? 'Standard-Adressbuch';
  const buchHinweis = kontakt ? 'Zum Umhängen den Kontakt links auf ein Adressbuch ziehen'
    : buecher.length === 0 ? 'Die Adressbücher dieses Postfachs sind noch nicht abgerufen — ein Abgleich holt sie. Bis dahin legt der Kern den Kontakt im Standard-Adressbuch ab.'
      : 'Dieses Postfach führt nur ein Adressbuch';
  const art = form.anschrift.art;
  const anrede = kontakt && (kontakt.anrede === 'du' || kontakt.anrede === 'sie') ? (kontakt.anrede === 'du' ? 'Du' : 'Sie') : null;

  return (
    <Schwebedialog titel={kontakt ? 'Kontakt bearbeiten' : 'Neuer Kontakt'} untertitel={postfachName} icon="address-book" merkSchluessel="kp.fenster.kontakt.2"
      breite={560} hoehe={760} minBreite={420} minHoehe={420} onSchliessen={onSchliessen}
      fuss={(
        <>
          <button className="knopf primaer" disabled={leer || !!laeuft} onClick={() => void speichern()}>{laeuft === 'speichern' ? 'Speichert …' : 'Speichern'}</button>
          <button className="knopf" onClick={onSchliessen}>Abbrechen</button>
          {kontakt && (
            <button className="knopf gefahr rechts" aria-label="Löschen" data-tip="Löscht den Kontakt beim Anbieter — nicht nur hier" disabled={!!laeuft} onClick={() => setFrage(true)}>
              <Icon name="trash" />
            </button>
          )}
        </>
      )}>
      <div className="ct-form" onKeyDown={(e) => { if (e.key === 'Enter' && (e.target as HTMLElement).tagName === 'INPUT') { e.preventDefault(); void speichern(); } }}>
        <label>Name<input className="feld" placeholder="Vor- und Nachname" value={form.name} onChange={(e) => setze({ name: e.target.value })} autoFocus /></label>
        <label>Firma<input className="feld" placeholder="Firma oder Organisation" value={form.firma} onChange={(e) => setze({ firma: e.target.value })} /></label>
        <Liste titel="E-Mail" werte={form.adressen} platzhalter="name@beispiel.de" neu="Adresse hinzufügen" onWerte={(adressen) => setze({ adressen })} />
        <Liste titel="Telefon" werte={form.telefone} platzhalter="+49 30 1234567" neu="Nummer hinzufügen" onWerte={(telefone) => setze({ telefone })} />
        <fieldset className="ct-form-gruppe">
          <legend>Anschrift {art === 'privat' && <span className="pille">liegt im privaten Feld</span>}{art === 'sonstige' && <span className="pille">liegt im sonstigen Feld</span>}</legend>
          <input className="feld" aria-label="Straße und Hausnummer" placeholder="Straße und Hausnummer" value={form.anschrift.strasse} onChange={(e) => anschrift('strasse', e.target.value)} />
          <div className="ct-form-zeile">
            <input className="feld ct-plz" aria-label="PLZ" placeholder="PLZ" value={form.anschrift.plz} onChange={(e) => anschrift('plz', e.target.value)} />
            <input className="feld" aria-label="Ort" placeholder="Ort" value={form.anschrift.ort} onChange={(e) => anschrift('ort', e.target.value)} />
          </div>
          {form.anschrift.region.trim() !== '' && (
            <input className="feld" aria-label="Bundesland" placeholder="Bundesland" value={form.anschrift.region} onChange={(e) => anschrift('region', e.target.value)} />
          )}
          <input className="feld" aria-label="Land" placeholder="Land" value={form.anschrift.land} onChange={(e) => anschrift('land', e.target.value)} />
        </fieldset>
        <fieldset className="ct-form-gruppe">
          <legend>Adressbuch</legend>
          {!kontakt && buecher.length > 1 ? (
            <Auswahlmenue label="Adressbuch" wert={form.ordner} onWahl={(ordner) => setze({ ordner })}
              optionen={buecher.map((b) => ({ wert: b.id, text: b.name, hinweis: b.standard ? 'Standard-Adressbuch dieses Postfachs' : undefined }))} />
          ) : (
            <div className="ct-form-karte">
              <b>{buchName}</b>
              <span className="klein farbe-quiet">{buchHinweis}</span>
            </div>
          )}
        </fieldset>
        <div className="ct-form-karte">
          <b>{postfachName}</b>
          <span className="klein farbe-quiet">Postfach, in das geschrieben wird</span>
        </div>
        {anrede && (
          <div className="klein farbe-quiet">
            Die Kategorie <b>{anrede}</b> bleibt unberührt. Sie gehört bei Fenra Kelvo zur Adresse, nicht zum Kontakt — geändert wird sie auf der Karte.
          </div>
        )}
        {fehler && <div className="fehlerzeile" role="alert">{fehler}</div>}
      </div>
      {frage && kontakt && (
        <Bestaetigungsdialog titel={`„${form.name.trim() || 'Ohne Namen'}“ löschen?`} text="Der Kontakt wird beim Anbieter gelöscht — nicht nur auf diesem Rechner."
          hinweis="Outlook und jedes andere Gerät sehen ihn danach auch nicht mehr." laeuft={laeuft === 'loeschen'}
          onBestaetigen={() => void loeschen()} onAbbruch={() => setFrage(false)} />
      )}
    </Schwebedialog>
  );
}
