// The main window: title bar, navigation rail, one work area at a time, the
// status line and the overlays; it owns the synchronisation rhythm.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, editorEndungenSetzen, fehlerText, isLive } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Logo } from '../komponenten/Logo';
import { Busy } from '../komponenten/Beschaeftigt';
import { assistentAn, useSpeicher } from '../speicher/speicher';
import { edition } from '../speicher/darstellung';
import { useAbgleich } from './abgleich';
import { Statuszeile } from './Statuszeile';
import { Leiste, type Vorlage } from '../moebel/Leiste';
import { AnsichtPopover } from '../moebel/AnsichtPopover';
import { Rueckmeldung } from '../moebel/Rueckmeldung';
import { Erinnerungen } from '../moebel/Erinnerungen';
import { McpFreigaben } from '../mcp/McpFreigaben';
import { adressenVeraltet, adressenVorladen } from '../moebel/adressen';
import { useUpdateVerfuegbar } from './update';
import { useDarstellungsprops } from './einstellungsprops';
import { tastenkuerzel } from './tastenkuerzel';
import { editorOeffnen } from '../api/oeffnen';
import { Nachrichtenansicht } from '../mail/Nachrichtenansicht';
import { nachrichtenspeicher } from '../mail/speicher';
import { Kalenderansicht } from '../kalender/Kalenderansicht';
import { Kontaktansicht } from '../kontakte/Kontaktansicht';
import { Aufgabenansicht } from '../aufgaben/Aufgabenansicht';
import { Notizansicht } from '../notizen/Notizansicht';
import { Dateiansicht } from '../dateien/Dateiansicht';
import { pdfVorwaermen } from '../dokumente/pdf';
import { KONTO_TRENNER, POSTAUSGANG_WAHL, zerlegeOrdner } from '../api/hilfen';
import { Chatfenster } from '../mitarbeiter/Chatfenster';
import { Uebersichtslader } from '../mitarbeiter/Uebersicht';
import { Suchpalette } from '../mail/Suchpalette';
import { Verfassen, type VerfassenProps } from '../mail/Verfassen';
import { Ersteinrichtung } from '../konten/Ersteinrichtung';
import { Relaydialog } from '../spam/Relaydialog';
import { Quarantaeneseite } from '../spam/Quarantaeneseite';
import { Oberflaechenauftraege } from './Oberflaechenauftraege';
import { Pluginbruecke } from '../plugins/Pluginbruecke';
import { PluginSeite } from '../plugins/PluginSeite';
import { Titelknoepfe } from '../plugins/Titelknoepfe';
import { usePluginwahl } from '../plugins/pluginwahl';

const Einstellungen = lazy(() => import('../einstellungen/einstellungen'));

/** What the search palette offers besides mail: the pages that have no tile of their own. */
const PALETTENBEFEHLE = (zeigen: (b: Bereich) => void) => [{ titel: 'Übersicht', ausfuehren: () => zeigen('overview') }];

export type Bereich = 'mail' | 'kalender' | 'kontakte' | 'aufgaben' | 'notizen' | 'dateien' | 'einstellungen' | 'plugins' | 'spam' | 'overview';
export const TITEL: Record<Bereich, string> = {
  mail: 'Posteingang', kalender: 'Kalender', kontakte: 'Kontakte', aufgaben: 'Aufgaben', notizen: 'Notizen',
  dateien: 'Dateien', einstellungen: 'Einstellungen', plugins: 'Plugin', spam: 'Spam', overview: 'Kel-Übersicht',
};
const ART_ZU_BEREICH: Record<string, Bereich> = { aufgabe: 'aufgaben', kontakt: 'kontakte', termin: 'kalender', notiz: 'notizen', dokument: 'dateien' };
export const ABSCHNITT_AUS_WUNSCH: Record<string, string> = {
  accounts: 'konten', signatures: 'signaturen', rules: 'regeln', auto_reply: 'abwesenheit', assistant: 'ki',
  appearance: 'ansicht', connections: 'anbindungen', plugins: 'erweiterungen', privacy: 'ueber',
};

