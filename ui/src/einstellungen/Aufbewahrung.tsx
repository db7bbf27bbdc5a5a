// "Aufbewahrung und Bereinigung": the retention rule of a topic archive and
// its clean-up, only after a preview the user confirmed.
import { useState } from 'react';
import { api } from '../api/client';
import { datum, tageGueltig, TAGE_MAX, TAGE_MIN, zahl } from './gedaechtnis';
import type { Gedaechtniszugang, Loeschvorschau } from './gedaechtnisstand';
import { Meldung, useSchritt } from './Meldung';

const UMFANG: [string, string][] = [
  ['erinnerungen', 'Erinnerungen'],
  ['versionen', 'Aussageversionen'],
  ['manuell', 'Ausdrücklich gespeicherte Erinnerungen'],
  ['abschnitte', 'Zusammenfassungen'],
  ['objekte', 'Ausgelagerte Werkzeugergebnisse'],
  ['vektoren', 'Semantische Suchvektoren'],
];

// What a complete removal takes on top; the action logs are counted among
// what a memory-only clean-up keeps.
const WEITERE: [string, string][] = [
  ['nachrichten', 'Chatnachrichten einschließlich Hinweise'],
  ['aktionsprotokolle', 'Aktionsprotokolle'],
  ['dokumente', 'Dokumente einschließlich Originaldateien'],
  ['ablaeufe', 'Mehrstufige Abläufe'],
  ['arbeitsauftraege', 'Arbeitsaufträge'],
  ['regeln', 'Zuordenbare Routinen'],
  ['wiedervorlagen', 'Erledigte Wiedervorlagen'],
];

export function Aufbewahrungsblock({ zugang }: { zugang: Gedaechtniszugang }) {
  const a = zugang.stand.aufbewahrung;
  const [aktiv, setAktiv] = useState(!!a?.regel.aktiv);
  const [tage, setTage] = useState(String(a?.regel.tage ?? 180));
  const [vollstaendig, setVollstaendig] = useState(false);
  const [vorschau, setVorschau] = useState<Loeschvorschau | null>(null);
  const [bestaetigt, setBestaetigt] = useState(false);
  const s = useSchritt();
  if (!a) return null;

  const geaendert = aktiv !== a.regel.aktiv || tage.trim() !== String(a.regel.tage);
  const verwerfen = () => {
    setVorschau(null);
    setBestaetigt(false);
  };
  // Any failure drops the preview and its confirmation.
  const schritt = (f: () => Promise<string | null | void>) => void s.lauf(f, verwerfen);
  const regelSpeichern = () => schritt(async () => {
    await api.agentAufbewahrungEinstellen(zugang.gespraech, a.revision, { aktiv, tage: Number(tage.trim()) });
    await zugang.geaendert();
    return 'Aufbewahrungsregel gespeichert. Eine Bereinigung braucht weiterhin deine bestätigte Vorschau.';
  });
  const vorschauHolen = () => schritt(async () => {
    verwerfen();
    const v = (await api.agentBereinigungVorschau(zugang.gespraech, vollstaendig)) as Loeschvorschau;
    if (v.vollstaendig !== vollstaendig) throw new Error('Der Löschumfang stimmt nicht mit der Auswahl überein. Bitte neu laden.');
    setVorschau(v);
  });
  const ausfuehren = (v: Loeschvorschau) => schritt(async () => {
    const r = (await api.agentBereinigungAusfuehren(zugang.gespraech, v.marke)) as { bereinigt?: boolean } | null;
    if (!r?.bereinigt) throw new Error('Die Bereinigung wurde nicht bestätigt. Bitte den aktuellen Stand neu laden.');
    verwerfen();
    await zugang.geaendert();
    return v.vollstaendig
      ? 'Die lokalen Inhalte einschließlich Originalchats und Protokollen sind entfernt. Die betroffenen Gespräche sind archiviert. Technische Kennungen bleiben ohne Inhalt bestehen.'
      : 'Gedächtnisinhalte bereinigt. Die ursprünglichen Chats bleiben erhalten und sind für weitere Gedächtnisnutzung gesperrt.';
  });

  const anzahl = a.gespraeche?.length ?? 0;
  return (
    <section className="karte" aria-label="Aufbewahrung und Bereinigung">
      <h3>Aufbewahrung und Bereinigung</h3>
      <p className="klein farbe-quiet">
        Kel kann dich auf ruhende Themenarchive hinweisen. Eine Regel löscht nichts automatisch. Verknüpfte Gespräche werden gemeinsam betrachtet, damit Zusammenhänge erhalten bleiben.
      </p>
      <fieldset disabled={s.busy} className="es-formular">
        <label className="es-pruefzeile">
          <input type="checkbox" checked={aktiv} onChange={(e) => { setAktiv(e.target.checked); verwerfen(); }} />
          Ruhende Themenarchive zur Bereinigung vorschlagen
        </label>
        <label>Mindestens so viele Tage unverändert aufbewahren
          <input className="feld" type="number" min={TAGE_MIN} max={TAGE_MAX} step={1} value={tage} onChange={(e) => { setTage(e.target.value); verwerfen(); }} />
        </label>
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={!geaendert || !tageGueltig(tage)} onClick={regelSpeichern}>Aufbewahrungsregel speichern</button>
        </div>
        <p className="klein">
          {`Dieses Themenarchiv: ${a.thema?.titel ?? zugang.stand.thema.titel}. ${anzahl} ${anzahl === 1 ? 'Gespräch' : 'verknüpfte Gespräche'}. `}
          {a.zuletzt ? `Zuletzt genutzt: ${datum(a.zuletzt)}.` : ''}
        </p>
        {(a.schutzgruende ?? []).length > 0 && <ul className="klein">{(a.schutzgruende ?? []).map((g) => <li key={g}>{g}</li>)}</ul>}
        <label className="es-pruefzeile">
          <input type="checkbox" checked={vollstaendig} onChange={(e) => { setVollstaendig(e.target.checked); verwerfen(); }} />
          Auch Originalchats und Aktionsprotokolle vollständig entfernen
        </label>
        {vollstaendig && (
          <p className="klein farbe-warn">
            Entfernt die lokalen Inhalte aller oben genannten Gespräche einschließlich Erinnerungen, Originalen, Arbeitsprotokollen, erledigten Wiedervorlagen und zuordenbaren Routinen. Die Gespräche werden archiviert. Dies lässt sich hier nicht rückgängig machen. Externe Systeme, Sicherungen und allgemeine Einstellungen bleiben bestehen.
          </p>
        )}
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={geaendert} onClick={vorschauHolen}>Löschvorschau erstellen</button>
        </div>
      </fieldset>
      {vorschau && <Vorschautafel v={vorschau} />}
      {vorschau?.moeglich && (
        <div className="es-formular">
          <label className="es-pruefzeile">
            <input type="checkbox" checked={bestaetigt} disabled={s.busy} onChange={(e) => setBestaetigt(e.target.checked)} />
            {vorschau.vollstaendig
              ? 'Ich möchte die gezeigten lokalen Inhalte einschließlich Originalchats und Protokollen endgültig entfernen.'
              : 'Ich möchte die gezeigten Gedächtnisinhalte dieses gesamten Themenarchivs entfernen.'}
          </label>
          {bestaetigt && (
            <div className="es-knoepfe">
              <button type="button" className="knopf gefahr" disabled={s.busy} onClick={() => ausfuehren(vorschau)}>
                {vorschau.vollstaendig ? 'Gezeigte Inhalte einschließlich Originalen jetzt entfernen' : 'Gezeigte Gedächtnisinhalte jetzt entfernen'}
              </button>
            </div>
          )}
        </div>
      )}
      <Meldung notiz={s.notiz} />
    </section>
  );
}

