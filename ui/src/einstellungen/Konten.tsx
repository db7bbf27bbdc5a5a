// The "Konten" page: the connected mailbox with its counts and retention,
// shared mailboxes, further own accounts, disconnecting and removing (with
// a warning before anything local-only is lost) and the dialog that adds an
// account or edits the access data of an IMAP or JMAP account.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { alsVerbindenFehler, api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { beschaeftigt } from '../komponenten/Beschaeftigt';
import { eingabeEnter, useDialogtasten } from '../komponenten/dialogtasten';
import { Icon } from '../komponenten/Icon';
import { useEigenes } from '../komponenten/ladestand';
import { Aufbewahrungswahl, EwsFelder, ImapFormular, JmapFormular, Mandantenfreigabe, Zaehlzeile } from '../konten/Formulare';
import {
  kontoart, protokollLabel, unversandtAus, unversandtZeile, verlusteBehalten, verlustZeile, voll, zahl, zustellung,
  type ImapEinstellungen, type JmapEinstellungen, type TrennVerlust, type Unversandt,
} from '../konten/formular';
import type { SeitenProps } from './typen';
import { JetztAbgleichen } from '../rahmen/JetztAbgleichen';
import { Block } from './bausteine';
import '../konten/konten.css';

export interface KontoEintrag {
  adresse: string;
  name: string;
  ordner: number;
  nachrichten: number;
  verbunden: boolean;
  protokoll: string;
  /** A shared mailbox: the account whose access it uses; else empty. */
  hauptkonto: string;
}
interface OrdnerZahl {
  total?: number;
  onlineTotal?: number;
}
interface Inventar {
  contacts: number;
  calendar: number;
  contactsConnected: boolean | null;
  calendarConnected: boolean | null;
}

const gleicheAdresse = (a: string | null | undefined, b: string | null | undefined) => (a ?? '').toLowerCase() === (b ?? '').toLowerCase();
const geteilt = (k: KontoEintrag) => k.protokoll.endsWith('-geteilt');

function kontenAus(roh: unknown): KontoEintrag[] {
  if (!Array.isArray(roh)) return [];
  return roh
    .filter((k) => k && typeof k.adresse === 'string')
    .map((k) => ({
      adresse: k.adresse, name: String(k.name ?? ''), ordner: Number(k.ordner ?? 0), nachrichten: Number(k.nachrichten ?? 0),
      verbunden: k.verbunden === true, protokoll: String(k.protokoll ?? ''), hauptkonto: String(k.hauptkonto ?? ''),
    }));
}

function anbindung(an: boolean | null, lokal: number): string {
  const stand = an === true ? 'angebunden' : an === false ? 'nicht angebunden' : 'Anbindungsstatus derzeit nicht verfügbar';
  return `${stand} · ${zahl(lokal)} lokal`;
}

// The core leaves the connection state open while a pass holds it; asked again after this.
const BESTAND_NACHFRAGE_MS = 2_000;

/** Contacts and events: connection state and local counts, reloaded with the stamp. */
function Bestand({ konto, stand }: { konto: string; stand: number }) {
  const [inventar, setInventar] = useState<Inventar | null | 'fehler'>(null);
  useEffect(() => {
    let weg = false;
    let nachfrage: ReturnType<typeof setTimeout> | undefined;
    setInventar(null);
    const fragen = () =>
      api.accountInventory(konto).then(
        (i: Inventar) => {
          if (weg) return;
          setInventar(i);
          if (i.contactsConnected === null || i.calendarConnected === null) nachfrage = setTimeout(fragen, BESTAND_NACHFRAGE_MS);
        },
        () => !weg && setInventar('fehler'),
      );
    fragen();
    return () => {
      weg = true;
      clearTimeout(nachfrage);
    };
  }, [konto, stand]);
  if (inventar === null) return <p className="klein farbe-quiet">Bestand wird geprüft …</p>;
  if (inventar === 'fehler') return <p className="klein farbe-quiet">Bestand derzeit nicht verfügbar</p>;
  return (
    <>
      <div className="kf-zaehl" role="row"><span role="rowheader">Kontakte</span><span role="cell">{anbindung(inventar.contactsConnected, inventar.contacts)}</span></div>
      <div className="kf-zaehl" role="row"><span role="rowheader">Termine</span><span role="cell">{anbindung(inventar.calendarConnected, inventar.calendar)}</span></div>
    </>
  );
}

