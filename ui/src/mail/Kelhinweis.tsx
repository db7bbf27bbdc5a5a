// The settings card of the AI-disclosure note and the assistant's working line.
import { useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Nachrichtenrahmen } from '../komponenten/Nachrichtenrahmen';
import { TechnischeDetails } from '../komponenten/TechnischeDetails';

const FEHLER = 'Die Einstellung konnte nicht geladen oder gespeichert werden: ';

export function DisclosureSetting() {
  const [stand, setStand] = useState<{ enabled: boolean; html: string } | null>(null);
  const [speichert, setSpeichert] = useState(false);
  const [meldung, setMeldung] = useState('');
  const [fehler, setFehler] = useState('');
  useEffect(() => {
    let weg = false;
    api.kelMailDisclosure(null).then(
      (r: { enabled?: boolean; html?: string }) => !weg && setStand({ enabled: r?.enabled !== false, html: String(r?.html ?? '') }),
      (g: unknown) => !weg && setFehler(FEHLER + fehlerText(g)),
    );
    return () => {
      weg = true;
    };
  }, []);
  const umschalten = async (an: boolean) => {
    if (!stand) return;
    setSpeichert(true);
    setFehler('');
    try {
      await api.setKelMailDisclosureEnabled(an);
      setStand({ ...stand, enabled: an });
      setMeldung(`Gespeichert. ${an ? 'Kel stellt sich in seinen E-Mails vor.' : 'Neue E-Mails erhalten keinen Kel-Hinweis.'}`);
      window.dispatchEvent(new CustomEvent('kel-mail-disclosure-changed', { detail: { enabled: an } }));
    } catch (g) {
      setFehler(FEHLER + fehlerText(g));
    } finally {
      setSpeichert(false);
    }
  };
  return (
    <section className="karte" aria-label="Kel-Hinweis in E-Mails">
      <h3>Kel stellt sich vor</h3>
      {!stand && !fehler && <p className="kp-menuehinweis">Einstellung wird geladen …</p>}
      <label>
        <input type="checkbox" checked={stand?.enabled ?? false} disabled={!stand || speichert} onChange={(e) => void umschalten(e.target.checked)} />
        {' '}Kel-Hinweis über der Signatur einfügen
      </label>
      <p>Für E-Mails, die Kel verfasst oder überarbeitet. Dein Name kommt aus den Absenderangaben des gewählten Postfachs. Der Hinweis ist bereits im Entwurf sichtbar.</p>
      {meldung && <p role="status">{meldung}</p>}
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      {stand?.html && (
        <details>
          <summary>So sieht der Hinweis aus</summary>
          <Nachrichtenrahmen html={stand.html} />
        </details>
      )}
    </section>
  );
}

/** The assistant's working line: an error box, "Der Assistent arbeitet …" or nothing. */
export function Arbeitszeile({ fehler, arbeitet }: { fehler?: string | null; arbeitet: boolean }) {
  if (fehler) return <div className="kp-hinweisbox" role="alert">{fehlerText(fehler)}<TechnischeDetails grund={fehler} /></div>;
  if (arbeitet) return <div className="kp-menuehinweis" role="status"><span className="kp-kreis" /> Der Assistent arbeitet …</div>;
  return null;
}
