// The link check: every web link leaves the application only through it.
// Invalid links are refused; valid ones are checked locally against the
// phishing list (`check_mail_link`) and confirmed by the user, except for
// excluded domains, which open at once.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { api, fehlerText } from '../api/client';
import { linkOeffnen } from '../api/oeffnen';
import { Bestaetigungsdialog } from './Bestaetigungsdialog';
import { linkPruefen, UNGUELTIG_TEXT, type GeprueftLink } from './linkregeln';

export const PRUEF_FRIST_MS = 8_000;
export const WIEDERHOLEN_MS = 2_000;
export const HOECHSTENS_MS = 120_000;
export const ZU_LANGE = 'Die lokale Prüfung dauert zu lange. Bitte den Link erneut anklicken.';
const NICHT_GEOEFFNET = 'Die Website konnte nicht geöffnet werden. ';

export interface Pruefergebnis {
  status: 'listed' | 'not_listed' | 'excluded' | 'unavailable';
  excludedDomain?: string | null;
  feedUpdatedAt?: number | null;
  stale?: boolean;
  updating?: boolean;
  error?: string | null;
  nextUpdateAt?: number | null;
}

const KURZ = new Intl.DateTimeFormat('de-DE', { dateStyle: 'short', timeStyle: 'short' });

function ohneError(text: string): string {
  return text.replace(/^Error: /, '');
}

/** Heading, text and button of the confirmation by the check's state. */
export function pruefAnzeige(pruefend: boolean, e: Pruefergebnis | null) {
  const ungeprueft = !e || e.status === 'unavailable' || !!e.stale;
  const ueberschrift = pruefend ? 'Link wird lokal geprüft …'
    : e?.status === 'listed' ? 'Warnung: Bekannter Phishing-Link'
    : !e || e.status === 'unavailable' ? 'Phishing-Prüfung nicht verfügbar'
    : e.stale ? 'PhishTank-Liste ist veraltet' : 'Kein bekannter Phishing-Treffer';
  let text = '';
  if (!pruefend) {
    if (e?.status === 'listed') text = 'Dieser Link steht in der PhishTank-Liste bestätigter Phishing-Adressen. Wir empfehlen, ihn nicht zu öffnen.';
    else if (!e || e.status === 'unavailable') text = e?.updating ? 'Die Liste wird gerade geladen. Bis dahin ist dieser Link ungeprüft.' : 'Es steht noch keine nutzbare lokale Liste zur Verfügung. Dieser Link ist ungeprüft.';
    else if (e.stale) text = 'In der alten Liste wurde kein Treffer gefunden. Eine aktuelle Prüfung ist damit nicht möglich.';
    else text = 'In der lokalen PhishTank-Liste wurde kein Treffer gefunden. Das ist keine Sicherheitsgarantie.';
  }
  const knopf = pruefend ? 'Wird geprüft …' : e?.status === 'listed' ? 'Trotz Warnung öffnen' : ungeprueft ? 'Ungeprüft öffnen' : 'Website öffnen';
  return { ueberschrift, text, knopf, gewarnt: e?.status === 'listed', ungeprueft: !pruefend && ungeprueft };
}

interface Stand {
  link: GeprueftLink | null;
  ungueltig: boolean;
  pruefend: boolean;
  ergebnis: Pruefergebnis | null;
  fehler: string;
  oeffnend: boolean;
  trotzdem: boolean;
  dialog: boolean;
}
const LEER: Stand = { link: null, ungueltig: false, pruefend: false, ergebnis: null, fehler: '', oeffnend: false, trotzdem: false, dialog: false };

interface Bereich {
  pruefen: (url: string, text?: string) => void;
}
const BereichKontext = createContext<Bereich | null>(null);

/** A link area: owns one link check, reset when its key changes; nested areas use the outer one. */
export function Linkbereich({ schluessel, children }: { schluessel: unknown; children: ReactNode }) {
  const aussen = useContext(BereichKontext);
  if (aussen) return <>{children}</>;
  return <EigenerLinkbereich schluessel={schluessel}>{children}</EigenerLinkbereich>;
}