type Art = 'exchange' | 'imap' | 'jmap' | 'graph';
interface Bearbeitung {
  art: 'imap' | 'jmap';
  adresse: string;
  einstellungen: ImapEinstellungen | JmapEinstellungen;
}

/** The dialog that adds an account, or edits an IMAP or JMAP account's access data. */
export function Kontodialog({ bearbeitung, onSchliessen, onVerbunden, onOnboard }: {
  bearbeitung: Bearbeitung | null;
  onSchliessen: () => void;
  onVerbunden: (konto: string | null) => void;
  onOnboard?: () => void;
}) {
  const [art, setArt] = useState<Art>(bearbeitung?.art ?? 'exchange');
  const [adresse, setAdresse] = useState(bearbeitung?.adresse ?? '');
  const [server, setServer] = useState('');
  const [benutzer, setBenutzer] = useState('');
  const [kennwort, setKennwort] = useState('');
  const [windows, setWindows] = useState(false);
  const [domaene, setDomaene] = useState<string | null>(null);
  const [erkennung, setErkennung] = useState('Windows-Domäne und Exchange-Daten werden geprüft …');
  const [tage, setTage] = useState(0);
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState<{ text: string; freigabe: string | null } | null>(null);
  const wurzel = useRef<HTMLDivElement>(null);
  const felder = useRef({ adresse, server, benutzer, kennwort });
  felder.current = { adresse, server, benutzer, kennwort };
  const gesperrt = laeuft || bearbeitung !== null;
  useDialogtasten(wurzel, onSchliessen, !laeuft);

  useEffect(() => {
    let weg = false;
    api.windowsIdentitaet().then(
      (i: { domaene: string | null; adresse: string | null; benutzer: string; ewsServer: string | null }) => {
        if (weg) return;
        if (!i?.domaene) {
          setErkennung('Keine Windows-Domäne erkannt. Exchange-Daten bitte selbst eintragen.');
          return;
        }
        setDomaene(i.domaene);
        const f = felder.current;
        if (!f.adresse && i.adresse) setAdresse(i.adresse);
        if (!f.benutzer && i.benutzer) setBenutzer(i.benutzer);
        if (!f.server && i.ewsServer) setServer(i.ewsServer);
        if (i.adresse && i.ewsServer && !f.kennwort) setWindows(true);
        setErkennung(
          i.ewsServer
            ? `Active Directory und Exchange erkannt (${i.domaene}). Angaben können geändert werden.`
            : `Active Directory erkannt (${i.domaene}); Exchange-Server bitte eintragen.`,
        );
      },
      () => !weg && setErkennung('Domänendaten derzeit nicht verfügbar. Angaben bitte selbst eintragen.'),
    );
    return () => {
      weg = true;
    };
  }, []);

  const fertig = (konto: string | null) => {
    setKennwort('');
    onVerbunden(konto);
    onSchliessen();
  };
  const ausfuehren = async (ruf: () => Promise<unknown>) => {
    setLaeuft(true);
    setFehler(null);
    try {
      const r = await ruf();
      fertig(typeof r === 'string' && r.includes('@') ? r : adresse.trim() || null);
    } catch (grund) {
      setFehler(alsVerbindenFehler(grund));
    } finally {
      setLaeuft(false);
    }
  };
  const exchange = () => ausfuehren(() => api.exchangeVerbinden(server, adresse.trim(), benutzer.trim(), kennwort, tage, windows));
  const microsoft = () => ausfuehren(() => api.kontoVerbinden(adresse.trim() || null, tage));
  const exchangeBereit = voll(server) && voll(adresse) && (windows || kennwort !== '') && !laeuft;
  const formFertig = () => fertig(adresse.trim());
  // Enter in the address or an Exchange field connects when the button is enabled; the forms handle their own.
  const taste = (e: KeyboardEvent) => {
    if (!eingabeEnter(e)) return;
    e.preventDefault();
    if (art === 'imap' || art === 'jmap') wurzel.current?.querySelector<HTMLButtonElement>('.kf-formular .knopf.primaer:not(:disabled)')?.click();
    else if (art === 'exchange' && exchangeBereit) void exchange();
    else if (art === 'graph' && !laeuft) void microsoft();
  };

  return (
    <div className="schicht" onMouseDown={(e) => e.target === e.currentTarget && !laeuft && onSchliessen()}>
      <div ref={wurzel} className="dialog ks-dialog" role="dialog" aria-modal="true" aria-label={bearbeitung ? 'Kontozugang bearbeiten' : 'Neues Konto hinzufügen'}
        onKeyDown={taste}>
        <h2 style={{ display: 'flex', alignItems: 'center' }}>
          {bearbeitung ? 'Kontozugang bearbeiten' : 'Neues Konto hinzufügen'}
          <button type="button" className="knopf" style={{ marginLeft: 'auto' }} aria-label="Schließen" disabled={laeuft} onClick={onSchliessen}>
            <Icon name="x" />
          </button>
        </h2>
        <div className="segmente" role="group" aria-label="Kontoart" style={{ width: 'fit-content', marginBottom: 10 }}>
          {([['exchange', 'Exchange'], ['imap', 'IMAP / SMTP'], ['jmap', 'JMAP'], ['graph', 'Microsoft 365']] as [Art, string][]).map(([a, text]) => (
            <button key={a} type="button" aria-pressed={a === art} disabled={gesperrt}
              onClick={() => {
                setArt(a);
                setFehler(null);
              }}>
              {text}
            </button>
          ))}
        </div>
        <div className="kf-formular">
          <label className="kf-feld">
            <span>E-Mail-Adresse</span>
            <input className="feld" type="email" value={adresse} disabled={gesperrt} placeholder="name@firma.de" spellCheck={false} autoComplete="off"
              onChange={(e) => setAdresse(e.target.value)} />
          </label>
          {art === 'exchange' && (
            <fieldset className="kf-alles" disabled={laeuft}>
              <p className="kf-status" role="status">{erkennung}</p>
              <EwsFelder werte={{ server, windows, benutzer, kennwort }} windowsMoeglich={!!domaene} onAendern={(n) => {
                if (n.server !== undefined) setServer(n.server);
                if (n.windows !== undefined) setWindows(n.windows);
                if (n.benutzer !== undefined) setBenutzer(n.benutzer);
                if (n.kennwort !== undefined) setKennwort(n.kennwort);
              }} />
              <button type="button" className="knopf primaer" style={{ alignSelf: 'flex-start' }} disabled={!exchangeBereit} onClick={() => void exchange()}>
                {laeuft ? 'Prüfe Server und Anmeldung …' : 'Exchange-Postfach verbinden'}
              </button>
              <p className="klein farbe-quiet">
                {windows
                  ? 'Verwendet die aktuelle Windows-Sitzung für diesen EWS-Server. Der Server muss Windows-Authentifizierung unterstützen.'
                  : 'Verbindet über EWS. Das Kennwort geht in den geschützten Anmeldespeicher dieses Geräts; neue Post meldet der Server von selbst (Push).'}
              </p>
            </fieldset>
          )}
          {art === 'imap' && (
            <ImapFormular adresse={adresse} tage={bearbeitung ? null : tage} start={bearbeitung?.art === 'imap' ? (bearbeitung.einstellungen as ImapEinstellungen) : null}
              onLaeuft={setLaeuft} onVerbunden={formFertig} />
          )}
          {art === 'jmap' && (
            <JmapFormular adresse={adresse} tage={bearbeitung ? null : tage} start={bearbeitung?.art === 'jmap' ? (bearbeitung.einstellungen as JmapEinstellungen) : null}
              onLaeuft={setLaeuft} onVerbunden={formFertig} />
          )}
          {art === 'graph' && (
            <div className="kf-reihe" style={{ alignItems: 'center' }}>
              <button type="button" className="knopf primaer" disabled={laeuft} onClick={() => void microsoft()}>
                {laeuft ? 'Warte auf die Anmeldung …' : 'Microsoft-Postfach verbinden'}
              </button>
              <button type="button" className="knopf" disabled={laeuft}
                onClick={() => {
                  onSchliessen();
                  onOnboard?.();
                }}>
                Anderes Konto
              </button>
              {laeuft && <p className="klein farbe-quiet">Die Anmeldung läuft im Browser. Fenra Kelvo wartet bis zu fünf Minuten.</p>}
            </div>
          )}
          {bearbeitung ? (
            <p className="klein farbe-quiet">Der bisherige Aufbewahrungszeitraum bleibt erhalten.</p>
          ) : (
            <div>
              <div className="klein">Davon aufbewahren</div>
              <Aufbewahrungswahl label="Davon aufbewahren" wert={tage} onWahl={setTage} gesperrt={laeuft} />
              <div className="klein farbe-quiet">gilt ab dem ersten Abgleich</div>
            </div>
          )}
          {fehler?.freigabe ? (
            <Mandantenfreigabe text={fehler.text} freigabe={fehler.freigabe} adresse={adresse} onFreigegeben={() => void microsoft()} />
          ) : fehler ? (
            <p className="fehlerzeile" role="alert">{fehler.text}</p>
          ) : null}
        </div>
      </div>
    </div>
  );
}

