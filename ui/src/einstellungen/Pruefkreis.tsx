// "Prüfkreislauf und Erfahrungswissen": Kel's self-check with synthetic
// cases, its daily budget, the runs and the observed failure categories.
import { useEffect, useMemo, useState } from 'react';
import { api } from '../api/client';
import { einzeln } from '../komponenten/einzeln';
import { Block } from './bausteine';
import { zeitpunkt } from './gedaechtnis';
import { Meldung, useSchritt } from './Meldung';
import {
  ergebnisZeile, kategorie, kiBeschreibung, laufZeile, POLL_MS, pruefenMoeglich, verbrauchZeile, type Pruefeinstellungen, type Pruefstand,
} from './pruefkreis';

export function Pruefkreisblock() {
  const [stand, setStand] = useState<Pruefstand | null>(null);
  const [einst, setEinst] = useState<Pruefeinstellungen | null>(null);
  const s = useSchritt();
  const [ki, setKi] = useState<{ url: string; modell: string } | null>(null);
  useEffect(() => {
    api.modellLesen().then(
      (m: { url?: string | null; modell?: string | null }) => setKi({ url: m?.url ?? '', modell: m?.modell ?? '' }),
      () => setKi(null),
    );
  }, []);

  const laden = useMemo(() => einzeln(async () => {
    try {
      const neu = (await api.agentEvaluationStatus()) as Pruefstand;
      setStand(neu);
      // The fields take the stored settings once; later polls leave edits alone.
      setEinst((alt) => alt ?? { ...neu.settings });
    } catch {
      // The next poll tries again.
    }
  }), []);

  useEffect(() => {
    void laden();
    const t = window.setInterval(() => {
      if (!document.hidden) void laden();
    }, POLL_MS);
    return () => window.clearInterval(t);
  }, [laden]);

  const aktion = (f: () => Promise<unknown>, erfolg: string, danach?: () => void) => void s.lauf(async () => {
    try {
      await f();
      danach?.();
      return erfolg;
    } finally {
      await laden();
    }
  });

  const setzen = (teil: Partial<Pruefeinstellungen>) => setEinst((alt) => (alt ? { ...alt, ...teil } : alt));
  const faelle = stand?.caseCount ?? 0;
  return (
    <Block titel="Prüfkreislauf und Erfahrungswissen">
      <p className="klein farbe-quiet">
        Kel prüft seine Arbeitsweise mit synthetischen Fehlerfällen {ki ? kiBeschreibung(ki.url, ki.modell) : 'über deine eingerichtete KI'}. Dabei werden keine echten Mails, Termine oder Unternehmensdaten verwendet. Verbesserungen verändern keine Berechtigungen oder persönlichen Regeln.
      </p>
      {einst && (
        <fieldset disabled={s.busy} className="es-formular">
          <label className="es-pruefzeile"><input type="checkbox" checked={einst.enabled} onChange={(e) => setzen({ enabled: e.target.checked })} />Regelmäßig im Leerlauf prüfen</label>
          <label className="es-pruefzeile"><input type="checkbox" checked={einst.autoAdopt} onChange={(e) => setzen({ autoAdopt: e.target.checked })} />Belegte Verbesserungen automatisch übernehmen</label>
          <label>KI-Aufrufe pro Tag
            <input className="feld" type="number" min={1} max={64} value={einst.dailyCalls} onChange={(e) => setzen({ dailyCalls: Number(e.target.value) })} />
          </label>
          <label>Tokenbudget pro Tag
            <input className="feld" type="number" min={20000} max={2000000} step={10000} value={einst.dailyTokens} onChange={(e) => setzen({ dailyTokens: Number(e.target.value) })} />
          </label>
          <label>Abstand in Stunden
            <input className="feld" type="number" min={1} max={168} value={einst.intervalHours} onChange={(e) => setzen({ intervalHours: Number(e.target.value) })} />
          </label>
        </fieldset>
      )}
      {stand && einst && <p className="klein farbe-quiet">{verbrauchZeile(stand, einst.dailyCalls)}</p>}
      <div className="es-knoepfe">
        <button type="button" className="knopf primaer" disabled={s.busy || !einst}
          onClick={() => einst && aktion(() => api.agentEvaluationConfigure(einst), 'Einstellungen gespeichert.')}>Einstellungen speichern</button>
        <button type="button" className="knopf" disabled={s.busy || !pruefenMoeglich(stand)}
          onClick={() => stand && aktion(() => api.agentEvaluationControl('run', stand.activeProfile), 'Prüfung vorgemerkt. Sie startet im Leerlauf innerhalb des Tagesbudgets.')}>Jetzt prüfen</button>
        {stand?.canRollback && (
          <button type="button" className="knopf" disabled={s.busy}
            onClick={() => aktion(() => api.agentEvaluationControl('rollback', stand.activeProfile),
              'Vorheriger Erfahrungsstand wiederhergestellt. Automatische Übernahme ist ausgeschaltet.', () => setEinst(null))}>Erfahrungsstand zurücknehmen</button>
        )}
      </div>
      <Meldung notiz={s.notiz} />
      {stand && (
        <>
          <p className="klein">{`Erfahrungsstand ${stand.activeProfile} · ${faelle} Prüffälle · Testsammlung ${stand.suiteVersion ?? ''}`}</p>
          {(stand.lessons ?? []).length > 0 && (
            <ul className="klein">{(stand.lessons ?? []).map((l) => <li key={l}>{kategorie(l)}</li>)}</ul>
          )}
          {stand.error && <p role="alert" className="farbe-warn">{stand.error}</p>}
          {(stand.runs ?? []).map((l) => (
            <div key={l.id} className="karte" aria-label={`Prüflauf ${l.id}`}>
              <p><b>{laufZeile(l, faelle)}</b></p>
              <p className="klein farbe-quiet">
                {[l.model ?? '', l.createdAt ? zeitpunkt(l.createdAt) : '', l.baselineId != null ? `Ausgangsstand ${l.baselineId}` : ''].filter(Boolean).join(' · ')}
              </p>
              {(l.results ?? []).map((r, i) => <p key={i} className="klein">{ergebnisZeile(r)}</p>)}
            </div>
          ))}
          {(stand.incidents ?? []).length > 0 && (
            <>
              <h3>Beobachtete Fehlerkategorien</h3>
              {(stand.incidents ?? []).map((v) => <p key={v.category} className="klein">{`${kategorie(v.category)}: ${v.count}`}</p>)}
            </>
          )}
          <p className="klein farbe-quiet">Lokal werden nur Auftragsbezug und Fehlerkategorie erfasst. Chat- und Mailinhalte werden nicht in Prüfanfragen übernommen.</p>
        </>
      )}
    </Block>
  );
}
