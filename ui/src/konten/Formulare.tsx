// The account pieces the first-run dialog and the "Konten" settings share:
// the IMAP/SMTP and JMAP forms, the tenant-consent box, the count row and
// the retention choice. Passwords live only in the forms' state.
import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { alsVerbindenFehler, api } from '../api/client';
import { eingabeEnter } from '../komponenten/dialogtasten';
import {
  AUFBEWAHRUNG, PORTS, absendername, imapArgumente, imapBereit, imapOhneKennwoerter, imapStart, jmapArgumente, jmapBereit, jmapOhneKennwoerter,
  jmapStart, zahl, type DavFeld, type ImapEinstellungen, type ImapStand, type JmapEinstellungen, type JmapStand, type Sicherheit,
} from './formular';
import './konten.css';

export interface FormularProps<E> {
  adresse: string;
  /** The retention of a new account; none keeps what is stored. */
  tage?: number | null;
  start?: E | null;
  onVerbunden: (ergebnis: unknown) => void;
  onLaeuft?: (laeuft: boolean) => void;
}

function Feld({ label, wert, setzen, typ = 'text', platzhalter, gesperrt, auto }: {
  label: string; wert: string; setzen: (w: string) => void; typ?: string; platzhalter?: string; gesperrt?: boolean; auto?: string;
}) {
  return (
    <label className="kf-feld">
      <span>{label}</span>
      <input className="feld" type={typ} value={wert} placeholder={platzhalter} disabled={gesperrt} autoComplete={auto ?? (typ === 'password' ? 'new-password' : 'off')}
        spellCheck={false} onChange={(e) => setzen(e.target.value)} />
    </label>
  );
}