// Local-only notes and tasks per mailbox, named the same way by "Trennen" and "Entfernen".
function Verlustliste({ eintraege, tat = 'Trennen' }: { eintraege: TrennVerlust[]; tat?: 'Trennen' | 'Entfernen' }) {
  return (
    <>
      <p>Sie stehen nur auf diesem Rechner — Fenra Kelvo gleicht sie mit keinem Anbieter ab. Nach dem {tat} sind sie endgültig weg:</p>
      <ul>
        {eintraege.map((v) => <li key={v.konto}>{verlustZeile(v)}</li>)}
      </ul>
    </>
  );
}

interface Verlustdialog {
  eintraege: TrennVerlust[] | null;
  weitere: string[];
  // Unsent mail named here goes with its account; nothing else may.
  unversandt: (Unversandt & { konto: string })[];
}

export function Konten({ stand, onKontoWechsel, onOnboard }: SeitenProps) {
  const [aktuell, setAktuell] = useState<string | null>(null);
  const [ordner, setOrdner] = useState<OrdnerZahl[]>([]);
  const [tage, setTage] = useState(0);
  const [konten, setKonten] = useState<KontoEintrag[]>([]);
  const [geladen, setGeladen] = useState(false);
  const [ladeFehler, setLadeFehler] = useState<string | null>(null);
  const [fehler, setFehler] = useState<string | null>(null);
  const [pruefen, setPruefen] = useState(false);
  const [verlust, setVerlust] = useState<Verlustdialog | null>(null);
  const [trennt, setTrennt] = useState(false);
  const [dialog, setDialog] = useState<{ bearbeitung: Bearbeitung | null } | null>(null);
  const [erneuern, setErneuern] = useState(false);
  const [msFehler, setMsFehler] = useState<{ text: string; freigabe: string | null } | null>(null);
  const [teilAdresse, setTeilAdresse] = useState('');
  const [teilHaupt, setTeilHaupt] = useState('');
  const [teilLaeuft, setTeilLaeuft] = useState(false);
  const [teilFehler, setTeilFehler] = useState<string | null>(null);
  // `verluste`: what goes with the account as "Trennen" names it; undefined while asked for.
  const [entfernen, setEntfernen] = useState<{ konto: KontoEintrag; laeuft: boolean; fehler: string | null; verluste?: TrennVerlust[] | null } | null>(null);
  const [neu, setNeu] = useState(0);
  // A reload begun before a retention choice was stored would show the old one.
  const eigenes = useEigenes<'tage'>();

  useEffect(() => {
    let weg = false;
    const marke = eigenes.marke();
    Promise.all([
      api.kontoAktuell().then((k: unknown) => (typeof k === 'string' && k ? k : null), () => null),
      api.folders(null).then((o: unknown) => (Array.isArray(o) ? (o as OrdnerZahl[]) : []), () => []),
      api.aufbewahrung().then((t: unknown) => (typeof t === 'number' ? t : 0), () => 0),
      api.konten().then(kontenAus, (grund: unknown) => fehlerText(grund)),
    ]).then(([k, o, t, liste]) => {
      if (weg) return;
      setAktuell(k);
      setOrdner(o);
      if (!eigenes.seit(marke, 'tage')) setTage(t);
      // Unasked, the accounts are not known to be none: the card says why instead.
      setKonten(typeof liste === 'string' ? [] : liste);
      setLadeFehler(typeof liste === 'string' ? liste : null);
      setGeladen(true);
    });
    return () => {
      weg = true;
    };
  }, [stand, neu]);

  const wechsel = (entfernt?: string[]) => {
    setNeu((n) => n + 1);
    onKontoWechsel(entfernt);
  };
  const haupt = konten.find((k) => gleicheAdresse(k.adresse, aktuell)) ?? konten.find((k) => k.verbunden);
  const protokoll = haupt?.protokoll;
  const geteilte = konten.filter(geteilt);
  const eigene = konten.filter((k) => !geteilt(k) && !k.verbunden && !gleicheAdresse(k.adresse, aktuell));
  const hauptkonten = konten.filter((k) => k.protokoll === 'ews' || k.protokoll === 'graph');
  // Disconnecting removes this account alone, with the shared mailboxes that use its access.
  const mitGetrennt = konten.filter((k) => geteilt(k) && gleicheAdresse(k.hauptkonto, aktuell)).map((k) => k.adresse);
  const betroffen = (konto: string) => gleicheAdresse(konto, aktuell) || mitGetrennt.some((k) => gleicheAdresse(k, konto));

  const trennen = async (verwerfen: string[] = []) => {
    if (!aktuell) return;
    setTrennt(true);
    try {
      await api.kontoEntfernen(aktuell, verwerfen.length ? verwerfen : undefined);
      setAktuell(null);
      setFehler(null);
      wechsel([aktuell, ...mitGetrennt]);
    } catch (grund) {
      setFehler(fehlerText(grund));
    } finally {
      setTrennt(false);
      setVerlust(null);
    }
  };

  const trennenPruefen = async () => {
    if (pruefen) return;
    setPruefen(true);
    let eintraege: TrennVerlust[] | null;
    let unversandt: Verlustdialog['unversandt'] = [];
    try {
      const roh = await api.trennenVerlust();
      const liste: TrennVerlust[] = (Array.isArray(roh) ? roh : []).filter((v: TrennVerlust) => betroffen(v.konto));
      eintraege = verlusteBehalten(liste);
      unversandt = unversandtAus(liste);
    } catch {
      eintraege = null;
    }
    setPruefen(false);
    if (eintraege === null || eintraege.length > 0 || unversandt.length > 0 || mitGetrennt.length > 0) setVerlust({ eintraege, weitere: mitGetrennt, unversandt });
    else void trennen();
  };

  const bearbeiten = async (konto: KontoEintrag) => {
    setFehler(null);
    const art = konto.protokoll === 'jmap' ? 'jmap' : 'imap';
    try {
      const einstellungen = art === 'jmap' ? await api.jmapEinstellungen(konto.adresse) : await api.imapEinstellungen(konto.adresse);
      setDialog({ bearbeitung: { art, adresse: konto.adresse, einstellungen } });
    } catch (grund) {
      setFehler(fehlerText(grund));
    }
  };

  const rechteErneuern = async () => {
    setErneuern(true);
    setMsFehler(null);
    try {
      await api.kontoVerbinden(aktuell, tage);
      wechsel();
    } catch (grund) {
      setMsFehler(alsVerbindenFehler(grund));
    } finally {
      setErneuern(false);
    }
  };

  const aufbewahren = async (neuTage: number) => {
    const vorher = tage;
    eigenes.merken('tage');
    setTage(neuTage);
    setFehler(null);
    try {
      await api.setAufbewahrung(neuTage);
    } catch (grund) {
      // The write was refused: show what is stored and why.
      setFehler(fehlerText(grund));
      setTage(await api.aufbewahrung().then((t: unknown) => (typeof t === 'number' ? t : vorher), () => vorher));
    } finally {
      eigenes.merken('tage');
    }
  };

  const teilen = async () => {
    setTeilLaeuft(true);
    setTeilFehler(null);
    try {
      await api.geteiltesPostfach(teilAdresse.trim(), teilHaupt || aktuell);
      setTeilAdresse('');
      wechsel();
    } catch (grund) {
      setTeilFehler(fehlerText(grund));
    } finally {
      setTeilLaeuft(false);
    }
  };

  const entfernenFragen = (konto: KontoEintrag) => {
    setEntfernen({ konto, laeuft: false, fehler: null });
    const setzen = (verluste: TrennVerlust[] | null) => setEntfernen((e) => (e && e.konto === konto ? { ...e, verluste } : e));
    api.trennenVerlust().then(
      (roh: unknown) => setzen(verlusteBehalten((Array.isArray(roh) ? roh : []).filter((v: TrennVerlust) => gleicheAdresse(v.konto, konto.adresse)))),
      () => setzen(null),
    );
  };

  const entfernenBestaetigt = async () => {
    if (!entfernen) return;
    const { konto } = entfernen;
    setEntfernen({ ...entfernen, laeuft: true, fehler: null });
    const frei = beschaeftigt(`„${konto.adresse}" wird getrennt …`);
    try {
      await api.kontoEntfernen(konto.adresse);
      frei();
      setEntfernen(null);
      wechsel([konto.adresse]);
    } catch (grund) {
      frei();
      if (geteilt(konto)) {
        setEntfernen(null);
        setTeilFehler(fehlerText(grund));
      } else setEntfernen({ konto, laeuft: false, fehler: fehlerText(grund) });
    }
  };

  const lokal = ordner.reduce((s, o) => s + Number(o.total ?? 0), 0);
  const online = ordner.reduce((s, o) => s + Number(o.onlineTotal ?? 0), 0);

  return (
    <div className="es-inhalt">
      {aktuell ? (
        <section className="karte ks-karte" aria-label="Verbundenes Postfach">
          <div className="ks-kopf">
            <b>{aktuell}</b>
            <span className="ks-marke">{protokollLabel(protokoll)}</span>
            <span className="ks-marke">{zustellung(protokoll)}</span>
            <span className="ks-marke farbe-good">verbunden</span>
            <span className="ks-rechts">
              <button type="button" className="knopf gefahr" title="Entfernt auch die lokale Kopie. Die Post bleibt beim Anbieter." aria-busy={pruefen}
                onClick={() => void trennenPruefen()} disabled={trennt}>
                {pruefen ? 'wird geprüft …' : 'Trennen'}
              </button>
            </span>
          </div>
          {(protokoll === 'imap' || protokoll === 'jmap') && haupt && (
            <button type="button" className="knopf" style={{ alignSelf: 'flex-start' }} onClick={() => void bearbeiten(haupt)}>
              Server, Kontakte und Kalender bearbeiten
            </button>
          )}
          {protokoll === 'graph' && (
            <div>
              <button type="button" className="knopf" disabled={erneuern} onClick={() => void rechteErneuern()}>
                {erneuern ? 'Warte auf Microsoft …' : 'Microsoft-Rechte erneuern'}
              </button>
              <p className="klein farbe-quiet">Öffnet die Microsoft-Anmeldung. Deine lokale Post und Aufbewahrung bleiben erhalten.</p>
              {msFehler?.freigabe ? (
                <Mandantenfreigabe text={msFehler.text} freigabe={msFehler.freigabe} adresse={aktuell} onFreigegeben={() => void rechteErneuern()} />
              ) : msFehler ? (
                <p className="fehlerzeile" role="alert">{msFehler.text}</p>
              ) : null}
            </div>
          )}
          <div role="table" aria-label="Bestand">
            <div className="kf-zaehl klein farbe-quiet" role="row"><span role="columnheader" /><span role="columnheader">hier</span><span role="columnheader">beim Anbieter</span></div>
            <div className="kf-zaehl" role="row"><span role="rowheader">Ordner</span><span role="cell">{zahl(ordner.length)}</span><span role="cell">{zahl(ordner.length)}</span></div>
            <Zaehlzeile label="Nachrichten" lokal={lokal} server={online} />
            <Bestand konto={aktuell} stand={stand + neu} />
          </div>
          <div className="es-knoepfe">
            <JetztAbgleichen />
            <span className="klein farbe-quiet">Kontakte, Termine und Aufgaben kommen gleich nach dem Verbinden, danach alle 15 Minuten.</span>
          </div>
          {tage > 0 && <p className="klein">Rechts steht der Bestand beim Anbieter. Fenra Kelvo holt die letzten {tage} Tage — Älteres bleibt dort liegen.</p>}
          <div>
            <div className="klein">Aufbewahren</div>
            <Aufbewahrungswahl label="Aufbewahren" wert={tage} onWahl={(t) => void aufbewahren(t)} />
            <div className="klein farbe-quiet">greift beim nächsten Abgleich</div>
          </div>
          {fehler && <p className="fehlerzeile" role="alert">{fehler}</p>}
        </section>
      ) : geladen && ladeFehler !== null ? (
        <section className="karte ks-karte" aria-label="Postfächer nicht abrufbar">
          <b>Welche Postfächer verbunden sind, liess sich nicht abrufen.</b>
          <p className="fehlerzeile" role="alert">{ladeFehler}</p>
        </section>
      ) : geladen ? (
        <section className="karte ks-karte" aria-label="Kein Postfach">
          <b>Noch kein Postfach verbunden.</b>
          <p className="klein farbe-quiet">Bis dahin bleibt Fenra Kelvo leer — erfundene Post zeigt es nicht.</p>
          {fehler && <p className="fehlerzeile" role="alert">{fehler}</p>}
        </section>
      ) : null}

      {(protokoll === 'ews' || protokoll === 'graph') && (
        <Block titel="Freigegebene Postfächer">
          {geteilte.map((k) => (
            <div key={k.adresse} className="ks-zeile">
              <div>
                <span>{k.adresse}</span>
                <span className="klein farbe-quiet">{zahl(k.nachrichten)} Nachrichten in {zahl(k.ordner)} Ordnern</span>
              </div>
              <button type="button" className="knopf" title="Entfernt das Postfach samt lokaler Kopie. Die Freigabe im Exchange bleibt."
                onClick={() => entfernenFragen(k)}>
                Entfernen
              </button>
            </div>
          ))}
          <div className="es-knoepfe">
            {hauptkonten.length > 1 && (
              <select className="feld" aria-label="Hauptkonto" value={teilHaupt || aktuell || ''} onChange={(e) => setTeilHaupt(e.target.value)}>
                {hauptkonten.map((k) => <option key={k.adresse} value={k.adresse}>{k.adresse}</option>)}
              </select>
            )}
            <input className="feld" aria-label="Adresse des freigegebenen Postfachs" placeholder="team@firma.de" value={teilAdresse} disabled={teilLaeuft}
              onChange={(e) => setTeilAdresse(e.target.value)} />
            <button type="button" className="knopf primaer" disabled={!voll(teilAdresse) || teilLaeuft} onClick={() => void teilen()}>
              {teilLaeuft ? 'Prüfe Freigabe …' : 'Hinzufügen'}
            </button>
          </div>
          {teilFehler && <p className="fehlerzeile" role="alert">{teilFehler}</p>}
          <p className="klein farbe-quiet">Ohne Kennwort — es gilt deine Anmeldung, das Postfach muss dir im Exchange mit Vollzugriff freigegeben sein. Bei Microsoft 365 muss zusätzlich die Freigabe für Graph zugestimmt sein.</p>
        </Block>
      )}

      {eigene.length > 0 && (
        <Block titel="Weitere eigene Konten">
          {eigene.map((k) => (
            <div key={k.adresse} className="ks-zeile">
              <div>
                <span>{k.adresse}</span>
                <span className="klein farbe-quiet">{kontoart(k.protokoll)} · {zahl(k.nachrichten)} Nachrichten in {zahl(k.ordner)} Ordnern</span>
              </div>
              {(k.protokoll === 'imap' || k.protokoll === 'jmap') && (
                <button type="button" className="knopf" onClick={() => void bearbeiten(k)}>Bearbeiten</button>
              )}
              <button type="button" className="knopf" title="Löscht die lokale Kopie. Die Post bleibt beim Anbieter."
                onClick={() => entfernenFragen(k)}>
                Entfernen
              </button>
            </div>
          ))}
        </Block>
      )}

      <div className="es-knoepfe" style={{ marginTop: 12 }}>
        <button type="button" className="knopf primaer" onClick={() => setDialog({ bearbeitung: null })}>
          <Icon name="plus" /> Neues Konto hinzufügen
        </button>
      </div>

      {dialog && (
        <Kontodialog bearbeitung={dialog.bearbeitung} onSchliessen={() => setDialog(null)} onOnboard={onOnboard}
          onVerbunden={(konto) => {
            if (konto) setAktuell(konto);
            wechsel();
          }} />
      )}

      {verlust && (
        <Bestaetigungsdialog
          titel={verlust.eintraege && verlust.eintraege.length === 0
            ? (verlust.unversandt.length > 0 ? 'Trennen verwirft ungesendete Nachrichten' : 'Trennen entfernt auch freigegebene Postfächer')
            : 'Trennen nimmt Notizen und Aufgaben mit'}
          bestaetigen="Trotzdem trennen" icon="plugs" laeuft={trennt} breite={520}
          onAbbruch={() => setVerlust(null)} onBestaetigen={() => void trennen(verlust.unversandt.map((u) => u.marke))}
          hinweis="Nachrichten, Kontakte und Termine kommen beim nächsten Verbinden wieder.">
          {verlust.eintraege === null ? (
            <p>Was dabei verlorengeht, liess sich gerade nicht nachsehen — der Kern gleicht ab. Notizen und Aufgaben stehen nur auf diesem Rechner; alles andere holt der nächste Abgleich zurück.</p>
          ) : verlust.eintraege.length > 0 ? (
            <Verlustliste eintraege={verlust.eintraege} />
          ) : null}
          {verlust.unversandt.length > 0 && (
            <>
              <p>Noch nicht gesendet — mit dem Trennen verworfen, Fenra Kelvo sendet sie danach nicht mehr:</p>
              <ul>
                {verlust.unversandt.map((u) => <li key={`${u.konto} ${u.marke}`}>{unversandtZeile(u)}</li>)}
              </ul>
            </>
          )}
          {verlust.weitere.length > 0 && <p>Mit getrennt werden auch: {verlust.weitere.join(', ')}.</p>}
        </Bestaetigungsdialog>
      )}

      {entfernen && (
        <Bestaetigungsdialog
          titel={`„${entfernen.konto.adresse}“ entfernen?`}
          text={geteilt(entfernen.konto)
            ? 'Das freigegebene Postfach wird samt lokaler Kopie entfernt. Die Freigabe im Exchange bleibt bestehen — hinzufügen geht jederzeit wieder.'
            : 'Die lokale Kopie wird gelöscht — Nachrichten, Volltextindex und alles, was daran hängt. Die Post bleibt beim Anbieter.'}
          hinweis="Das dauert eine halbe Minute und lässt sich nicht abbrechen. Notizen und Aufgaben dieses Postfachs gehen mit."
          bestaetigen="Entfernen" laeuft={entfernen.laeuft}
          onAbbruch={() => setEntfernen(null)} onBestaetigen={() => void entfernenBestaetigt()}>
          {entfernen.verluste && entfernen.verluste.length > 0 && <Verlustliste eintraege={entfernen.verluste} tat="Entfernen" />}
          {entfernen.fehler && <p className="fehlerzeile" role="alert">{entfernen.fehler}</p>}
        </Bestaetigungsdialog>
      )}
    </div>
  );
}
