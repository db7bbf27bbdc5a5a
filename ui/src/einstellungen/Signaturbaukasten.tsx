// "Signatur bauen": the signature details, stored by autosave, rendered
// live into the six templates; the chosen one joins the list below.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { bildDatenErlaubt, htmlBereinigen } from '../komponenten/html';
import { Icon } from '../komponenten/Icon';
import { ANFANG, useEigenes, useGeladen } from '../komponenten/ladestand';
import { Schalter } from '../komponenten/Widgets';
import { kontaktKandidaten, kontaktUebernehmen, type Kontakt } from './kontaktfuellen';
import { bildMessen } from './signaturliste';
import {
  ANGABEN_VORGABE, AUTOSPEICHERN_MS, FARBPALETTE, FELDGRENZEN, HAUPTFELDER, HAUSFARBE, LOGO_MAX, LOGO_MIN, LOGO_VORGABE, PFLICHTFELDER,
  VORLAGEN, angabenAus, logoBreite, logoHoehe, logoMeldung, logoTypFehler, logoZuGross, meetingLinkFalsch, offenePflichtfelder,
  type SignaturAngaben, type Textfeld,
} from './signaturvorlagen';
import type { Konto } from './typen';

const SPEICHERFEHLER = 'Die Angaben konnten nicht gespeichert werden. Bitte ändere ein Feld, um es erneut zu versuchen.';

function dateiLesen(datei: File): Promise<string> {
  return new Promise((fertig, scheitern) => {
    const leser = new FileReader();
    leser.onload = () => fertig(String(leser.result));
    leser.onerror = () => scheitern(leser.error);
    leser.readAsDataURL(datei);
  });
}

// A logo of some 300 KB would be escaped, sanitised and parsed again in six
// previews at every keystroke: they carry this short image instead, and the
// rendered image gets the logo afterwards.
const LOGO_STELLVERTRETER = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';

function Vorschau({ html, logo, vorlage }: { html: string; logo: string; vorlage: string }) {
  const ort = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ort.current;
    if (!el) return;
    el.innerHTML = html;
    for (const bild of el.querySelectorAll('img')) {
      if (bild.getAttribute('src') !== LOGO_STELLVERTRETER) continue;
      if (bildDatenErlaubt(logo)) bild.src = logo;
      else bild.removeAttribute('src');
    }
  }, [html, logo]);
  return <div ref={ort} className="es-darstellung" data-vorlage={vorlage} />;
}