function EigenerLinkbereich({ schluessel, children }: { schluessel: unknown; children: ReactNode }) {
  const [stand, setStand] = useState<Stand>(LEER);
  const lauf = useRef(0);
  const uhren = useRef<number[]>([]);
  const oeffnend = useRef(false);

  const aufraeumen = useCallback(() => {
    lauf.current += 1;
    uhren.current.forEach((u) => window.clearTimeout(u));
    uhren.current = [];
  }, []);
  useEffect(() => {
    aufraeumen();
    setStand(LEER);
    oeffnend.current = false;
    return aufraeumen;
  }, [schluessel, aufraeumen]);

  const oeffnen = useCallback(async (url: string) => {
    oeffnend.current = true;
    setStand((s) => ({ ...s, oeffnend: true, fehler: '' }));
    try {
      await linkOeffnen(url);
      aufraeumen();
      setStand(LEER);
    } catch (g) {
      setStand((s) => ({ ...s, dialog: true, fehler: NICHT_GEOEFFNET + fehlerText(g) }));
    } finally {
      oeffnend.current = false;
      setStand((s) => ({ ...s, oeffnend: false }));
    }
  }, [aufraeumen]);

  const pruefen = useCallback((url: string, text = '') => {
    if (oeffnend.current) return;
    aufraeumen();
    const nummer = lauf.current;
    const link = linkPruefen(url, text);
    if (!link) {
      setStand({ ...LEER, ungueltig: true });
      return;
    }
    setStand({ ...LEER, link, pruefend: true });
    const beginn = Date.now();
    const einmal = () => {
      let fertig = false;
      const frist = window.setTimeout(() => {
        if (fertig || nummer !== lauf.current) return;
        fertig = true;
        setStand((s) => ({ ...s, pruefend: false, dialog: true, fehler: ZU_LANGE }));
      }, PRUEF_FRIST_MS);
      uhren.current.push(frist);
      api.checkMailLink(link.url).then(
        (e: Pruefergebnis) => {
          if (fertig || nummer !== lauf.current) return;
          fertig = true;
          window.clearTimeout(frist);
          if (e?.status === 'excluded') {
            void oeffnen(link.url);
            return;
          }
          setStand((s) => ({ ...s, ergebnis: e, pruefend: false, dialog: true, fehler: '' }));
          const nochmal = e && (e.updating || (e.status === 'unavailable' && !e.error));
          if (nochmal && Date.now() - beginn < HOECHSTENS_MS) uhren.current.push(window.setTimeout(einmal, WIEDERHOLEN_MS));
        },
        (g: unknown) => {
          if (fertig || nummer !== lauf.current) return;
          fertig = true;
          window.clearTimeout(frist);
          setStand((s) => ({ ...s, pruefend: false, dialog: true, fehler: ohneError(fehlerText(g)) }));
        },
      );
    };
    einmal();
  }, [aufraeumen, oeffnen]);

  const bereich = useMemo(() => ({ pruefen }), [pruefen]);
  const schliessen = () => {
    aufraeumen();
    setStand(LEER);
  };
  const anzeige = pruefAnzeige(stand.pruefend, stand.ergebnis);
  const e = stand.ergebnis;
  return (
    <BereichKontext.Provider value={bereich}>
      {children}
      {stand.ungueltig && (
        <Bestaetigungsdialog titel="Link kann nicht geöffnet werden" text={UNGUELTIG_TEXT} gefahr={false} icon="link-break"
          abbrechen="Schließen" einKnopf onBestaetigen={schliessen} onAbbruch={schliessen} />
      )}
      {stand.link && stand.pruefend && !stand.dialog && (
        <div className="pille" role="status" style={{ position: 'fixed', bottom: 40, left: '50%', transform: 'translateX(-50%)', zIndex: 'var(--z-panel)' }}>
          Link wird lokal geprüft … <button className="knopf" onClick={schliessen}>Abbrechen</button>
        </div>
      )}
      {stand.link && stand.dialog && (
        <Bestaetigungsdialog
          titel="Externe Website öffnen?" icon={anzeige.gewarnt ? 'warning' : 'globe'} gefahr={anzeige.gewarnt}
          bestaetigen={anzeige.knopf} laeuft={stand.oeffnend} dismissWhileBusy
          abbrechenEmpfohlen={anzeige.gewarnt || anzeige.ungeprueft || stand.link.warnings.length > 0}
          confirmDisabled={stand.pruefend || (anzeige.gewarnt && !stand.trotzdem)}
          hinweis="Der Link wird nur lokal geprüft. Die Liste aktualisiert sich in der Regel alle sechs Stunden, während Kelvo läuft. Die Website kann nach dem Öffnen weiterleiten."
          onBestaetigen={() => void oeffnen(stand.link!.url)} onAbbruch={schliessen}>
          <p>Du verlässt Kelvo und öffnest diese Domain im Browser:</p>
          <div dir="ltr" style={{ fontSize: 18, fontWeight: 700, unicodeBidi: 'isolate' }}>{stand.link.host}</div>
          <div className="mono klein" style={{ maxHeight: 80, overflow: 'auto', wordBreak: 'break-all' }}>{stand.link.url}</div>
          {stand.link.warnings.map((w) => <div key={w} className="farbe-warn">{w}</div>)}
          <div style={{ marginTop: 8 }}>
            <b className={anzeige.gewarnt ? 'farbe-bad' : ''}>{anzeige.ueberschrift}</b>
            {anzeige.text && <div role={anzeige.gewarnt ? 'alert' : undefined}>{anzeige.text}</div>}
            {e?.feedUpdatedAt ? <div className="klein">Listenstand: {KURZ.format(e.feedUpdatedAt)}{e.stale ? ' · nicht aktuell' : ''}</div> : null}
            {e?.updating && e.status !== 'unavailable' && <div className="klein">Die Liste wird im Hintergrund aktualisiert.</div>}
            {stand.fehler && <div className="fehlerzeile">{stand.fehler}</div>}
            {!stand.fehler && e?.error && <div className="fehlerzeile">{e.error}</div>}
            {e?.error && e.nextUpdateAt && e.nextUpdateAt > Date.now() ? <div className="klein">Nächster Updateversuch: {KURZ.format(e.nextUpdateAt)}</div> : null}
          </div>
          {anzeige.gewarnt && (
            <label><input type="checkbox" checked={stand.trotzdem} onChange={(ev) => setStand((s) => ({ ...s, trotzdem: ev.target.checked }))} /> Ich möchte den Link trotz der Phishing-Warnung öffnen.</label>
          )}
        </Bestaetigungsdialog>
      )}
    </BereichKontext.Provider>
  );
}

export function useLinkpruefung(): Bereich | null {
  return useContext(BereichKontext);
}

/** An external link: clickable only inside a link area and when the URL passes the validation. */
export function ExternerLink({ href, children }: { href: string; children: ReactNode }) {
  const bereich = useLinkpruefung();
  const label = typeof children === 'string' ? children : '';
  if (!bereich || !linkPruefen(href, label)) return <span>{children}</span>;
  const klick = (e: React.MouseEvent) => {
    e.preventDefault();
    bereich.pruefen(href, label);
  };
  return (
    <a href="#" onClick={klick} onAuxClick={(e) => e.button === 1 && klick(e)} data-tip={href}>
      {children}
    </a>
  );
}
