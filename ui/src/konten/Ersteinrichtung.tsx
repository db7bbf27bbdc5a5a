// The first-run dialog: covers the main window and connects the first
// mailbox over Microsoft 365, Exchange, IMAP/SMTP or JMAP. For Exchange it
// first reads what the system knows about the signed-in user.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { alsVerbindenFehler, api, fehlerText } from '../api/client';
import { eingabeEnter, useDialogtasten } from '../komponenten/dialogtasten';
import { Icon } from '../komponenten/Icon';
import { Logo } from '../komponenten/Logo';
import { Aufbewahrungswahl, EwsFelder, ImapFormular, JmapFormular } from './Formulare';
import { voll } from './formular';
import './konten.css';

export type Weg = 'graph' | 'manuell' | 'imap' | 'jmap';
const WEGE: [Weg, string, string][] = [
  ['graph', 'Microsoft 365', 'microsoft-outlook-logo'],
  ['manuell', 'Exchange', 'buildings'],
  ['imap', 'IMAP / SMTP', 'envelope-simple'],
  ['jmap', 'JMAP', 'paper-plane-tilt'],
];

export interface Identitaet {
  windows: boolean;
  domaene: string | null;
  benutzer: string;
  adresse: string | null;
  ewsServer: string | null;
}

export function Ersteinrichtung({ onSchliessen, onVerbunden }: { onSchliessen: () => void; onVerbunden: () => void }) {
  const [weg, setWeg] = useState<Weg>('graph');
  const [adresse, setAdresse] = useState('');
  const [server, setServer] = useState('');
  const [benutzer, setBenutzer] = useState('');
  const [kennwort, setKennwort] = useState('');
  const [windowsAnmeldung, setWindowsAnmeldung] = useState(false);
  const [windowsDa, setWindowsDa] = useState(false);
  const [status, setStatus] = useState('Windows-Kontodaten werden geprüft …');
  const [tage, setTage] = useState(0);
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState<{ text: string; freigabe: string | null } | null>(null);
  const [ergebnis, setErgebnis] = useState<string | null>(null);
  const [freigabeLaeuft, setFreigabeLaeuft] = useState(false);
  const [kopiert, setKopiert] = useState(false);
  const [kopierFehler, setKopierFehler] = useState<string | null>(null);
  const wurzel = useRef<HTMLDivElement>(null);
  const gruen = useRef<HTMLDivElement>(null);
  const fertig = useRef<HTMLButtonElement>(null);
  // The result stands below a form taller than the window: it comes into view, and "Fertig" takes the focus.
  const verbunden = ergebnis !== null;
  useEffect(() => {
    if (!verbunden) return;
    fertig.current?.focus();
    gruen.current?.scrollIntoView?.({ block: 'nearest' });
  }, [verbunden]);
  const beschaeftigt = laeuft || freigabeLaeuft;
  const felder = useRef({ adresse, server, kennwort });
  felder.current = { adresse, server, kennwort };
  useDialogtasten(wurzel, onSchliessen, !beschaeftigt);

  useEffect(() => {
    let weg = false;
    wurzel.current?.querySelector<HTMLElement>('.kf-karte[aria-pressed="true"]')?.focus();
    api.windowsIdentitaet().then(
      (i: Identitaet) => {
        if (weg) return;
        const da = Boolean(i?.windows) && Boolean(i?.domaene);
        setWindowsDa(da);
        // Only empty fields take the detected values.
        const a = felder.current.adresse || i?.adresse || '';
        const s = felder.current.server || i?.ewsServer || '';
        setAdresse(a);
        setServer(s);
        // Without a domain the name is only the computer's login, never an Exchange user.
        if (i?.domaene) setBenutzer((alt) => alt || i.benutzer || '');
        // A password already typed keeps the password sign-in.
        if (da && a && s && !felder.current.kennwort) setWindowsAnmeldung(true);
        setStatus(
          i?.domaene
            ? `Windows-Konto erkannt: ${i.benutzer} (${i.domaene}).${i.ewsServer ? ' Exchange-Server gefunden.' : ''}`
            : 'Keine AD-Domäne erkannt. Bitte die Kontodaten eintragen.',
        );
      },
      (grund) => !weg && setStatus(fehlerText(grund)),
    );
    return () => {
      weg = true;
    };
  }, []);

  const exchangeBereit = voll(server) && voll(adresse) && (windowsAnmeldung || kennwort !== '');
  const bereit = !laeuft && !freigabeLaeuft && (weg === 'graph' || (weg === 'manuell' && exchangeBereit));

  const verbinden = async () => {
    setLaeuft(true);
    setFehler(null);
    try {
      const r = weg === 'graph'
        ? await api.kontoVerbinden(adresse.trim() || null, tage)
        : await api.exchangeVerbinden(server.trim(), adresse.trim(), benutzer.trim(), kennwort, tage, windowsAnmeldung);
      setErgebnis(typeof r === 'string' ? r : String(r ?? ''));
      setKennwort('');
      onVerbunden();
    } catch (grund) {
      setFehler(alsVerbindenFehler(grund));
    } finally {
      setLaeuft(false);
    }
  };

  const freigeben = async () => {
    setFreigabeLaeuft(true);
    try {
      await api.freigabeStarten(adresse.trim());
      setFreigabeLaeuft(false);
      await verbinden();
    } catch (grund) {
      setFehler(alsVerbindenFehler(grund));
      setFreigabeLaeuft(false);
    }
  };

  const kopieren = async (text: string) => {
    try {
      await navigator.clipboard.writeText(text);
      setKopiert(true);
      setKopierFehler(null);
    } catch (grund) {
      setKopierFehler(fehlerText(grund));
    }
  };

  const formVerbunden = (r: unknown) => {
    setErgebnis(typeof r === 'string' ? r : String(r ?? ''));
    onVerbunden();
  };

  // Enter in the address or an Exchange field connects; the forms handle their own fields.
  const taste = (e: KeyboardEvent) => {
    if (!eingabeEnter(e)) return;
    e.preventDefault();
    if (weg === 'imap' || weg === 'jmap') {
      wurzel.current?.querySelector<HTMLButtonElement>('.kf-formular .knopf.primaer:not(:disabled)')?.click();
    } else if (bereit) void verbinden();
  };

  const ms = weg === 'graph';
  return (
    <div className="ersteinrichtung" ref={wurzel} role="dialog" aria-modal="true" aria-label="Ersteinrichtung" onKeyDown={taste}>
      <div className="ee-rahmen">
        <header className="ee-kopf">
          <Logo groesse={30} />
          <div className="ee-titel">
            <b>Fenra Kelvo</b>
            <small>Ersteinrichtung</small>
          </div>
          <button type="button" className="knopf" aria-label="Schließen" disabled={beschaeftigt} onClick={onSchliessen}>
            <Icon name="x" />
          </button>
        </header>
        <h2>{ergebnis !== null ? 'Postfach verbunden' : 'Konto verbinden'}</h2>
        <p>
          {ergebnis !== null
            ? 'Der erste Abgleich läuft. Wie weit er ist, steht unten in der Statusleiste.'
            : 'Wähle den Zugang zu deinem Postfach. Kontakte und Kalender lassen sich bei IMAP und JMAP zusätzlich anbinden.'}
        </p>
        <div className="kf-karten" role="group" aria-label="Zugang">
          {WEGE.map(([w, text, icon]) => (
            <button key={w} type="button" className="kf-karte" aria-pressed={weg === w} disabled={beschaeftigt}
              onClick={() => {
                setWeg(w);
                setFehler(null);
              }}>
              <Icon name={icon} groesse={20} />
              {text}
            </button>
          ))}
        </div>
        {(ms || weg === 'manuell') && <p className="kf-status" role="status">{status}</p>}
        <label className="kf-feld">
          <span>E-Mail-Adresse</span>
          <input className="feld" type="email" value={adresse} placeholder="name@firma.de" disabled={beschaeftigt} autoComplete="off" spellCheck={false}
            onChange={(e) => setAdresse(e.target.value)} />
        </label>
        {weg === 'manuell' && (
          <fieldset className="kf-alles" disabled={beschaeftigt}>
            <EwsFelder werte={{ server, windows: windowsAnmeldung, benutzer, kennwort }} windowsMoeglich={windowsDa} onAendern={(n) => {
              if (n.server !== undefined) setServer(n.server);
              if (n.windows !== undefined) setWindowsAnmeldung(n.windows);
              if (n.benutzer !== undefined) setBenutzer(n.benutzer);
              if (n.kennwort !== undefined) setKennwort(n.kennwort);
            }} />
            <p className="klein farbe-quiet">
              {windowsAnmeldung
                ? 'Verwendet die Windows-Sitzung für diesen EWS-Server. Der Server muss Windows-Authentifizierung unterstützen.'
                : 'Verbindet über EWS. Das Kennwort wird im geschützten Anmeldespeicher dieses Geräts gespeichert.'}
            </p>
          </fieldset>
        )}
        {ms && <p className="klein farbe-quiet">Die Anmeldung läuft im Systembrowser. Ein Kennwort nimmt Fenra Kelvo dabei nie entgegen.</p>}
        {weg === 'imap' && <ImapFormular adresse={adresse} tage={tage} onLaeuft={setLaeuft} onVerbunden={formVerbunden} />}
        {weg === 'jmap' && <JmapFormular adresse={adresse} tage={tage} onLaeuft={setLaeuft} onVerbunden={formVerbunden} />}
        <div>
          <div className="klein">Davon aufbewahren</div>
          <Aufbewahrungswahl label="Davon aufbewahren" wert={tage} onWahl={setTage} gesperrt={beschaeftigt} />
          <div className="klein farbe-quiet">gilt ab dem ersten Abgleich</div>
        </div>
        {fehler && fehler.freigabe ? (
          <div className="kf-freigabe" role="group" aria-label="Freigabe im Mandanten">
            <p>Das Postfach ist erreichbar — in diesem Mandanten hat nur noch niemand zugestimmt. Ein Administrator gibt Fenra Kelvo einmal frei; danach meldet sich jeder ohne weitere Rückfrage an.</p>
            <div className="kf-reihe">
              <button type="button" className="knopf primaer" disabled={freigabeLaeuft || laeuft || !voll(adresse)} onClick={freigeben}>
                {freigabeLaeuft ? 'Warte auf die Freigabe …' : 'Ich bin Administrator — jetzt freigeben'}
              </button>
              <button type="button" className="knopf" onClick={() => kopieren(fehler.freigabe!)}>{kopiert ? 'kopiert' : 'Adresse für die IT kopieren'}</button>
            </div>
            <div className="kf-adressbox">{fehler.freigabe}</div>
            {kopierFehler && <p className="fehlerzeile" role="alert">Die Adresse liess sich nicht in die Zwischenablage legen: {kopierFehler}</p>}
            <p className="fehlerzeile" role="alert">{fehler.text}</p>
          </div>
        ) : fehler ? (
          <p className="fehlerzeile" role="alert">{fehler.text}</p>
        ) : null}
        {ergebnis !== null && (
          <>
            <div className="kf-gruen" role="status" ref={gruen}>
              <b>Verbunden</b>
              <div>{ergebnis}</div>
            </div>
            <p className="klein farbe-quiet">Der Assistent rechnet erst, wenn in den Einstellungen unter „Assistent“ ein Endpunkt und ein Modell eingetragen sind. Er führt nichts aus, ohne dass du es freigibst.</p>
          </>
        )}
        <footer className="ee-fuss">
          {ergebnis !== null ? (
            <button type="button" className="knopf primaer" ref={fertig} onClick={onSchliessen}>Fertig</button>
          ) : (
            <>
              <button type="button" className="knopf" disabled={beschaeftigt} onClick={onSchliessen}>Abbrechen</button>
              {(ms || weg === 'manuell') && (
                <button type="button" className="knopf primaer" disabled={!bereit} onClick={() => void verbinden()}>
                  {laeuft ? (ms ? 'Warte auf die Anmeldung …' : 'Prüfe Server und Anmeldung …') : 'Verbinden'}
                </button>
              )}
            </>
          )}
        </footer>
        {laeuft && ms && <p className="klein farbe-quiet">Die Anmeldung läuft im Browser. Fenra Kelvo wartet bis zu fünf Minuten.</p>}
      </div>
    </div>
  );
}