export const Signaturbaukasten = memo(function Signaturbaukasten({ konten, listeDa, onUebernehmen }: {
  konten: Konto[];
  /** Whether the list below has loaded: taken over before, the signature would be lost to its answer. */
  listeDa: boolean;
  onUebernehmen: (name: string, html: string, konto: string | null) => void;
}) {
  const [offen, setOffen] = useState(false);
  const [angaben, setAngaben] = useState<SignaturAngaben>(ANGABEN_VORGABE);
  const [aenderung, setAenderung] = useState(0);
  const [vorlage, setVorlage] = useState(VORLAGEN[0].id);
  const [kontoWahl, setKontoWahl] = useState<string | null>(null);
  const [status, setStatus] = useState('');
  const [kandidaten, setKandidaten] = useState<Kontakt[] | null>(null);
  const [sucht, setSucht] = useState(false);
  const [speicherFehler, setSpeicherFehler] = useState('');
  const suche = useRef(0);
  const eigenes = useEigenes();
  const stand = useRef(angaben);
  stand.current = angaben;

  const haupt = konten.find((k) => k.verbunden) ?? konten[0];
  const email = angaben.email.trim().toLowerCase();
  const konto = konten.find((k) => k.adresse === kontoWahl) ?? konten.find((k) => k.adresse.toLowerCase() === email) ?? haupt;

  // The details stay closed until the first answer; a later load (the
  // accounts changed) leaves them alone once the user changed them, saved
  // by the autosave or not yet.
  const lauf = useRef(0);
  const geladen = useGeladen(() => {
    const nummer = ++lauf.current;
    return api.signaturAngaben().then((roh: unknown) => {
      if (nummer !== lauf.current || eigenes.seit(ANFANG)) return;
      const gelesen = angabenAus(roh);
      const gefuellt = {
        ...gelesen,
        farbe: gelesen.farbe || HAUSFARBE,
        name: gelesen.name || haupt?.name || '',
        email: gelesen.email || haupt?.adresse || '',
      };
      // Only shown: what the account suggests is stored once the user changes something.
      setAngaben(gefuellt);
    });
    // Loaded again whenever the number of accounts changes.
  }, [konten.length]);

  // Autosave: every change restarts the timer; leaving stores what still waits.
  const zaehler = useRef({ aenderung: 0, gespeichert: 0 });
  zaehler.current.aenderung = aenderung;
  const speichern = () => {
    zaehler.current.gespeichert = zaehler.current.aenderung;
    return api.signaturAngabenSetzen(stand.current);
  };
  useEffect(() => {
    if (aenderung === 0) return;
    const uhr = window.setTimeout(() => void speichern().then(() => setSpeicherFehler(''), () => setSpeicherFehler(SPEICHERFEHLER)), AUTOSPEICHERN_MS);
    return () => window.clearTimeout(uhr);
  }, [aenderung]);
  useEffect(() => () => {
    if (zaehler.current.aenderung > zaehler.current.gespeichert) void speichern().catch(() => {});
  }, []);

  const suchAbbruch = () => {
    suche.current += 1;
    setSucht(false);
    setKandidaten(null);
  };
  const aendern = (teil: Partial<SignaturAngaben>) => {
    eigenes.merken('angaben');
    setAngaben((a) => ({ ...a, ...teil }));
    setAenderung((n) => n + 1);
    suchAbbruch();
  };

  const kontoWaehlen = (adresse: string) => {
    const k = konten.find((x) => x.adresse === adresse);
    setKontoWahl(adresse);
    setStatus('');
    aendern({ email: adresse, ...(angaben.name.trim() ? {} : { name: k?.name ?? '' }) });
  };

  const ausKontakt = async () => {
    if (sucht) return;
    const adresse = angaben.email.trim() || konto?.adresse || '';
    if (!adresse) {
      setStatus('Trage oben deine E-Mail-Adresse ein, um deinen Kontakt zu suchen.');
      return;
    }
    const nummer = ++suche.current;
    setSucht(true);
    setKandidaten(null);
    setStatus('');
    try {
      const r = await kontaktKandidaten(
        { kontaktZuAdresse: api.kontaktZuAdresse, eigeneAdressen: api.eigeneAdressen, kontakteSuchen: api.kontakteSuchen },
        adresse, angaben.name.trim() || konto?.name || '', konto?.adresse ?? null);
      if (nummer !== suche.current) return;
      if ('kontakt' in r) uebernehmen(r.kontakt, adresse);
      else if (!r.liste.length) setStatus('Kein passender Kontakt in diesem Postfach gefunden. Prüfe oben deinen Namen und deine E-Mail-Adresse.');
      else setKandidaten(r.liste);
    } catch (g) {
      if (nummer === suche.current) setStatus(`Die Kontaktsuche ist fehlgeschlagen. Bitte versuche es erneut. ${fehlerText(g)}`);
    } finally {
      if (nummer === suche.current) setSucht(false);
    }
  };
  const uebernehmen = (k: Kontakt, adresse: string) => {
    eigenes.merken('angaben');
    setAngaben((a) => kontaktUebernehmen(a, k, adresse));
    setAenderung((n) => n + 1);
    suchAbbruch();
    setStatus(`Angaben aus „${k.name}“ übernommen.`);
  };

  const logoWaehlen = async (datei: File | undefined) => {
    if (!datei) return;
    const typFehler = logoTypFehler(datei.name, datei.type);
    if (typFehler) return setStatus(typFehler);
    let daten: string;
    try {
      daten = await dateiLesen(datei);
    } catch {
      return setStatus(`${datei.name} liess sich nicht lesen.`);
    }
    const gross = logoZuGross(datei.name, daten);
    if (gross) return setStatus(gross);
    const natur = await bildMessen(daten);
    aendern({ logo: daten, logoBreiteNatur: natur?.breite ?? 0, logoHoeheNatur: natur?.hoehe ?? 0 });
    setStatus(logoMeldung(daten.length, natur, logoHoehe(stand.current)));
  };

  const gewaehlt = VORLAGEN.find((v) => v.id === vorlage) ?? VORLAGEN[0];
  // Six renderings per change, shown sanitised as the list will store them;
  // the logo travels beside them (see Vorschau).
  const darstellungen = useMemo(() => {
    const ohneLogo = { ...angaben, logo: angaben.logo ? LOGO_STELLVERTRETER : '' };
    return VORLAGEN.map((v) => ({ v, html: htmlBereinigen(v.bauen(ohneLogo)) }));
  }, [angaben]);
  const linkFalsch = meetingLinkFalsch(angaben);
  const erstellen = async () => {
    await speichern().catch(() => {});
    const ziel = konten.length > 1 ? konto?.adresse ?? null : null;
    onUebernehmen(gewaehlt.name, gewaehlt.bauen(angaben), ziel);
    setStatus(`„${gewaehlt.name}" steht jetzt unten in der Liste${ziel ? `, vorgewählt für ${ziel}` : ''} — gespeichert ist sie damit noch nicht.`);
  };

  const h = logoHoehe(angaben);
  const b = logoBreite(angaben, h);
  const offenePflicht = offenePflichtfelder(angaben);
  const textfeld = (f: { schluessel: Textfeld; label: string }, beispiel?: string) => (
    <label key={f.schluessel} className="es-feld">
      <span>{f.label}</span>
      <input className="feld" value={angaben[f.schluessel]} placeholder={beispiel} maxLength={FELDGRENZEN[f.schluessel]}
        onChange={(e) => aendern({ [f.schluessel]: e.target.value })} />
    </label>
  );
  return (
    <section className="karte es-baukasten" aria-label="Signatur bauen">
      <button className="es-kartenkopf" aria-expanded={offen} onClick={() => setOffen((o) => !o)}>
        <Icon name={offen ? 'caret-down' : 'caret-right'} />
        <b>Signatur bauen</b>
        <span className="klein farbe-quiet">Sechs Vorlagen, gefüllt aus deinen Angaben</span>
      </button>
      {offen && (
        <fieldset className="es-baukasten-inhalt" disabled={!geladen}>
          {konten.length > 1 && (
            <label className="es-feld">
              <span>Postfach</span>
              <select className="feld" title="Für welches Postfach diese Signatur gebaut wird" value={konto?.adresse ?? ''} onChange={(e) => kontoWaehlen(e.target.value)}>
                {konten.map((k) => <option key={k.adresse} value={k.adresse}>{k.adresse}</option>)}
              </select>
              <span className="klein farbe-quiet">Dein Kontakt wird in diesem Postfach gesucht, und die neue Signatur ist dort vorgewählt.</span>
            </label>
          )}
          <div className="es-raster">{HAUPTFELDER.map((f) => textfeld(f))}</div>
          {linkFalsch && <p className="kp-rot">Bitte einen gültigen Meeting-Link mit http:// oder https:// eingeben, ohne Benutzername oder Kennwort.</p>}
          <div className="es-knoepfe">
            <button className="knopf" onClick={() => void ausKontakt()}>{sucht ? 'Sucht…' : 'Aus meinem Kontakt füllen'}</button>
            <label className="knopf">
              {angaben.logo ? 'Anderes wählen' : 'Bild wählen'}
              <input type="file" accept="image/*" hidden onChange={(e) => {
                void logoWaehlen(e.target.files?.[0]);
                e.target.value = '';
              }} />
            </label>
            {angaben.logo && <button className="knopf" onClick={() => aendern({ logo: '' })}>Entfernen</button>}
            <span className="klein">Logo: {angaben.logo ? <img src={angaben.logo} alt="Logo" style={{ height: h, width: b || undefined, verticalAlign: 'middle' }} /> : 'keines'}</span>
          </div>
          {status && <p className="klein" role="status">{status}</p>}
          {kandidaten && (
            <div className="es-liste" role="group" aria-label="Gefundene Kontakte">
              <b>Gefundene Kontakte</b>
              <p className="klein farbe-quiet">Wähle deinen Kontakt aus. Die E-Mail-Adresse der Signatur bleibt erhalten.</p>
              {kandidaten.map((k) => (
                <div key={`${k.konto}|${k.id}`} className="es-knoepfe">
                  <span className="es-wachsen">{[k.name, k.firma ?? '', ...k.adressen].filter((t) => t).join(' · ')}</span>
                  <button className="knopf" onClick={() => uebernehmen(k, angaben.email.trim() || konto?.adresse || '')}>Übernehmen</button>
                </div>
              ))}
            </div>
          )}
          {angaben.logo && (
            <div className="es-knoepfe">
              <span>Höhe</span>
              <input type="range" aria-label="Höhe des Logos" min={LOGO_MIN} max={LOGO_MAX} step={2} value={h} onChange={(e) => aendern({ logoHoehe: Number(e.target.value) })} />
              <span className="klein">{h} Punkte{b ? ` · ${b} breit` : ''}</span>
              {h !== LOGO_VORGABE && <button className="knopf" title="Zurück auf die Vorgabe (44 Punkte)" onClick={() => aendern({ logoHoehe: 0 })}>Vorgabe</button>}
            </div>
          )}
          <div className="es-knoepfe" role="group" aria-label="Farbe">
            <span>Farbe</span>
            {FARBPALETTE.map((f) => (
              <button key={f} className="es-punkt" aria-label={f} aria-pressed={angaben.farbe.toLowerCase() === f} style={{ background: f }} onClick={() => aendern({ farbe: f })} />
            ))}
            <input type="color" title="Eigene Farbe wählen — sie muss auf weissem Grund lesbar bleiben" aria-label="Eigene Farbe"
              aria-pressed={!FARBPALETTE.includes(angaben.farbe.toLowerCase())} value={/^#[0-9a-f]{6}$/i.test(angaben.farbe) ? angaben.farbe : HAUSFARBE}
              onChange={(e) => aendern({ farbe: e.target.value })} />
          </div>
          <label className="es-feld">
            <span>Datenschutz-Information</span>
            <textarea className="feld" rows={3} maxLength={4000} value={angaben.privacyInfo} onChange={(e) => aendern({ privacyInfo: e.target.value })} />
            <span className="klein farbe-quiet">Eigener Hinweistext oder die Webadresse deiner Datenschutz-Information. Leere Felder erscheinen nicht in der Signatur.</span>
          </label>
          <Schalter label="Pflichtangaben nach § 35a GmbHG mitsetzen" an={angaben.pflicht} onWechsel={(an) => aendern({ pflicht: an })} />
          <p className="klein farbe-quiet">Eine Mail an einen bestimmten Geschäftspartner gilt als Geschäftsbrief. Andere Rechtsformen tragen andere Pflichten — das hier ist der Fuss einer GmbH.</p>
          {angaben.pflicht && (
            <>
              <div className="es-raster">
                {PFLICHTFELDER.map((f) => textfeld({ schluessel: f.schluessel, label: f.muss ? `${f.label} *` : f.label }, f.beispiel))}
              </div>
              <p className="klein">
                {offenePflicht.length
                  ? `Noch offen: ${offenePflicht.join(', ')}. Ohne diese Angaben ist der Fuss kein vollständiger Geschäftsbrief.`
                  : 'Alle Pflichtangaben stehen. Geschäftsführer bitte mit ausgeschriebenem Vornamen.'}
              </p>
            </>
          )}
          {speicherFehler && <p className="kp-rot" role="alert">{speicherFehler}</p>}
          <div className="es-galerie" role="radiogroup" aria-label="Vorlagen">
            {darstellungen.map(({ v, html }) => (
              <div key={v.id} role="radio" tabIndex={0} aria-checked={v.id === vorlage} aria-label={v.name} className="es-vorlage"
                onClick={() => setVorlage(v.id)} onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), setVorlage(v.id))}>
                <div><Icon name={v.id === vorlage ? 'check-circle' : 'circle'} fill={v.id === vorlage} /> <b>{v.name}</b></div>
                <Vorschau html={html} logo={angaben.logo} vorlage={v.id} />
                <div className="klein farbe-quiet">{v.beschreibung}</div>
              </div>
            ))}
          </div>
          <div className="es-knoepfe">
            <button className="knopf primaer" disabled={linkFalsch || !listeDa} onClick={() => void erstellen()}>„{gewaehlt.name}" als neue Signatur</button>
            <span className="klein farbe-quiet">Sie landet unten in der Liste und lässt sich dort weiter bearbeiten.</span>
          </div>
        </fieldset>
      )}
    </section>
  );
});
