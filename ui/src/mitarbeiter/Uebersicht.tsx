// "Kel-Übersicht": what waits for the user across conversations and the
// Kel-Server, what Kel did on its own, what is planned, runs or failed.

import { type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { type Aktion, empfaenger, familie, kartenFingerabdruck, werkzeugName } from './freigabe';
import { Freigabekarte } from './Freigabekarte';
import { Serverfreigabekarte } from './Laufkarte';
import { chatstand } from './signale';
import type { Serverfreigabe } from './lauf';
import {
  AUSLOESER,
  ausblendeEintrag,
  type Eintrag,
  erledigtLabel,
  faelligText,
  gruppieren,
  type Gruppen,
  heuteSatz,
  type Herkunft,
  herkunftsname,
  relativeZeit,
  tagesname,
  UNKLAR_FAMILIEN,
  type Uebersichtsdaten,
  uebersichtHatInhalt,
  wartetSatz,
  zusammenfassung,
} from './uebersicht';

type Abschnitt = 'waiting' | 'done' | 'planned' | 'running' | 'failed';
type Aktionseintrag = NonNullable<Uebersichtsdaten['actions']>[number];
type Auftragseintrag = NonNullable<Uebersichtsdaten['jobs']>[number];

const ENTWURF_FRIST_MS = 30_000;

function istGespeicherterEntwurf(e: Aktionseintrag): { konto: string; entwurf: string } | null {
  const a = e.action;
  if (a.status !== 'erledigt' || (a.werkzeug !== 'mail.entwurf' && a.werkzeug !== 'mail.revise_draft')) return null;
  const r = a.ergebnis && typeof a.ergebnis === 'object' ? (a.ergebnis as { entwurf?: unknown }) : {};
  const konto = typeof a.argumente?.konto === 'string' ? a.argumente.konto : '';
  return r.entwurf != null && konto ? { konto, entwurf: String(r.entwurf) } : null;
}

/**
 * Whether a stored draft still exists. The tool's result names the outbox order's token: while
 * the order waits the draft is there; once it ran, its id at the provider is asked for. A token
 * the outbox no longer knows is asked for as an id itself.
 */
async function entwurfDa(g: { konto: string; entwurf: string }): Promise<boolean> {
  const stand = await api.auftragStand(g.entwurf);
  if (stand?.vorhanden) {
    if (!stand.erledigt || !stand.kennung) return true;
    return !!(await api.message(stand.kennung, g.konto));
  }
  return !!(await api.message(g.entwurf, g.konto));
}

/** Loads the overview every 4,000 ms while visible; drops stored drafts that are gone. */
export function Uebersichtslader() {
  const [daten, setDaten] = useState<Uebersichtsdaten | null>(null);
  const [fehler, setFehler] = useState('');
  const [jetzt, setJetzt] = useState(Date.now());
  const text = useRef('');
  const entwuerfe = useRef(new Map<string, { da: boolean; am: number }>());

  const laden = useCallback(async () => {
    try {
      const d = ((await api.agentOverview()) ?? {}) as Uebersichtsdaten;
      const aktionen = [];
      for (const e of d.actions ?? []) {
        const g = istGespeicherterEntwurf(e);
        if (g) {
          const k = `${g.konto}\u0000${g.entwurf}`;
          const alt = entwuerfe.current.get(k);
          if (!alt || Date.now() - alt.am > ENTWURF_FRIST_MS) {
            try {
              entwuerfe.current.set(k, { da: await entwurfDa(g), am: Date.now() });
            } catch {
              entwuerfe.current.set(k, { da: alt?.da ?? true, am: Date.now() });
            }
          }
          if (!entwuerfe.current.get(k)!.da) continue;
        }
        aktionen.push(e);
      }
      const neu = { ...d, actions: aktionen };
      const s = JSON.stringify(neu);
      if (s !== text.current) {
        const erstes = text.current === '';
        text.current = s;
        setDaten(neu);
        setJetzt(Date.now());
        if (!erstes) window.dispatchEvent(new CustomEvent('kelvo-overview-changed'));
      }
      setFehler('');
    } catch (e) {
      setFehler(fehlerText(e));
    }
  }, []);

  useEffect(() => {
    void laden();
    const uhr = window.setInterval(() => { if (!document.hidden) void laden(); }, 4000);
    const takt = window.setInterval(() => setJetzt(Date.now()), 30_000);
    return () => {
      window.clearInterval(uhr);
      window.clearInterval(takt);
    };
  }, [laden]);

  if (!daten) {
    return fehler ? <p role="alert">{`Die Übersicht ließ sich nicht laden: ${fehler}`}</p> : <p>Übersicht wird geladen …</p>;
  }
  return <Uebersicht daten={daten} jetzt={jetzt} ladefehler={fehler} neuLaden={laden} />;
}

function chatOeffnen(detail: Record<string, unknown>) {
  window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail }));
}

