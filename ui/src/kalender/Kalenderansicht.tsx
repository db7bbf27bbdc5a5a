// The calendar view: every connected mailbox's calendar as a month grid, a
// week time grid or a day list; switching calendars on and off, colouring
// them, laying them side by side, moving events by drag and drop, and the
// event dialog. Every fact about events comes from the core; the view only
// places them.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type WheelEvent } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Segmente, textAufFarbe } from '../komponenten/Widgets';
import { edition } from '../speicher/darstellung';
import { arbeitswocheAn, useSpeicher } from '../speicher/speicher';
import { terminTip, verschiebeDatum, verschobenText } from './anzeige';
import { nebeneinanderSpeicher, sichtbarSpeicher, useKalenderdaten } from './daten';
import { datumLang, monatJahr, wochenTitel, zahl } from './formate';
import { Farbmenue, Serienwahl, Vorlauf, Zellenmenue } from './Menues';
import { Minimonat } from './Minimonat';
import { Monatsraster } from './Monatsraster';
import { Tagesliste } from './Tagesliste';
import { Termindialog } from './Termindialog';
import { gezeigterTitel, istVorkommen, terminSchluessel, type Art, type Platziert, type Quelle, type Rastergriffe, type TerminDto, type Ziehen } from './typen';
import { Wochenraster } from './Wochenraster';
import { anzeigeSpanne, blaettern, ladeBereich, tagBeginn, tagPlus, tageZwischen, ueberlappt, umTageVerschoben, wochenMontag, type Modus } from './zeitraum';
import { hashFarbe } from '../komponenten/hashfarbe';
import { JetztAbgleichen } from '../rahmen/JetztAbgleichen';
import './kalender.css';

const MODI: [Modus, string][] = [['monat', 'Monat'], ['woche', 'Woche'], ['tag', 'Tag']];
const SPALTE_MIN: Record<Modus, number> = { monat: 420, woche: 400, tag: 260 };

interface Dialog {
  termin: TerminDto | null;
  tag: number;
  art: Art;
  nummer: number;
}

/** The month wheel: 60 px (a line counts 32) turn the month, then 320 ms rest; a pause of 250 ms starts anew. */
function useMonatsrad(blaettern: (richtung: 1 | -1) => void) {
  const zustand = useRef({ summe: 0, zuletzt: 0, ruheBis: 0 });
  return (e: WheelEvent<HTMLElement>) => {
    if (e.ctrlKey || Math.abs(e.deltaX) >= Math.abs(e.deltaY)) return;
    const z = zustand.current;
    for (let el = e.target as HTMLElement | null; el && el !== e.currentTarget; el = el.parentElement) {
      const stil = getComputedStyle(el).overflowY;
      if ((stil !== 'auto' && stil !== 'scroll') || el.scrollHeight <= el.clientHeight) continue;
      if (e.deltaY > 0 ? el.scrollTop + el.clientHeight < el.scrollHeight : el.scrollTop > 0) {
        z.summe = 0;
        return;
      }
    }
    const jetzt = performance.now();
    if (jetzt - z.zuletzt > 250) z.summe = 0;
    z.zuletzt = jetzt;
    if (jetzt < z.ruheBis) return;
    z.summe += e.deltaMode === 1 ? e.deltaY * 32 : e.deltaY;
    if (Math.abs(z.summe) >= 60) {
      blaettern(z.summe > 0 ? 1 : -1);
      z.summe = 0;
      z.ruheBis = jetzt + 320;
    }
  };
}