function Haken({ label, an, setzen }: { label: ReactNode; an: boolean; setzen: (an: boolean) => void }) {
  return (
    <label className="kf-haken">
      <input type="checkbox" checked={an} onChange={(e) => setzen(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

function Fehler({ text }: { text: string | null }) {
  return text ? <p className="kf-fehler fehlerzeile" role="alert">{text}</p> : null;
}

/** Runs a connect call with the form's running state and its error. */
function useVerbinden(onLaeuft?: (l: boolean) => void) {
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState<string | null>(null);
  const ausfuehren = async (ruf: () => Promise<unknown>, erfolg: (r: unknown) => void) => {
    setLaeuft(true);
    setFehler(null);
    onLaeuft?.(true);
    try {
      const r = await ruf();
      erfolg(r);
    } catch (grund) {
      setFehler(alsVerbindenFehler(grund).text);
    } finally {
      setLaeuft(false);
      onLaeuft?.(false);
    }
  };
  return { laeuft, fehler, ausfuehren };
}

/** Enter in a single-line field submits when the button is enabled. */
function enterSendet(bereit: boolean, senden: () => void) {
  return (e: KeyboardEvent) => {
    if (!eingabeEnter(e)) return;
    e.preventDefault();
    e.stopPropagation();
    if (bereit) senden();
  };
}

function Serverbox({ art, titel, stand, setzen, children }: {
  art: 'imap' | 'smtp'; titel: string; stand: { host: string; sicherheit: Sicherheit; port: string }; setzen: (teil: Partial<{ host: string; sicherheit: Sicherheit; port: string }>) => void; children?: ReactNode;
}) {
  const name = art === 'imap' ? 'IMAP-Server' : 'SMTP-Server';
  return (
    <fieldset className="kf-box">
      <legend>{titel}</legend>
      <div className="kf-reihe">
        <Feld label={name} wert={stand.host} setzen={(host) => setzen({ host })} platzhalter={`${art}.beispiel.de`} />
        <label className="kf-feld kf-schmal">
          <span>Verschlüsselung</span>
          <select className="feld" value={stand.sicherheit}
            onChange={(e) => {
              const sicherheit = e.target.value as Sicherheit;
              setzen({ sicherheit, port: String(PORTS[art][sicherheit]) });
            }}>
            <option value="tls">SSL/TLS</option>
            <option value="starttls">STARTTLS (erforderlich)</option>
          </select>
        </label>
        <label className="kf-feld kf-port">
          <span>Port</span>
          <input className="feld" type="number" min={1} max={65535} value={stand.port} onChange={(e) => setzen({ port: e.target.value })} />
        </label>
      </div>
      {children}
    </fieldset>
  );
}

function Davbox({ titel, feld, setzen, notiz, mitGleich, adresse, jmap }: {
  titel: string; feld: DavFeld; setzen: (d: DavFeld) => void; notiz?: string; mitGleich: boolean; adresse: string; jmap: boolean;
}) {
  const einschalten = (an: boolean) =>
    setzen(an ? { an, url: '', gleich: mitGleich, benutzer: jmap ? adresse.trim() : '', kennwort: '' } : { ...feld, an, kennwort: '' });
  const eigene = !mitGleich || !feld.gleich;
  return (
    <fieldset className="kf-box">
      <legend><Haken label={titel} an={feld.an} setzen={einschalten} /></legend>
      {feld.an && (
        <>
          <Feld label={jmap ? (titel.includes('CardDAV') ? 'CardDAV-Adresse' : 'CalDAV-Adresse') : 'Dienst- oder Sammlungsadresse'} wert={feld.url}
            setzen={(url) => setzen({ ...feld, url })} platzhalter="https://dav.beispiel.de/" />
          {mitGleich && <Haken label="Zugangsdaten des E-Mail-Empfangs verwenden" an={feld.gleich} setzen={(gleich) => setzen({ ...feld, gleich })} />}
          {eigene && (
            <div className="kf-reihe">
              <Feld label="Benutzername" wert={feld.benutzer} setzen={(benutzer) => setzen({ ...feld, benutzer })} />
              <Feld label="Kennwort oder App-Kennwort" typ="password" wert={feld.kennwort} setzen={(kennwort) => setzen({ ...feld, kennwort })} />
            </div>
          )}
        </>
      )}
      {notiz && <p className="klein farbe-quiet">{notiz}</p>}
    </fieldset>
  );
}

export function ImapFormular({ adresse, tage, start, onVerbunden, onLaeuft }: FormularProps<ImapEinstellungen>) {
  const [s, setS] = useState<ImapStand>(() => imapStart(start));
  const { laeuft, fehler, ausfuehren } = useVerbinden(onLaeuft);
  const bereit = imapBereit(adresse, s) && !laeuft;
  const setzen = (teil: Partial<ImapStand>) => setS((alt) => ({ ...alt, ...teil }));
  const verbinden = () => {
    const { einstellungen, geheimnisse } = imapArgumente(adresse, s);
    void ausfuehren(() => api.imapVerbinden(adresse.trim(), einstellungen, geheimnisse, tage ?? null), (r) => {
      setS(imapOhneKennwoerter);
      onVerbunden(r);
    });
  };
  return (
    <div className="kf-formular" onKeyDown={enterSendet(bereit, verbinden)}>
      <fieldset className="kf-alles" disabled={laeuft}>
        <Feld label="Name" wert={absendername(s.name, adresse)} setzen={(name) => setzen({ name })} platzhalter="Leer = nur die E-Mail-Adresse" />
        <Serverbox art="imap" titel="E-Mails empfangen · IMAP" stand={s.imap} setzen={(t) => setzen({ imap: { ...s.imap, ...t } })}>
          <div className="kf-reihe">
            <Feld label="Benutzername" wert={s.imap.benutzer} setzen={(benutzer) => setzen({ imap: { ...s.imap, benutzer } })} platzhalter="Leer = E-Mail-Adresse" />
            <Feld label="Kennwort oder App-Kennwort" typ="password" wert={s.imap.kennwort} setzen={(kennwort) => setzen({ imap: { ...s.imap, kennwort } })} />
          </div>
        </Serverbox>
        <Serverbox art="smtp" titel="E-Mails senden · SMTP" stand={s.smtp} setzen={(t) => setzen({ smtp: { ...s.smtp, ...t } })}>
          <Haken label="Dieselben Zugangsdaten wie beim Empfang" an={s.smtp.gleich} setzen={(gleich) => setzen({ smtp: { ...s.smtp, gleich } })} />
          {!s.smtp.gleich && (
            <div className="kf-reihe">
              <Feld label="Benutzername" wert={s.smtp.benutzer} setzen={(benutzer) => setzen({ smtp: { ...s.smtp, benutzer } })} />
              <Feld label="Kennwort oder App-Kennwort" typ="password" wert={s.smtp.kennwort} setzen={(kennwort) => setzen({ smtp: { ...s.smtp, kennwort } })} />
            </div>
          )}
        </Serverbox>
        <Davbox titel="Kontakte über CardDAV" feld={s.carddav} setzen={(carddav) => setzen({ carddav })} mitGleich adresse={adresse} jmap={false} />
        <Davbox titel="Kalender über CalDAV" feld={s.caldav} setzen={(caldav) => setzen({ caldav })} mitGleich adresse={adresse} jmap={false}
          notiz="Termine und Serien lesen und bearbeiten. Besprechungseinladungen bitte im Kalenderdienst versenden." />
        <details className="kf-box">
          <summary>Ordner und gesendete Kopie</summary>
          <p className="klein farbe-quiet">Leer lassen, damit Kelvo die vom Server angegebenen Ordner verwendet. Bei Bedarf den vollständigen Ordnernamen eintragen.</p>
          <div className="kf-reihe">
            <Feld label="Gesendet" wert={s.gesendet} setzen={(gesendet) => setzen({ gesendet })} />
            <Feld label="Entwürfe" wert={s.entwuerfe} setzen={(entwuerfe) => setzen({ entwuerfe })} />
            <Feld label="Papierkorb" wert={s.papierkorb} setzen={(papierkorb) => setzen({ papierkorb })} />
          </div>
          <Haken label="Gesendete Kopie im Postfach ablegen" an={s.gesendeteKopie} setzen={(gesendeteKopie) => setzen({ gesendeteKopie })} />
          <p className="klein farbe-quiet">Ausschalten, wenn dein Versanddienst die Kopie bereits selbst anlegt.</p>
        </details>
        <p className="klein farbe-quiet">Kennwörter werden im geschützten Anmeldespeicher dieses Geräts gespeichert. Alle Verbindungen werden vor dem Speichern geprüft.</p>
        <button type="button" className="knopf primaer" disabled={!bereit} onClick={verbinden}>
          {laeuft ? 'Verbindungen werden geprüft …' : 'IMAP-Konto verbinden'}
        </button>
      </fieldset>
      <Fehler text={fehler} />
    </div>
  );
}

export function JmapFormular({ adresse, tage, start, onVerbunden, onLaeuft }: FormularProps<JmapEinstellungen>) {
  const [s, setS] = useState<JmapStand>(() => jmapStart(start));
  const { laeuft, fehler, ausfuehren } = useVerbinden(onLaeuft);
  const bereit = jmapBereit(adresse, s) && !laeuft;
  const setzen = (teil: Partial<JmapStand>) => setS((alt) => ({ ...alt, ...teil }));
  const verbinden = () => {
    const { einstellungen, geheimnisse } = jmapArgumente(adresse, s);
    void ausfuehren(() => api.jmapVerbinden(adresse.trim(), einstellungen, geheimnisse, tage ?? null), (r) => {
      setS(jmapOhneKennwoerter);
      onVerbunden(r);
    });
  };
  const token = s.anmeldung === 'token';
  return (
    <div className="kf-formular" onKeyDown={enterSendet(bereit, verbinden)}>
      <fieldset className="kf-alles" disabled={laeuft}>
        <p className="klein farbe-quiet">JMAP empfängt und versendet E-Mails über denselben Dienst. Ein zusätzlicher SMTP-Zugang ist nicht erforderlich.</p>
        <Feld label="Name" wert={absendername(s.name, adresse)} setzen={(name) => setzen({ name })} platzhalter="Leer = nur die E-Mail-Adresse" />
        <fieldset className="kf-box">
          <legend>JMAP</legend>
          <Feld label="JMAP-Adresse" wert={s.url} setzen={(url) => setzen({ url })} platzhalter="https://mail.beispiel.de/.well-known/jmap" />
          <label className="kf-feld">
            <span>Anmeldung</span>
            <select className="feld" value={s.anmeldung} onChange={(e) => setzen({ anmeldung: e.target.value as JmapStand['anmeldung'], zugang: '' })}>
              <option value="kennwort">Kennwort oder App-Kennwort</option>
              <option value="token">Vorhandener Zugriffstoken (Bearer)</option>
            </select>
          </label>
          <div className="kf-reihe">
            {!token && <Feld label="JMAP-Benutzername" wert={s.benutzer} setzen={(benutzer) => setzen({ benutzer })} platzhalter="Leer = E-Mail-Adresse" />}
            <Feld label={token ? 'JMAP-Zugriffstoken' : 'JMAP-Kennwort'} typ="password" wert={s.zugang} setzen={(zugang) => setzen({ zugang })} />
          </div>
          {token && (
            <p className="klein farbe-quiet">Den Token im Maildienst erstellen. Abgelaufene Tokens werden hier ersetzt; eine automatische OAuth-Anmeldung ist noch nicht eingerichtet.</p>
          )}
        </fieldset>
        <Davbox titel="Kontakte über CardDAV" feld={s.carddav} setzen={(carddav) => setzen({ carddav })} mitGleich={false} adresse={adresse} jmap />
        <Davbox titel="Kalender über CalDAV" feld={s.caldav} setzen={(caldav) => setzen({ caldav })} mitGleich={false} adresse={adresse} jmap
          notiz="Besprechungseinladungen bitte im Kalenderdienst versenden." />
        <details className="kf-box">
          <summary>Erweiterte JMAP-Einstellungen</summary>
          <Feld label="Account-ID" wert={s.accountId} setzen={(accountId) => setzen({ accountId })} platzhalter="Leer = primäres E-Mail-Konto" />
          <label className="kf-feld">
            <span>Zusätzliche Dienst-Ursprünge</span>
            <textarea className="feld" rows={3} value={s.origins} placeholder="https://api.beispiel.de" spellCheck={false} onChange={(e) => setzen({ origins: e.target.value })} />
          </label>
          <p className="klein farbe-quiet">Nur wenn der Anbieter weitere Server für JMAP nennt: je Zeile einen HTTPS-Ursprung ohne Pfad. Deine JMAP-Zugangsdaten werden auch an diese Dienste gesendet.</p>
        </details>
        <p className="klein farbe-quiet">Kelvo prüft die Dienste vor dem Speichern. Kennwörter und Tokens liegen im geschützten Anmeldespeicher dieses Geräts.</p>
        <button type="button" className="knopf primaer" disabled={!bereit} onClick={verbinden}>
          {laeuft ? 'Verbindungen werden geprüft …' : 'JMAP-Konto verbinden'}
        </button>
      </fieldset>
      <Fehler text={fehler} />
    </div>
  );
}

/** A Microsoft 365 mailbox reachable, but its tenant has not approved the application yet. */
export function Mandantenfreigabe({ text, freigabe, adresse, onFreigegeben }: { text: string; freigabe: string; adresse: string; onFreigegeben: () => void }) {
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState<string | null>(null);
  const [kopiert, setKopiert] = useState(false);
  const freigeben = async () => {
    setLaeuft(true);
    setFehler(null);
    try {
      await api.freigabeStarten(adresse.trim());
      onFreigegeben();
    } catch (grund) {
      setFehler(alsVerbindenFehler(grund).text);
    } finally {
      setLaeuft(false);
    }
  };
  const kopieren = async () => {
    try {
      await navigator.clipboard.writeText(freigabe);
      setKopiert(true);
    } catch (grund) {
      setFehler(alsVerbindenFehler(grund).text);
    }
  };
  return (
    <div className="kf-freigabe" role="group" aria-label="Freigabe im Mandanten">
      <p>Das Postfach ist erreichbar — in diesem Mandanten hat nur noch niemand zugestimmt. Ein Administrator gibt Fenra Kelvo einmal frei; danach meldet sich jeder ohne weitere Rückfrage an.</p>
      <button type="button" className="knopf primaer" disabled={laeuft} onClick={freigeben}>
        {laeuft ? 'Warte auf die Freigabe …' : 'Ich bin Administrator — jetzt freigeben'}
      </button>
      {laeuft && <p className="klein farbe-quiet">Die Freigabe läuft im Browser.</p>}
      <p>Darfst du nicht selbst freigeben? Dann diese Adresse an die IT des Mandanten weiterreichen:</p>
      <div className="kf-adressbox">{freigabe}</div>
      <button type="button" className="knopf" onClick={kopieren}>{kopiert ? 'Kopiert' : 'Adresse kopieren'}</button>
      <Fehler text={fehler} />
      <p className="klein farbe-quiet">{text}</p>
    </div>
  );
}

/** One count row: what is here and, when the provider is asked, what it holds. */
export function Zaehlzeile({ label, lokal, server }: { label: string; lokal: number; server: number | null }) {
  return (
    <div className="kf-zaehl" role="row">
      <span role="rowheader">{label}</span>
      {server == null ? (
        <span role="cell" className="farbe-quiet">nicht angebunden</span>
      ) : (
        <>
          <span role="cell">{zahl(lokal)}</span>
          <span role="cell" className="farbe-quiet">
            von {zahl(server)} geholt{lokal >= server && <span className="farbe-good" aria-label="vollständig"> ✓</span>}
          </span>
        </>
      )}
    </div>
  );
}

/** The retention choice; `label` names the group. */
export function Aufbewahrungswahl({ wert, onWahl, label, gesperrt }: { wert: number; onWahl: (tage: number) => void; label: string; gesperrt?: boolean }) {
  return (
    <div className="segmente kf-aufbewahrung" role="group" aria-label={label}>
      {AUFBEWAHRUNG.map(([tage, text]) => (
        <button key={tage} type="button" aria-pressed={tage === wert} disabled={gesperrt} onClick={() => onWahl(tage)}>
          {text}
        </button>
      ))}
    </div>
  );
}

export interface EwsAngaben {
  server: string;
  windows: boolean;
  benutzer: string;
  kennwort: string;
}

/** The Exchange sign-in fields both the first setup and the accounts page ask for. */
export function EwsFelder({ werte, windowsMoeglich, onAendern }: { werte: EwsAngaben; windowsMoeglich: boolean; onAendern: (neu: Partial<EwsAngaben>) => void }) {
  return (
    <>
      <label className="kf-feld">
        <span>Server</span>
        <input className="feld" value={werte.server} placeholder="https://mail.firma.de/EWS/Exchange.asmx" spellCheck={false} onChange={(e) => onAendern({ server: e.target.value })} />
      </label>
      {windowsMoeglich && (
        <label className="kf-haken">
          {/* The password goes with either change: the Windows session needs none, a new password is typed afresh. */}
          <input type="checkbox" checked={werte.windows} onChange={(e) => onAendern({ windows: e.target.checked, kennwort: '' })} />
          <span>Mit der aktuellen Windows-Anmeldung verbinden</span>
        </label>
      )}
      {!werte.windows && (
        <div className="kf-reihe">
          <label className="kf-feld">
            <span>Benutzername</span>
            <input className="feld" value={werte.benutzer} placeholder="Benutzername (leer = E-Mail-Adresse)" spellCheck={false} onChange={(e) => onAendern({ benutzer: e.target.value })} />
          </label>
          <label className="kf-feld">
            <span>Kennwort</span>
            <input className="feld" type="password" value={werte.kennwort} placeholder="Kennwort" autoComplete="new-password" onChange={(e) => onAendern({ kennwort: e.target.value })} />
          </label>
        </div>
      )}
    </>
  );
}