export function Uebersicht({ daten, jetzt, ladefehler = '', neuLaden }: { daten: Uebersichtsdaten; jetzt: number; ladefehler?: string; neuLaden: () => Promise<void> | void }) {
  const g: Gruppen = useMemo(() => gruppieren(daten, jetzt), [daten, jetzt]);
  const [abschnitt, setAbschnitt] = useState<Abschnitt>('waiting');
  const [offen, setOffen] = useState<Record<string, boolean>>({});
  const [laufend, setLaufend] = useState<string | null>(null);
  const [fehler, setFehler] = useState<Record<string, string>>({});
  const [beantwortet, setBeantwortet] = useState<Record<string, { text: string; bis: number }>>({});
  const [entschieden, setEntschieden] = useState<Record<string, { text: string; bis: number }>>({});
  // The tile counts everything done, so its list opens with everything too.
  const [alles, setAlles] = useState(true);
  const [alleZeigen, setAlleZeigen] = useState(false);

  const eigeneErledigt = g.done.filter((e) => !(e.eintrag as Aktionseintrag).asked);
  const geplantZahl = g.planned.length + (daten.briefing ? 1 : 0);
  const serverGespraeche = daten.serverConversations ?? [];
  const leer = !uebersichtHatInhalt(daten, g);
  // The rail's badge counts what this page counts, not what it asked half a minute ago.
  useEffect(() => { chatstand.setzen({ waiting: g.waiting.length }); }, [g]);

  const ausfuehren = async (key: string, f: () => Promise<unknown>) => {
    setLaufend(key);
    setFehler((x) => ({ ...x, [key]: '' }));
    try {
      await f();
    } catch (e) {
      setFehler((x) => ({ ...x, [key]: fehlerText(e) }));
    } finally {
      setLaufend(null);
      await neuLaden();
    }
  };

  const herkunftsLink = (h: Herkunft | undefined, key: string, job?: number): ReactNode => {
    if (h && typeof h.conversationId === 'number') {
      return <button type="button" className="knopf" onClick={() => chatOeffnen({ gespraech: h.conversationId, job })}>Zum Gespräch</button>;
    }
    if (h?.serverConversation != null) {
      return (
        <button type="button" className="knopf" data-tip="Dieses Gespräch wurde am Kel-Server geführt. Ein Klick holt es hierher." disabled={laufend !== null}
          onClick={() => void ausfuehren(key, async () => {
            const id = await api.kelServerFetchConversation(h.serverConversation);
            chatOeffnen({ gespraech: id });
          })}>
          {laufend === key ? 'Wird geholt …' : 'Gespräch holen'}
        </button>
      );
    }
    return null;
  };
  const meta = (h: Herkunft | undefined, at: number) => <small className="ma-meta">{`${herkunftsname(h)} · ${relativeZeit(at, jetzt)}`}</small>;
  const fehlerZeile = (key: string) => (fehler[key] ? <p role="alert" className="farbe-bad">{fehler[key]}</p> : null);
  const titelVon = (e: Aktionseintrag) => (e.connectionName ? `${e.connectionName} · ${e.action.werkzeug.split('.').pop()}` : werkzeugName(e.action.werkzeug));

  // ---------------------------------------------------------- waiting

  const ersterFreigabeKey = g.waiting.find((e) => e.kind === 'approval')?.key;
  const wartend = (e: Eintrag): ReactNode => {
    const key = e.key;
    if (e.kind === 'mail') {
      const q = e.eintrag as NonNullable<Uebersichtsdaten['mailQuestions']>[number];
      const fertig = entschieden[key];
      if (fertig && fertig.bis > Date.now()) {
        return <div key={key} className="ma-zeile leise"><b>{q.address}</b> <span>{fertig.text}</span> <span className="ma-chip">Entschieden</span></div>;
      }
      const antworten = (choice: number | null) => void ausfuehren(key, async () => {
        const satz = await api.kelServerMailAnswer(q.code, choice, false);
        setEntschieden((x) => ({ ...x, [key]: { text: typeof satz === 'string' ? satz : '', bis: Date.now() + 12_000 } }));
      });
      return (
        <div key={key} className="ma-uebersichtszeile">
          <b>{q.address}</b>
          <span>{q.reason || 'Die Zuordnung ist nicht eindeutig.'}</span>
          <small>Am Kel-Server · Fall {q.code}</small> <span className="ma-chip">Kontakt wählen</span>
          <p>Kel ordnet deine Mails mit dieser Adresse einem Kontakt zu, damit er weiß, um wen es geht. Zu wem gehört sie? Die Kontakte selbst bleiben, wie sie sind.</p>
          <div className="ma-knopfzeile">
            {(q.candidates ?? []).map((c) => (
              <button key={c.number} type="button" className="knopf" disabled={laufend !== null} onClick={() => antworten(c.number)}>
                {c.label} {c.systems?.length ? <small>{c.systems.join(', ')}</small> : null}
              </button>
            ))}
            <button type="button" className="knopf" disabled={laufend !== null} onClick={() => antworten(null)}>Keinem zuordnen</button>
          </div>
          {fehlerZeile(key)}
        </div>
      );
    }
    if (e.kind === 'job') {
      const j = e.eintrag as Auftragseintrag;
      return (
        <button key={key} type="button" className="ma-uebersichtszeile" onClick={() => chatOeffnen({ gespraech: j.origin?.conversationId, job: j.job.id })}>
          <b>{j.job.title}</b>
          <span>{j.job.stage?.next?.trim() || 'Der Auftrag macht Pause und wartet auf deine Antwort.'}</span>
          {meta(j.origin, e.at)} <span className="ma-chip">Antwort nötig</span>
        </button>
      );
    }
    if (e.kind === 'server') {
      const s = e.eintrag as { approval: Serverfreigabe; origin?: Herkunft };
      return (
        <div key={key} className="ma-uebersichtszeile">
          {meta(s.origin, e.at)} {herkunftsLink(s.origin, key)}
          <Serverfreigabekarte freigabe={s.approval} canDecide={s.approval.canDecide ?? true} busy={laufend !== null}
            onDecide={(ja) => void ausfuehren(key, () => api.kelServerDecide(s.approval.id, ja))} />
          {fehlerZeile(key)}
        </div>
      );
    }
    const ae = e.eintrag as Aktionseintrag;
    const a = ae.action;
    if (e.kind === 'draft') {
      const gespeichert = istGespeicherterEntwurf(ae);
      const an = empfaenger(a.argumente?.an);
      return (
        <div key={key} className="ma-uebersichtszeile">
          <Icon name={familie(a.werkzeug).icon} /> <b>{(typeof a.argumente?.betreff === 'string' && a.argumente.betreff.trim()) || 'Ohne Betreff'}</b>
          <span>{an.length ? `An ${an.join(', ')}` : 'Noch ohne Empfänger'}</span> <span className="ma-chip">Entwurf prüfen</span>
          <p>Kel hat diesen Entwurf im Postfach abgelegt, gesendet ist nichts. Öffne ihn, um ihn zu senden oder zu verwerfen.</p>
          {typeof a.argumente?.text === 'string' && <p className="ma-vorschau">{a.argumente.text}</p>}
          <small>{String(a.argumente?.konto ?? '')}</small> {meta(ae.origin, e.at)}
          <button type="button" className="knopf" disabled={laufend !== null} onClick={() => {
            if (gespeichert) window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: 'mail', kennung: gespeichert.entwurf, konto: gespeichert.konto } }));
            else void ausfuehren(key, async () => window.dispatchEvent(new CustomEvent('kelvo-entwurf-oeffnen', { detail: await api.agentMailEditor(a.id) })));
          }}>Entwurf öffnen</button>
          {fehlerZeile(key)}
        </div>
      );
    }
    // An approval of a local action.
    const antwort = beantwortet[key];
    if (antwort && antwort.bis > Date.now()) {
      return <div key={key} className="ma-zeile leise">{`Deine Antwort: „${antwort.text}“`} <span className="ma-chip">Antwort ist bei Kel</span></div>;
    }
    const aufgeklappt = offen[key] ?? key === ersterFreigabeKey;
    const gespraech = typeof ae.origin?.conversationId === 'number' ? ae.origin.conversationId : 1;
    const weg = {
      send: (t: string) => void ausfuehren(key, async () => {
        await api.agentSenden(t, gespraech, undefined, undefined, kartenFingerabdruck(t, [a]));
        setBeantwortet((x) => ({ ...x, [key]: { text: t.replace(/^Freigabe \d+: /, ''), bis: Date.now() + 20_000 } }));
      }),
      revise: (t: string) => chatOeffnen({ gespraech, entwurf: t }),
    };
    const titel = titelVon(ae);
    return (
      <div key={key} className="ma-uebersichtszeile">
        <button type="button" className="knopf" aria-expanded={aufgeklappt} aria-label={aufgeklappt ? `${titel} einklappen` : titel}
          data-tip={aufgeklappt ? 'Einklappen' : undefined} onClick={() => setOffen((x) => ({ ...x, [key]: !aufgeklappt }))}>
          {aufgeklappt ? <Icon name="caret-down" /> : <><b>{titel}</b> <span>{zusammenfassung(a)}</span> <span className="ma-chip">Freigeben oder ablehnen</span></>}
        </button>
        {meta(ae.origin, e.at)}
        {aufgeklappt && (
          <>
            {herkunftsLink(ae.origin, key)}
            <Freigabekarte a={a} verbindungName={ae.connectionName} respond={weg} jetzt={jetzt} />
          </>
        )}
        {fehlerZeile(key)}
      </div>
    );
  };

  // ---------------------------------------------------------- done

  const erledigtListe = alles ? g.done : eigeneErledigt;
  const gezeigt = alleZeigen ? erledigtListe : erledigtListe.slice(0, 8);
  const nachTag = new Map<string, Eintrag[]>();
  for (const e of gezeigt) {
    const t = tagesname(e.at, jetzt);
    nachTag.set(t, [...(nachTag.get(t) ?? []), e]);
  }
  const erledigtAbschnitt = (
    <section aria-label={alles ? 'Erledigt' : 'Von selbst erledigt'}>
      <h3>{alles ? 'Erledigt' : 'Von selbst erledigt'}</h3>
      <div role="group" className="ma-knopfzeile">
        <button type="button" className="knopf" aria-pressed={!alles} onClick={() => { setAlles(false); setAlleZeigen(false); }}>Von selbst</button>
        <button type="button" className="knopf" aria-pressed={alles} onClick={() => { setAlles(true); setAlleZeigen(false); }}>Alles</button>
      </div>
      <small>{alles ? 'Alles, was Kel in den letzten sieben Tagen verändert hat, auch mit deiner Freigabe.' : 'Was Kel in den letzten sieben Tagen ohne Rückfrage verändert hat.'}</small>
      {!erledigtListe.length && <p>Kel hat in dieser Zeit nichts von selbst verändert.</p>}
      {[...nachTag].map(([tag, eintraege]) => (
        <div key={tag}>
          <h4>{tag}</h4>
          {eintraege.map((e) => {
            const ae = e.eintrag as Aktionseintrag;
            const d = new Date(e.at);
            const ausloeser = ae.origin?.trigger ? AUSLOESER[ae.origin.trigger] : '';
            return (
              <button key={e.key} type="button" className="ma-uebersichtszeile" onClick={() => chatOeffnen({ gespraech: ae.origin?.conversationId })}>
                <small>{`${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`}</small>
                <Icon name={familie(ae.action.werkzeug).icon} /> <b>{erledigtLabel(ae.action.werkzeug)}</b> <span>{zusammenfassung(ae.action)}</span>
                {ae.asked && <span className="ma-chip">mit Freigabe</span>}
                {ausloeser && <small>{ausloeser}{ae.origin?.note ? ` „${ae.origin.note}“` : ''}</small>}
                <small>{herkunftsname(ae.origin)}</small>
              </button>
            );
          })}
        </div>
      ))}
      {!alleZeigen && erledigtListe.length > 8 && (
        <button type="button" className="knopf" onClick={() => setAlleZeigen(true)}>{`Alle ${erledigtListe.length} anzeigen`}</button>
      )}
    </section>
  );

  // ---------------------------------------------------------- planned, running, failed

  const geplant = (
    <section aria-label="Geplant">
      <h3>Geplant</h3>
      <small>Woran Kel von selbst wieder denkt.</small>
      {g.planned.map((e) => {
        if (e.kind === 'automation') {
          const a = e.eintrag as NonNullable<Uebersichtsdaten['automations']>[number];
          return (
            <div key={e.key} className="ma-uebersichtszeile">
              <b>{a.name || 'Zeitplan'}</b>
              <small>{(a.origin === 'manual' ? 'Zeitplan am Kel-Server' : 'Erinnerung am Kel-Server') + (a.error ? ` · zuletzt gescheitert: ${a.error}` : '')}</small>
              <span className="ma-chip">{faelligText(e.at, jetzt)}</span>
            </div>
          );
        }
        const f = e.eintrag as NonNullable<Uebersichtsdaten['followUps']>[number];
        return (
          <button key={e.key} type="button" className="ma-uebersichtszeile" onClick={() => chatOeffnen({ gespraech: f.gespraech })}>
            <b>{f.titel}</b>
            <small>{(f.art === 'zusage' ? 'Zusage' : 'Wiedervorlage') + (f.condition?.kind === 'no_reply' ? ` · nur falls ${f.condition.expectedSender ?? ''} nicht antwortet` : '')}</small>
            <span className={`ma-chip${e.at < jetzt ? ' farbe-warn' : ''}`}>{faelligText(e.at, jetzt)}</span>
          </button>
        );
      })}
      {daten.briefing && (
        <div className="ma-uebersichtszeile">
          <b>Tagesbriefing</b> <small>{daten.briefing.label}</small>
          {typeof daten.briefing.nextAt === 'number' && <span className="ma-chip">{faelligText(daten.briefing.nextAt, jetzt)}</span>}
        </div>
      )}
      {!geplantZahl && <p>Kel hat sich nichts vorgemerkt.</p>}
    </section>
  );

  const laeuft = (
    <section aria-label="Läuft gerade">
      <h3>Läuft gerade</h3>
      {g.running.map((e) => {
        if (e.kind === 'action') {
          const ae = e.eintrag as Aktionseintrag;
          const s = ae.action.status;
          return (
            <div key={e.key} className="ma-uebersichtszeile">
              <b>{titelVon(ae)}</b> <span>{zusammenfassung(ae.action)}</span>
              <span className="ma-chip">{s === 'bestaetigt' ? 'Freigegeben · wird ausgeführt' : s === 'laeuft' ? 'Wird ausgeführt' : s === 'queued' ? 'Eingereiht' : 'In Arbeit'}</span>
              {meta(ae.origin, e.at)}
            </div>
          );
        }
        if (e.kind === 'run') {
          const r = e.eintrag as NonNullable<Uebersichtsdaten['serverRuns']>[number];
          const pille = { queued: 'Eingereiht', running: 'In Arbeit', waiting_approval: 'Wartet auf Freigabe', cancelling: 'Wird abgebrochen' }[r.status] ?? 'In Arbeit';
          return (
            <div key={e.key} className="ma-uebersichtszeile">
              <b>{r.title || 'Auftrag am Kel-Server'}</b>
              <small>{`${herkunftsname(r.origin)} · gestartet ${relativeZeit(e.at, jetzt)}`}</small>
              <span className="ma-chip">{pille}</span> {herkunftsLink(r.origin, e.key)}
            </div>
          );
        }
        const j = e.eintrag as Auftragseintrag;
        const erledigt = j.job.stage?.completed?.length ?? 0;
        const gesamt = erledigt + (j.job.stage?.remaining?.length ?? 0);
        const pille = { laeuft: 'In Arbeit', wartet: 'Eingereiht', pausiert: 'Pausiert', budget: 'Tageslimit erreicht', pending_actions: 'Ausführung unbestätigt' }[j.job.status] ?? 'In Arbeit';
        return (
          <button key={e.key} type="button" className="ma-uebersichtszeile" onClick={() => chatOeffnen({ gespraech: j.origin?.conversationId, job: j.job.id })}>
            <b>{j.job.title}</b>
            {gesamt > 0 && (
              <span className="ma-fortschritt" role="progressbar" aria-valuenow={erledigt} aria-valuemax={gesamt} aria-label={`${erledigt} von ${gesamt} Punkten erledigt`}>
                <span style={{ width: `${(erledigt / gesamt) * 100}%` }} />
              </span>
            )}
            <small>{[j.job.stage?.next, `gestartet ${relativeZeit(e.at, jetzt)}`].filter(Boolean).join(' · ')}</small>
            <span className={`ma-chip${j.job.status === 'budget' || j.job.status === 'pending_actions' ? ' farbe-warn' : ''}`}>{pille}</span>
          </button>
        );
      })}
      {!g.running.length && <p>Im Augenblick arbeitet Kel an nichts.</p>}
    </section>
  );

  const ausblenden = (eintraege: Eintrag[], key: string) =>
    void ausfuehren(key, () => api.agentOverviewDismiss(eintraege.map(ausblendeEintrag).filter(Boolean)));

  const gescheitert = (
    <section aria-label="Nicht gelungen">
      <h3>Nicht gelungen</h3>
      {g.failed.length > 0 && <small>Kel wiederholt davon nichts von selbst. Was du gesehen hast, kannst du ausblenden; im Gespräch bleibt es stehen.</small>}
      {g.failed.length > 1 && <button type="button" className="knopf" disabled={laufend !== null} onClick={() => ausblenden(g.failed, 'alle')}>Alle ausblenden</button>}
      {g.failed.map((e) => {
        const aus = (
          <button type="button" className="knopf" data-tip="Gesehen – nicht mehr anzeigen" disabled={laufend !== null} onClick={() => ausblenden([e], e.key)}>Ausblenden</button>
        );
        let inhalt: ReactNode;
        if (e.kind === 'background') {
          const b = e.eintrag as NonNullable<Uebersichtsdaten['backgroundFailures']>[number];
          const n = b.count ?? 1;
          const zeit = n > 1 && b.firstAt ? `zuletzt ${relativeZeit(b.lastAt ?? 0, jetzt)}, zuerst ${relativeZeit(b.firstAt, jetzt)}` : relativeZeit(b.lastAt ?? 0, jetzt);
          inhalt = (
            <>
              <b>{n === 1 ? 'Eine Hintergrundprüfung ist gescheitert' : `${n} Hintergrundprüfungen sind gescheitert`}</b>
              <small>{zeit}</small> <span className="ma-chip">Hintergrund</span>
              <span>{b.reason || 'Kel hat keinen Grund festgehalten.'}</span>
              <p>Das sind Kels eigene Prüfungen bei neuer Post, keine Aufträge von dir. Dabei ist nichts verändert worden, und du musst nichts tun.</p>
            </>
          );
        } else if (e.kind === 'run') {
          const r = e.eintrag as NonNullable<Uebersichtsdaten['serverRuns']>[number];
          inhalt = (
            <>
              <b>{r.title || 'Auftrag am Kel-Server'}</b> <span>{r.error || 'Der Auftrag ist am Kel-Server gescheitert.'}</span>
              <span className="ma-chip">Gescheitert</span> {herkunftsLink(r.origin, e.key)}
            </>
          );
        } else if (e.kind === 'job') {
          const j = e.eintrag as Auftragseintrag;
          inhalt = (
            <>
              <b>{j.job.title}</b> <span>{j.job.error || (j.job.status === 'unterbrochen' ? 'Der Auftrag wurde unterbrochen.' : 'Der Auftrag ist nicht gelungen.')}</span>{' '}
              <span className="ma-chip">{j.job.status === 'unterbrochen' ? 'Unterbrochen' : 'Fehlgeschlagen'}</span>
              {j.job.retryable && (
                <button type="button" className="knopf" disabled={laufend !== null}
                  onClick={() => void ausfuehren(e.key, () => api.agentRetryJob(j.job.id, j.origin?.conversationId ?? 1))}>
                  {laufend === e.key ? 'Wird fortgesetzt …' : 'Erneut versuchen'}
                </button>
              )}
              {herkunftsLink(j.origin, e.key, j.job.id)}
            </>
          );
        } else {
          const ae = e.eintrag as Aktionseintrag;
          const a: Aktion = ae.action;
          const fam = a.werkzeug.split('.')[0];
          const hinweis = e.reason === 'expired'
            ? 'Du hast nicht rechtzeitig geantwortet, deshalb ist nichts geschehen. Kel kann es im Gespräch neu vorbereiten.'
            : e.reason === 'restart'
              ? 'Kelvo wurde beendet, bevor das ausgeführt wurde; mit dem Neustart ist die Freigabe verfallen und nichts geschehen. Kel kann es im Gespräch neu vorbereiten.'
              : e.reason === 'unclear'
              ? UNKLAR_FAMILIEN.includes(fam)
                ? 'Ob das ausgeführt wurde, ließ sich nicht bestätigen. Kel wiederholt es nicht von selbst. Wenn es dir wichtig ist, sieh am betroffenen Eintrag nach.'
                : 'Das betraf nur Kels eigene Ablage. Im Postfach hat sich nichts geändert, und du musst nichts tun.'
              : 'Der Schritt wurde nicht bestätigt ausgeführt. Im Gespräch steht, woran es lag.';
          inhalt = (
            <>
              <b>{titelVon(ae)}</b> <span>{zusammenfassung(a)}</span>
              <span className="ma-chip">{e.reason === 'expired' ? 'Freigabe abgelaufen' : e.reason === 'restart' ? 'Mit dem Neustart verfallen' : e.reason === 'unclear' ? 'Nicht bestätigt' : 'Fehlgeschlagen'}</span>
              {e.reason === 'unclear' && typeof a.ergebnis === 'string' && <span>{a.ergebnis}</span>}
              <p>{hinweis}</p>
              {(e.reason === 'expired' || e.reason === 'restart') && (
                <button type="button" className="knopf" onClick={() => chatOeffnen({ gespraech: ae.origin?.conversationId ?? 1, entwurf: `Bereite „${titelVon(ae)}“ bitte noch einmal vor.` })}>
                  Neu vorbereiten lassen
                </button>
              )}
              {meta(ae.origin, e.at)}
            </>
          );
        }
        return <div key={e.key} className="ma-uebersichtszeile">{inhalt}{aus}{fehlerZeile(e.key)}</div>;
      })}
      {fehlerZeile('alle')}
      {!g.failed.length && <p>In den letzten sieben Tagen ist nichts gescheitert.</p>}
    </section>
  );

  const mehrFragen = daten.mailQuestionsMore ?? 0;
  const wartenAbschnitt = (
    <section aria-label="Wartet auf dich">
      <h3>Wartet auf dich</h3>
      {g.waiting.length > 0 && <small>Hier steht nur, was ohne dich nicht weitergeht: eine Freigabe, eine Antwort oder ein Entwurf zum Durchsehen.</small>}
      {g.waiting.map(wartend)}
      {!g.waiting.length && <p>Alles beantwortet. Kel wartet auf nichts von dir.</p>}
      {mehrFragen > 0 && (
        <p>{`${mehrFragen === 1 ? 'Eine weitere Mailadresse wartet' : `${mehrFragen} weitere Mailadressen warten`} auf eine Zuordnung. Der Kel-Server fragt drei auf einmal; die nächsten erscheinen, sobald diese entschieden sind.`}</p>
      )}
    </section>
  );

  const server = serverGespraeche.length > 0 && (
    <section aria-label="Am Kel-Server">
      <h3>Am Kel-Server <small>{serverGespraeche.length + (daten.serverConversationsMore ?? 0)}</small></h3>
      <small>Was dort ohne dieses Gerät gesagt wurde: aus einer Routine, von einem anderen Gerät oder vom Server selbst. Ein Klick holt das Gespräch hierher.</small>
      {serverGespraeche.map((c) => {
        const key = `sc-${c.id}`;
        const n = c.runs ?? 0;
        return (
          <button key={key} type="button" className="ma-uebersichtszeile" disabled={laufend !== null}
            onClick={() => void ausfuehren(key, async () => chatOeffnen({ gespraech: await api.kelServerFetchConversation(c.id) }))}>
            <b>{c.title}</b>
            <small>{`${n === 1 ? 'Ein Beitrag' : `${n} Beiträge`}${c.conversationId ? ', die hier noch fehlen' : ''}${c.lastAt ? ` · ${relativeZeit(c.lastAt, jetzt)}` : ''}`}</small>
            {c.running && <span className="ma-chip">Läuft</span>}
            <span>{laufend === key ? 'Wird geholt …' : c.conversationId ? 'Nachholen' : 'Holen'}</span>
          </button>
        );
      })}
      {(daten.serverConversationsMore ?? 0) > 0 && (
        <p>{`${daten.serverConversationsMore === 1 ? 'Ein weiteres Gespräch steht' : `${daten.serverConversationsMore} weitere Gespräche stehen`} am Kel-Server.`}</p>
      )}
    </section>
  );

  const abschnitte: Record<Abschnitt, { name: string; icon: string; zahl: number; inhalt: ReactNode }> = {
    waiting: { name: 'Wartet auf dich', icon: 'hand', zahl: g.waiting.length, inhalt: wartenAbschnitt },
    done: { name: 'Erledigt', icon: 'check-circle', zahl: g.done.length, inhalt: erledigtAbschnitt },
    planned: { name: 'Geplant', icon: 'calendar-blank', zahl: geplantZahl, inhalt: geplant },
    running: { name: 'Läuft gerade', icon: 'spinner', zahl: g.running.length, inhalt: laeuft },
    failed: { name: 'Nicht gelungen', icon: 'warning', zahl: g.failed.length, inhalt: gescheitert },
  };
  const seite: Abschnitt[] = (['planned', 'running', 'failed'] as Abschnitt[]).filter((a) => a !== abschnitt && abschnitte[a].zahl > 0);

  return (
    <div className="ma-uebersicht">
      <header>
        <h1>Übersicht</h1>
        <p>{wartetSatz(g.waiting.length) + heuteSatz(g, jetzt)}</p>
        {ladefehler && <p role="alert">{`Die Übersicht ließ sich nicht aktualisieren: ${ladefehler}`}</p>}
        {daten.serverProblem && <p className="farbe-bad">{daten.serverProblem}</p>}
      </header>
      <div role="tablist" aria-label="Abschnitte der Übersicht" className="ma-kacheln">
        {(Object.keys(abschnitte) as Abschnitt[]).map((a) => {
          const k = abschnitte[a];
          const farbe = a === 'waiting' && k.zahl > 0 ? ' farbe-warn' : a === 'failed' && k.zahl > 0 ? ' farbe-bad' : '';
          return (
            <button key={a} type="button" role="tab" aria-selected={abschnitt === a} data-leer={k.zahl === 0 || undefined}
              className={`ma-kachel${farbe}`} onClick={() => setAbschnitt(a)}>
              <Icon name={k.icon} /> <b>{k.zahl}</b> <span>{k.name}</span>
            </button>
          );
        })}
      </div>
      {leer ? (
        <p>Noch nichts zu berichten. Sobald Kel etwas vorbereitet, erledigt oder vormerkt, steht es hier.</p>
      ) : (
        <div className="ma-uebersicht-spalten">
          <div role="tabpanel">{abschnitte[abschnitt].inhalt}</div>
          <aside>
            {seite.map((a) => <div key={a}>{abschnitte[a].inhalt}</div>)}
            {server}
          </aside>
        </div>
      )}
      <footer><small>Hier steht, was Kel verändert oder vorbereitet hat. Was er nur gelesen oder gesucht hat, schreibt er nicht mit.</small></footer>
    </div>
  );
}