export function Kalenderansicht({ abgleichStand, konto }: { abgleichStand: number; konto?: string | null }) {
  const [anker, setAnker] = useState(() => tagBeginn(Date.now()));
  const [modus, setModus] = useState<Modus>('monat');
  const [leisteOffen, setLeisteOffen] = useState(true);
  const [auffrischen, setAuffrischen] = useState(0);
  const [ziehen, setZiehen] = useState<Ziehen | null>(null);
  const [notiz, setNotiz] = useState<{ text: string; fehler: boolean; nummer: number } | null>(null);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [serienwahl, setSerienwahl] = useState<{ p: Platziert; holt: boolean } | null>(null);
  const [farbmenue, setFarbmenue] = useState<{ adresse: string; x: number; y: number } | null>(null);
  const [zellenmenue, setZellenmenue] = useState<{ tag: number; x: number; y: number } | null>(null);
  const [vorlauf, setVorlauf] = useState(false);
  const gespeichert = useSpeicher(sichtbarSpeicher);
  const nebenWunsch = useSpeicher(nebeneinanderSpeicher);
  const arbeitswoche = useSpeicher(arbeitswocheAn);
  const ed = useSpeicher(edition);
  const heute = Date.now();
  const { vonMs, bisMs } = ladeBereich(anker);
  const d = useKalenderdaten({ konto, abgleichStand, auffrischen, vonMs, bisMs, gespeichert });
  const neben = nebenWunsch && d.aktive.length >= 2;

  const platziert = useMemo<Platziert[] | null>(() => {
    if (d.termine === null) return null;
    const farbe = new Map(d.quellen.map((q) => [q.adresse, q.farbe]));
    return d.termine.map((t) => ({ termin: t, ...anzeigeSpanne(t), farbe: farbe.get(t.konto) ?? hashFarbe(t.konto), schluessel: terminSchluessel(t) }));
  }, [d.termine, d.quellen]);

  // A success notice goes after 6 s; an error stays until "Verstanden".
  useEffect(() => {
    if (!notiz || notiz.fehler) return;
    const uhr = window.setTimeout(() => setNotiz((n) => (n === notiz ? null : n)), 6000);
    return () => window.clearTimeout(uhr);
  }, [notiz]);
  const melden = (text: string, fehler: boolean) => setNotiz((n) => ({ text, fehler, nummer: (n?.nummer ?? 0) + 1 }));

  // The new month slides in from the side it comes from.
  const flaeche = useRef<HTMLDivElement>(null);
  const richtung = useRef(0);
  const monatSchluessel = modus === 'monat' ? monatJahr(anker) : '';
  useLayoutEffect(() => {
    const el = flaeche.current;
    const r = richtung.current;
    richtung.current = 0;
    if (!el || r === 0 || modus !== 'monat' || ed === 'office' || typeof el.animate !== 'function') return;
    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
    el.animate([{ opacity: 0.35, transform: `translateY(${16 * r}px)` }, { opacity: 1, transform: 'none' }], { duration: 220, easing: 'cubic-bezier(.3,0,.2,1)' });
  }, [monatSchluessel]);

  const seite = useCallback((r: 1 | -1) => {
    richtung.current = r;
    setAnker((a) => blaettern(a, modus, r));
  }, [modus]);
  const rad = useMonatsrad(seite);

  // The account a new event or the dialog writes to, and its name.
  const zielKonto = (t: TerminDto | null): string | null =>
    t?.konto ?? (d.aktive.length === 1 ? d.aktive[0] : null) ?? d.konten?.find((k) => k.verbunden)?.adresse ?? konto ?? null;
  const kontoName = (adresse: string | null) => {
    const k = d.konten?.find((x) => x.adresse === adresse);
    return (k?.name ?? '').trim() || adresse || 'Kein Postfach';
  };

  const neu = (tag: number, stunde?: number, art: Art = 'termin') => {
    const beginn = new Date(tag);
    beginn.setHours(stunde ?? Math.min(new Date().getHours() + 1, 23), 0, 0, 0);
    setDialog((alt) => ({ termin: null, tag: beginn.getTime(), art, nummer: (alt?.nummer ?? 0) + 1 }));
  };
  const bearbeiten = (termin: TerminDto) => setDialog((alt) => ({ termin, tag: termin.beginnMs, art: 'termin', nummer: (alt?.nummer ?? 0) + 1 }));
  const oeffnen = (p: Platziert) => (istVorkommen(p.termin) ? setSerienwahl({ p, holt: false }) : bearbeiten(p.termin));

  // A fetch of the master whose choice was left meanwhile is dropped.
  const reihe = useRef(0);
  const ganzeReihe = async () => {
    if (!serienwahl) return;
    const t = serienwahl.p.termin;
    const nummer = ++reihe.current;
    setSerienwahl({ ...serienwahl, holt: true });
    try {
      const master: TerminDto | null = await api.terminHolen(t.serienMaster, t.konto);
      if (nummer !== reihe.current) return;
      setSerienwahl(null);
      if (master) bearbeiten(master);
      else melden(`Die Reihe zu „${gezeigterTitel(t)}" gibt es beim Anbieter nicht mehr. Der einzelne Termin lässt sich weiter öffnen.`, true);
    } catch (grund) {
      if (nummer !== reihe.current) return;
      setSerienwahl(null);
      melden(`Die Reihe zu „${gezeigterTitel(t)}" liess sich nicht holen. ${fehlerText(grund)}`, true);
    }
  };

  const verschieben = async (t: TerminDto, neu: { beginnMs: number; endeMs: number }) => {
    const datum = verschiebeDatum(t, anzeigeSpanne({ ...t, ...neu }));
    melden(`„${gezeigterTitel(t)}" wird auf ${datum} verschoben …`, false);
    try {
      await api.terminSpeichern(t.id, t.titel, neu.beginnMs, neu.endeMs, t.ganztaegig, t.ort ?? undefined, undefined, undefined, undefined, t.konto);
      melden(verschobenText(t, datum), false);
      setAuffrischen((n) => n + 1);
    } catch (grund) {
      melden(`„${gezeigterTitel(t)}" liess sich nicht verschieben. ${fehlerText(grund)}`, true);
    }
  };

  const griffe: Rastergriffe = {
    oeffnen,
    neu: (tag, stunde) => neu(tag, stunde),
    menue: (tag, x, y) => setZellenmenue({ tag, x, y }),
    wocheZeigen: (montag) => { setAnker(montag); setModus('woche'); },
    tagZeigen: (tag) => { setAnker(tag); setModus('tag'); },
    ziehen,
    ziehenBeginnt: setZiehen,
    ziehenEndet: () => setZiehen(null),
    ablegen: (ziel) => {
      const z = ziehen;
      setZiehen(null);
      if (!z) return;
      const t = z.p.termin;
      if ('tag' in ziel) {
        const tage = tageZwischen(z.vonTag, ziel.tag);
        if (tage !== 0) void verschieben(t, umTageVerschoben(t, tage));
      } else if (!t.ganztaegig && ziel.zeit !== t.beginnMs) {
        void verschieben(t, { beginnMs: ziel.zeit, endeMs: ziel.zeit + Math.max(0, t.endeMs - t.beginnMs) });
      }
    },
    tip: (p) => terminTip(p, p.termin.serienMaster ? d.regeln[p.termin.serienMaster] ?? null : p.termin.wiederholung ?? null),
  };

  const umschalten = (adresse: string) => {
    const an = d.sichtbar.includes(adresse);
    sichtbarSpeicher.setzen(an ? d.sichtbar.filter((a) => a !== adresse) : [...d.sichtbar, adresse]);
  };

  // Header texts.
  const wocheVon = wochenMontag(anker);
  const titel = modus === 'monat' ? monatJahr(anker) : modus === 'woche' ? wochenTitel(anker) : datumLang(anker);
  const hatFehler = Object.keys(d.quellenFehler).length > 0;
  const zaehlen = () => {
    if (!platziert) return 0;
    if (modus === 'monat') {
      const a = new Date(anker);
      return platziert.filter((p) => { const v = new Date(p.von); return v.getFullYear() === a.getFullYear() && v.getMonth() === a.getMonth(); }).length;
    }
    const [von, bis] = modus === 'woche' ? [wocheVon, tagPlus(wocheVon, 7)] : [anker, tagPlus(anker, 1)];
    return platziert.filter((p) => ueberlappt(p, von, bis)).length;
  };
  const anzahl = zaehlen();
  const untertitel = platziert === null ? 'wird geladen …' : hatFehler ? '' : `${anzahl} ${anzahl === 1 ? 'Termin' : 'Termine'}`;

  const leerText = () => {
    const zeitraum = modus === 'monat' ? `Kein Termin im ${monatJahr(anker)}. ` : modus === 'woche' ? `Kein Termin in ${wochenTitel(anker)}. ` : 'Für diesen Tag ist nichts eingetragen. ';
    const erstes = d.konten?.find((k) => k.verbunden);
    const name = (erstes ? (erstes.name ?? '').trim() || erstes.adresse : konto) ?? null;
    // The stock counts the main mailbox alone: it speaks only when that is the one calendar shown.
    const nurDieses = d.aktive.length === 1 && d.aktive[0] === (erstes?.adresse ?? konto);
    let grund: string;
    if (!isLive) grund = 'Fenra Kelvo läuft gerade ohne seinen Kern (Attrappen-Betrieb). Termine gibt es nur in der Fenra Kelvo-Hülle.';
    else if (d.kontenFehler !== null) grund = `Welche Kalender es gibt, liess sich nicht abrufen: ${d.kontenFehler}`;
    else if (d.aktive.length === 0) grund = 'Es ist kein Kalender angehakt — links auswählen, welche gezeigt werden sollen.';
    else if (d.bestand === null || !name || !nurDieses) grund = 'Gezeigt wird, was der Abgleich hergeholt hat.';
    else if (d.bestand === 0) return { text: `${zeitraum}Im Postfach ${name} liegt kein einziger Termin — sein Kalender ist noch nicht abgeglichen.`, abgleichen: true };
    else grund = `Im Postfach ${name} liegen ${zahl(d.bestand)} Termine, nur eben keiner in diesem Zeitraum.`;
    return { text: zeitraum + grund, abgleichen: false };
  };
  const leer = leerText();

  const raster = (termine: Platziert[] | null, quellen: readonly Quelle[]) =>
    modus === 'monat' ? <Monatsraster anker={anker} termine={termine} arbeitswoche={arbeitswoche} heute={heute} griffe={griffe} />
      : modus === 'woche' ? <Wochenraster anker={anker} termine={termine} arbeitswoche={arbeitswoche} griffe={griffe} />
        : <Tagesliste key={anker} anker={anker} termine={termine} quellen={quellen} mitKalendername={d.aktive.length > 1 && !neben} oeffnen={oeffnen} />;

  const aktiveQuellen = d.quellen.filter((q) => d.aktive.includes(q.adresse));
  const dialogKonto = dialog ? zielKonto(dialog.termin) : null;
  const nebenTip = d.aktive.length < 2 ? 'Nebeneinander: erst ab zwei angehakten Kalendern — links auswählen' : neben ? 'Kalender wieder übereinanderlegen' : 'Jeden Kalender in eine eigene Spalte';

  return (
    <div className="cal">
      <header className="cal-kopf">
        <button className="knopf" aria-label={leisteOffen ? 'Leiste einklappen' : 'Leiste ausklappen'} data-tip={leisteOffen ? 'Leiste einklappen' : 'Leiste ausklappen'} onClick={() => setLeisteOffen((o) => !o)}>
          <Icon name="sidebar-simple" />
        </button>
        <button className="knopf" onClick={() => { richtung.current = 0; setAnker(tagBeginn(Date.now())); }}>Heute</button>
        <button className="knopf" aria-label="Zurück" data-tip="Zurück" onClick={() => seite(-1)}><Icon name="caret-left" /></button>
        <button className="knopf" aria-label="Weiter" data-tip="Weiter" onClick={() => seite(1)}><Icon name="caret-right" /></button>
        <h1 data-testid="kalendertitel">{titel}</h1>
        {modus === 'tag' && anker === tagBeginn(heute) && <span className="pille">Heute</span>}
        <span className="klein" data-testid="kalenderzahl">{untertitel}</span>
        <span className="rechts" />
        <div style={{ position: 'relative' }}>
          <button className="knopf" data-vorlauf-knopf="" aria-pressed={vorlauf} aria-label="Erinnerungen" data-tip="Erinnerungen" onClick={() => setVorlauf((v) => !v)}>
            <Icon name="bell" />
          </button>
          {vorlauf && <Vorlauf onSchliessen={() => setVorlauf(false)} />}
        </div>
        <span data-tip={nebenTip}>
          <button className="knopf" aria-label="Nebeneinander" aria-pressed={neben} disabled={d.aktive.length < 2} style={d.aktive.length < 2 ? { pointerEvents: 'none' } : undefined}
            onClick={() => nebeneinanderSpeicher.setzen(!nebenWunsch)}>
            <Icon name="columns" />
          </button>
        </span>
        <Segmente label="Ansicht" werte={MODI} wert={modus} onWahl={setModus} />
        <button className="knopf primaer" data-tip="Legt einen Termin im gewaehlten Kalender an" onClick={() => neu(anker)}>
          <Icon name="plus" /> Neu
        </button>
      </header>
      <div className="cal-hinweise">
        {notiz && (
          <div className={`cal-notiz${notiz.fehler ? ' fehler' : ''}`} role={notiz.fehler ? 'alert' : 'status'} data-testid="kalendernotiz">
            {notiz.fehler && <Icon name="warning" />}
            <span>{notiz.text}</span>
            {notiz.fehler && <button className="knopf" onClick={() => setNotiz(null)}>Verstanden</button>}
          </div>
        )}
        {platziert === null && !hatFehler && <div className="cal-notiz" role="status">Termine werden geladen …</div>}
        {hatFehler && (
          <div className="cal-notiz fehler" role="alert">
            <Icon name="warning" />
            <div>
              {Object.entries(d.quellenFehler).map(([adresse, text]) => (
                <div key={adresse}>{kontoName(adresse)}: {text}</div>
              ))}
            </div>
            <button className="knopf" onClick={() => setAuffrischen((n) => n + 1)}>Nochmal versuchen</button>
          </div>
        )}
        {platziert !== null && platziert.length === 0 && !hatFehler && (
          <div className="cal-notiz">
            <span data-testid="kalenderleer">{leer.text}</span>
            {leer.abgleichen && <JetztAbgleichen />}
          </div>
        )}
      </div>
      <div className="cal-rumpf">
        {leisteOffen && (
          <aside className="cal-leiste">
            <Minimonat monat={anker} anker={anker} heute={heute} tagWaehlen={setAnker} wocheZeigen={griffe.wocheZeigen} />
            <Minimonat monat={blaettern(new Date(anker).setDate(1), 'monat', 1)} anker={anker} heute={heute} tagWaehlen={setAnker} wocheZeigen={griffe.wocheZeigen} />
            <div className="trennlinie" style={{ width: '100%' }} />
            {d.kontenFehler !== null && <div className="fehlerzeile">Welche Kalender es gibt, liess sich nicht abrufen. {d.kontenFehler}</div>}
            {[['Meine Kalender', d.quellen.filter((q) => !q.geteilt)] as const, ['Freigegebene Kalender', d.quellen.filter((q) => q.geteilt)] as const]
              .filter(([name, liste]) => name === 'Meine Kalender' || liste.length > 0)
              .map(([name, liste]) => (
                <section key={name} aria-label={name}>
                  <h3>{name}</h3>
                  {liste.length === 0 && <div className="leer">Keiner angebunden.</div>}
                  {liste.map((q) => {
                    const an = d.sichtbar.includes(q.adresse);
                    const fehler = d.quellenFehler[q.adresse];
                    return (
                      <button key={q.adresse} className="cal-haken" role="checkbox" aria-checked={an} data-tip={`${q.adresse} — Rechtsklick färbt`}
                        onClick={() => umschalten(q.adresse)} onContextMenu={(e) => { e.preventDefault(); setFarbmenue({ adresse: q.adresse, x: e.clientX, y: e.clientY }); }}>
                        <span className="kasten" style={an ? { background: q.farbe, borderColor: q.farbe, color: textAufFarbe(q.farbe) } : { borderColor: q.farbe }}>{an ? '✓' : ''}</span>
                        <span className="name">{q.name}</span>
                        {fehler && <span data-tip={fehler} className="farbe-warn"><Icon name="warning" /></span>}
                      </button>
                    );
                  })}
                </section>
              ))}
          </aside>
        )}
        <div className="cal-flaeche" ref={flaeche} onWheel={modus === 'monat' && !neben ? rad : undefined}>
          {neben ? (
            <div className="cal-spalten">
              {aktiveQuellen.map((q) => {
                const eigene = platziert?.filter((p) => p.termin.konto === q.adresse) ?? null;
                return (
                  <div key={q.adresse} className="cal-spalte" style={{ minWidth: SPALTE_MIN[modus] }} onWheel={modus === 'monat' ? rad : undefined}>
                    <div className="cal-spaltenkopf">
                      <span className="cal-punkt" style={{ background: q.farbe }} />
                      <span>{q.name}</span>
                      {q.geteilt && <span className="pille">FREIGABE</span>}
                      <span className="klein farbe-quiet rechts">{eigene?.length ?? ''}</span>
                    </div>
                    {raster(eigene, [q])}
                  </div>
                );
              })}
            </div>
          ) : raster(platziert, d.quellen)}
        </div>
      </div>
      {zellenmenue && <Zellenmenue {...zellenmenue} onNeu={(art) => neu(zellenmenue.tag, 0, art)} onSchliessen={() => setZellenmenue(null)} />}
      {farbmenue && (
        <Farbmenue {...farbmenue} farbe={d.farben[farbmenue.adresse]} onWahl={(f) => d.farbeSetzen(farbmenue.adresse, f)} onSchliessen={() => setFarbmenue(null)} />
      )}
      {serienwahl && (
        <Serienwahl p={serienwahl.p} holt={serienwahl.holt}
          onEinzeln={() => { const t = serienwahl.p.termin; reihe.current += 1; setSerienwahl(null); bearbeiten(t); }}
          onReihe={() => void ganzeReihe()} onSchliessen={() => setSerienwahl(null)} />
      )}
      {dialog && (
        <Termindialog key={dialog.nummer} termin={dialog.termin} tag={dialog.tag} art={dialog.art} konto={dialogKonto} kalendername={kontoName(dialogKonto)}
          onSchliessen={() => setDialog(null)} onGespeichert={() => setAuffrischen((n) => n + 1)} />
      )}
    </div>
  );
}