export function Hauptfenster() {
  const abgleich = useAbgleich();
  const [bereich, setBereich] = useState<Bereich>('mail');
  const [fassung, setFassung] = useState('');
  const [vorlagen, setVorlagen] = useState<Vorlage[]>([]);
  const [palette, setPalette] = useState(false);
  const [ansicht, setAnsicht] = useState(false);
  const [rueckmeldung, setRueckmeldung] = useState(false);
  const [abschnitt, setAbschnitt] = useState<{ name: string; nummer: number }>({ name: 'konten', nummer: 0 });
  // Each request counts up, so the same section can be asked for twice.
  const einstellungenOeffnen = useCallback((wunsch: unknown) => {
    setAbschnitt((a) => ({ name: (Object.hasOwn(ABSCHNITT_AUS_WUNSCH, String(wunsch)) ? ABSCHNITT_AUS_WUNSCH[String(wunsch)] : 'konten'), nummer: a.nummer + 1 }));
    setBereich('einstellungen');
  }, []);
  const pluginwahl = usePluginwahl(() => setBereich('plugins'));
  const [ordnerKey, setOrdnerKey] = useState<string | null>(null);
  const [mailKey, setMailKey] = useState<string | null>(null);
  const ordnerKeyJetzt = useRef(ordnerKey);
  ordnerKeyJetzt.current = ordnerKey;
  const [verfassen, setVerfassen] = useState<Omit<VerfassenProps, 'onSchliessen'> | null>(null);
  const [ersteinrichtung, setErsteinrichtung] = useState(false);
  const assistent = useSpeicher(assistentAn);
  const chatAuswahl = useMemo(() => {
    if (bereich !== 'mail' || !mailKey) return null;
    const { konto, id } = zerlegeOrdner(mailKey);
    return { art: 'mail', kennung: id, konto: konto ?? '' };
  }, [bereich, mailKey]);
  const ed = useSpeicher(edition);
  const update = useUpdateVerfuegbar();
  const darstellung = useDarstellungsprops();

  useEffect(() => {
    api.fassung().then((f: unknown) => setFassung(typeof f === 'string' ? f : ''), () => setFassung(''));
    api.pluginEditor().then(
      (e: { da?: boolean; endungen?: string[]; vorlagen?: unknown[]; name?: string }) => {
        editorEndungenSetzen(e?.da && Array.isArray(e.endungen) ? e.endungen : []);
        setVorlagen(e?.da && Array.isArray(e.vorlagen) ? e.vorlagen.map((v) => (typeof v === 'string' ? { endung: v } : v) as Vorlage) : []);
      },
      () => editorEndungenSetzen([]),
    );
    // Without any mailbox the first-run dialog leads to one.
    if (isLive) api.konten().then((k: unknown) => Array.isArray(k) && k.length === 0 && setErsteinrichtung(true), () => {});
    const adressUhr = window.setTimeout(adressenVorladen, 4000);
    const pdfWarm = pdfVorwaermen();
    return () => {
      window.clearTimeout(adressUhr);
      pdfWarm();
    };
  }, []);

  // Every change of the core's data may bring addresses: the next suggestion reloads them.
  useEffect(() => {
    if (abgleich.aenderung > 0) adressenVeraltet();
  }, [abgleich.aenderung]);

  // After an account was connected, changed or removed: a folder key of a mailbox that went, or a bare
  // key of a main account that is no longer the main one, goes with it (the mail view then opens
  // the main inbox), and the suggestions learn the new addresses.
  const kontoWechsel = useCallback((entfernt: string[] = []) => {
    // A removed mailbox's open folder goes at once: a list load meanwhile would ask the core for a
    // folder of no account and show it as empty.
    const offen = ordnerKeyJetzt.current;
    const speicher = nachrichtenspeicher();
    if (offen && offen !== POSTAUSGANG_WAHL && speicher.ordnerGehtMit(offen, entfernt)) {
      setOrdnerKey(null);
      setMailKey(null);
    }
    speicher.weitereEntfernt(entfernt);
    abgleich.passStarten();
    // Contacts, events and tasks of a new or changed account come now, not with the next round.
    if (entfernt.length === 0) abgleich.zubehoerStarten();
    adressenVeraltet();
    void adressenVorladen();
    const gleich = (a: unknown, b: string | null) => String(a ?? '').toLowerCase() === (b ?? '').toLowerCase();
    Promise.all([api.konten(), api.kontoAktuell()]).then(([l, haupt]: [unknown, unknown]) => {
      const key = ordnerKeyJetzt.current;
      if (!key || key === POSTAUSGANG_WAHL || !Array.isArray(l)) return;
      const { konto } = zerlegeOrdner(key);
      const cache = nachrichtenspeicher();
      const weg = konto
        ? !l.some((k: { adresse?: unknown }) => gleich(k?.adresse, konto))
        : cache.ordnerGeholt && !gleich(typeof haupt === 'string' ? haupt : '', cache.konto);
      if (!weg) return;
      setOrdnerKey(null);
      setMailKey(null);
    }, () => {});
  }, [abgleich]);

  // Requests between views.
  useEffect(() => {
    const oeffnen = (e: Event) => {
      const d = (e as CustomEvent).detail ?? {};
      if (d.art === 'mail') {
        const kennung = String(d.kennung ?? '');
        setMailKey(d.konto ? `${d.konto}${KONTO_TRENNER}${kennung}` : kennung);
        setBereich('mail');
      } else if (ART_ZU_BEREICH[d.art]) setBereich(ART_ZU_BEREICH[d.art]);
    };
    // A prepared mail: the detail is the compose start record.
    const entwurf = (e: Event) => {
      const d = (e as CustomEvent).detail ?? {};
      setVerfassen({ start: d, mailId: d.mailId ?? '', konto: d.konto ?? '', modus: d.modus ?? 'antwort' });
    };
    window.addEventListener('kelvo-oeffnen', oeffnen);
    window.addEventListener('kelvo-entwurf-oeffnen', entwurf);
    return () => {
      window.removeEventListener('kelvo-oeffnen', oeffnen);
      window.removeEventListener('kelvo-entwurf-oeffnen', entwurf);
    };
  }, []);

  // Ctrl and ⌘ count alike.
  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      const mod = e.ctrlKey || e.metaKey;
      if (mod && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setPalette((p) => !p);
      } else if (mod && e.key.toLowerCase() === 'n' && !e.shiftKey && !e.altKey) {
        e.preventDefault();
        setVerfassen((v) => v ?? { mailId: '', modus: 'antwort' });
      } else if (e.key === 'Escape') {
        setPalette(false);
        setAnsicht(false);
      }
    };
    window.addEventListener('keydown', taste);
    return () => window.removeEventListener('keydown', taste);
  }, []);

  const neuesDokument = useCallback(
    async (v: Vorlage) => {
      try {
        await editorOeffnen(await api.bearbeitungNeu(v.endung));
        abgleich.hinweisSetzen('Neues Dokument', null);
      } catch (grund) {
        abgleich.hinweisSetzen('Neues Dokument', fehlerText(grund));
      }
    },
    [abgleich],
  );

  // The mailbox chosen in the mail view; the tasks view shows its tasks.
  const gewaehltesKonto = ordnerKey && ordnerKey !== POSTAUSGANG_WAHL ? zerlegeOrdner(ordnerKey).konto ?? null : null;
  // The palette searches the folder open in the mail view (not the outbox).
  const offenerOrdner = bereich === 'mail' && ordnerKey && ordnerKey !== POSTAUSGANG_WAHL ? zerlegeOrdner(ordnerKey) : null;
  const assistentTip = assistent ? 'Assistent ausblenden' : ed === 'office' ? 'Kel fragen' : 'Assistent einblenden';
  return (
    <div className="haupt">
      <header className="titelleiste">
        <Logo />
        <span className="name">Fenra Kelvo</span>
        <button className="suchknopf" onClick={() => setPalette(true)}>
          <span><Icon name="magnifying-glass" /> Suchen oder Befehl eingeben</span>
          <kbd>{tastenkuerzel()[0].tasten}</kbd>
        </button>
        <div className="knopfgruppe">
          <button className="knopf" data-tip={assistentTip} aria-label={assistentTip} aria-pressed={assistent} onClick={() => assistentAn.setzen(!assistent)}>
            <Icon name="sparkle" />
          </button>
          <Titelknoepfe />
          <button className="knopf" data-tip="Rückmeldung geben" aria-label="Rückmeldung geben" onClick={() => setRueckmeldung(true)}>
            <Icon name="megaphone" />
          </button>
          <button className="knopf" data-tip="Ansicht" aria-label="Ansicht" aria-pressed={ansicht} onClick={() => setAnsicht((a) => !a)}>
            <Icon name="sliders-horizontal" />
          </button>
        </div>
        {ansicht && <AnsichtPopover onSchliessen={() => setAnsicht(false)} />}
      </header>
      <div className="mitte">
        <Leiste bereich={bereich} waehlen={(b) => setBereich(b as Bereich)} vorlagen={vorlagen} neuesDokument={neuesDokument} update={update} />
        <main className="arbeitsflaeche" aria-label={TITEL[bereich]}>
          {bereich === 'einstellungen' ? (
            <Suspense fallback={<div className="leerzustand">Einstellungen werden geladen …</div>}>
              <Einstellungen {...darstellung} sectionRequest={abschnitt.nummer} initialSection={abschnitt.name} stand={abgleich.aenderung}
                onKontoWechsel={kontoWechsel} onOnboard={() => setErsteinrichtung(true)} />
            </Suspense>
          ) : bereich === 'mail' ? (
            <Nachrichtenansicht ordnerKey={ordnerKey} setOrdnerKey={setOrdnerKey} mailKey={mailKey} setMailKey={setMailKey}
              onCompose={(mailId, konto, modus, an) => setVerfassen({ mailId: mailId ?? '', konto: konto ?? '', modus: (modus === 'neu' ? 'antwort' : modus) as VerfassenProps['modus'], an })}
              onEntwerfen={(mailId, konto, text) => setVerfassen({ mailId, konto: konto ?? '', modus: 'antwort', antwortText: text })} stand={abgleich.aenderung} />
          ) : bereich === 'kalender' ? (
            <Kalenderansicht abgleichStand={abgleich.aenderung} />
          ) : bereich === 'aufgaben' ? (
            <Aufgabenansicht key={gewaehltesKonto ?? ''} konto={gewaehltesKonto} abgleichStand={abgleich.aenderung}
              onMailOeffnen={(kennung) => window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: 'mail', kennung } }))} />
          ) : bereich === 'notizen' ? (
            <Notizansicht abgleichStand={abgleich.aenderung} />
          ) : bereich === 'overview' ? (
            <Uebersichtslader />
          ) : bereich === 'spam' ? (
            <Quarantaeneseite />
          ) : bereich === 'dateien' ? (
            <Dateiansicht />
          ) : bereich === 'plugins' && pluginwahl ? (
            <PluginSeite key={JSON.stringify(pluginwahl)} {...pluginwahl} />
          ) : bereich === 'kontakte' ? (
            <Kontaktansicht abgleichStand={abgleich.aenderung} onCompose={(an, konto) => setVerfassen({ mailId: '', konto: konto ?? '', modus: 'antwort', an })} />
          ) : (
            <>
              <h1>{TITEL[bereich]}</h1>
              <div className="leerzustand">Hier ist noch nichts zu sehen.</div>
            </>
          )}
        </main>
        {/* Stays mounted so that composer texts, files and the reference survive closing. */}
        <aside className="ma-andock">
          <Chatfenster auswahl={chatAuswahl} office={ed === 'office'} />
        </aside>
      </div>
      {/* A row of their own above the status line, so they cover nothing. */}
      {isLive && <Erinnerungen />}
      <Statuszeile abgleich={abgleich} fassung={fassung} />
      {palette && (
        <Suchpalette ordner={offenerOrdner?.id ?? null} konto={offenerOrdner?.konto ?? null} onSchliessen={() => setPalette(false)}
          befehle={PALETTENBEFEHLE(setBereich)}
          onOeffnen={(kennung, konto) => window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: 'mail', kennung, konto } }))} />
      )}
      {verfassen && <Verfassen {...verfassen} onSchliessen={() => setVerfassen(null)} />}
      {rueckmeldung && <Rueckmeldung onSchliessen={() => setRueckmeldung(false)} />}
      {ersteinrichtung && <Ersteinrichtung onSchliessen={() => setErsteinrichtung(false)} onVerbunden={() => kontoWechsel()} />}
      {isLive && <McpFreigaben />}
      <Relaydialog />
      <Pluginbruecke />
      {isLive && <Oberflaechenauftraege einstellungenOeffnen={einstellungenOeffnen} />}
      <Busy />
    </div>
  );
}
