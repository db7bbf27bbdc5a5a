// The relay action dialog, mounted once in the main window: answers
// `tarvex-spam-frage`, shows the relay's preview and carries the action out.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import './spam.css';
import { Relaisablauf, frageSchluessel, type Spamfrage } from './ablauf';
import { RELAYAKTIONEN, aktionVon, domainVon, standardZufall, vorschauZeilen } from './relais';

const SPAM_HINWEIS = 'Danach wandert die Mail in den Papierkorb. „Rückgängig“ holt nur den Ordner zurück; die Spam-Meldung bleibt und lässt sich nur über „Als Ham markieren“ zurücknehmen.';

export function relaisablaufBauen(): Relaisablauf {
  return new Relaisablauf({
    befehle: {
      faehigkeiten: (konto) => api.smtpFeedbackCapabilities(konto),
      vorschau: (id, action, konto) => api.smtpFeedbackPreview(id, action, konto),
      ausfuehren: (action, token, schluessel) => api.smtpFeedbackExecute(action, token, schluessel),
    },
    fehlerText,
    jetzt: () => Date.now(),
    zufall: standardZufall(),
    spaeter: (f, ms) => window.setTimeout(f, ms),
    abbrechen: (u) => window.clearTimeout(u as number),
  });
}

export function Relaydialog({ ablauf: vorgegeben }: { ablauf?: Relaisablauf }) {
  const eigen = useRef<Relaisablauf | null>(null);
  const ablauf = vorgegeben ?? (eigen.current ??= relaisablaufBauen());
  const [frage, setFrage] = useState<Spamfrage | null>(null);
  useSyncExternalStore(ablauf.abonnieren, () => (frage ? ablauf.zustand(frageSchluessel(frage)) : null));

  useEffect(() => {
    const an = (e: Event) => {
      const f = (e as CustomEvent<Spamfrage>).detail;
      if (!f || (!f.ausfuehren && !f.id)) return;
      setFrage(f);
      ablauf.oeffnen(f);
    };
    window.addEventListener('tarvex-spam-frage', an);
    return () => window.removeEventListener('tarvex-spam-frage', an);
  }, [ablauf]);
  useEffect(() => () => ablauf.beenden(), [ablauf]);

  if (!frage) return null;
  const z = ablauf.zustand(frageSchluessel(frage));
  const aktion = aktionVon(frage.action);
  const angaben = RELAYAKTIONEN[aktion];
  const direkt = frage.vertrag === 1 || !frage.id || z.direkt;
  const holt = z.phase === 'vorschau';
  const erfolg = z.phase === 'success';
  const fehler = z.phase === 'error';

  const bestaetigen = () => {
    if (erfolg) setFrage(null);
    else if (direkt && frage.ausfuehren) void ablauf.ohneVorschau(frage);
    else if (fehler && !z.wiederholbar) void ablauf.vorschauHolen(frage);
    else void ablauf.mitVorschau(frage);
  };
  const knopf = erfolg ? 'Fertig'
    : fehler ? (z.wiederholbar ? 'Erneut versuchen' : z.vorschau ? 'Neu prüfen' : angaben.titel)
      : angaben.titel;
  const zeilen = z.vorschau ? vorschauZeilen(z.vorschau) : [];
  const hinweis = z.vorschau ? (aktion === 'report-spam' ? SPAM_HINWEIS : undefined)
    : direkt && !z.message ? angaben.hinweis : undefined;

  return (
    <Bestaetigungsdialog
      icon="shield-warning"
      titel={angaben.titel}
      gefahr={angaben.gefahr && !erfolg}
      laeuft={z.phase === 'pending'}
      dismissWhileBusy
      abbrechen={z.phase === 'pending' || holt || erfolg ? 'Schließen' : 'Abbrechen'}
      bestaetigen={knopf}
      confirmDisabled={holt || (fehler && !direkt && !z.wiederholbar && !frage.id)}
      hinweis={hinweis}
      onBestaetigen={bestaetigen}
      onAbbruch={() => setFrage(null)}
      text={
        <div className="relais-text">
          {direkt && angaben.domain ? (
            <>
              <div><b>{domainVon(frage.sender)}</b></div>
              <div className="klein">Absender: {frage.sender}</div>
            </>
          ) : (
            <div><b>{frage.sender}</b></div>
          )}
          {zeilen.length > 0 && (
            <div className="relais-vorschau" aria-label="Vorschau des Relays">
              <div className="klein farbe-quiet">Vorschau des Relays</div>
              <ul>{zeilen.map((t) => <li key={t}>{t}</li>)}</ul>
            </div>
          )}
          {z.vorschau?.message && <p>{z.vorschau.message}</p>}
          {z.message && (fehler ? <p className="kp-rot" role="alert">{z.message}</p> : <p role="status">{z.message}</p>)}
        </div>
      }
    />
  );
}