function Vorschautafel({ v }: { v: Loeschvorschau }) {
  const weitere: Record<string, number> = { ...(v.weitereInhalte ?? {}), aktionsprotokolle: v.erhalten?.aktionsprotokolle ?? 0 };
  const zeilen: [string, number][] = [
    ...UMFANG.map(([k, t]): [string, number] => [t, v.umfang[k] ?? 0]),
    ...(v.vollstaendig ? WEITERE.map(([k, t]): [string, number] => [t, weitere[k] ?? 0]) : []),
  ];
  return (
    <div className="es-info" aria-label="Löschvorschau">
      <p>{`Gesamtes Themenarchiv: ${v.thema?.titel ?? ''}`}</p>
      <p>{`Betroffene Gespräche: ${(v.gespraeche ?? []).map((g) => g.titel).join(', ')}`}</p>
      <table className="es-tasten">
        <caption>Inhalte, die aus dem Gedächtnis entfernt werden</caption>
        <tbody>
          {zeilen.map(([t, n]) => <tr key={t}><td>{t}</td><td>{zahl(n)}</td></tr>)}
        </tbody>
      </table>
      {!v.vollstaendig && (
        <p className="klein">
          {`${zahl(v.erhalten?.originale ?? 0)} ursprüngliche Chatnachrichten und ${zahl(v.erhalten?.aktionsprotokolle ?? 0)} Aktionsprotokolle bleiben erhalten. Persönliche Routinen und globaler Altbestand bleiben bestehen.`}
        </p>
      )}
      {v.hinweis && <p className="klein">{v.hinweis}</p>}
      <p className="klein farbe-quiet">
        Alte Such- und Arbeitskopien werden bereinigt; alte Chatstellen sind anschließend für das Gedächtnis gesperrt. Die Inhalte lassen sich hier nicht wiederherstellen. Kennungen bleiben als leere Sperrmarken erhalten.
      </p>
      {(v.schutzgruende ?? []).length > 0 && <ul className="klein">{(v.schutzgruende ?? []).map((g) => <li key={g}>{g}</li>)}</ul>}
    </div>
  );
}
