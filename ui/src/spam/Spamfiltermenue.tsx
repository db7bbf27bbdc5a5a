// The mail menu's "Spam-Filter" submenu: the account's relay offers, loaded
// when it opens, and the six actions with their availability.
import { Fragment, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { angeboteCache } from './angebote';
import { AKTIONEN, RELAYAKTIONEN, faehigkeitenStatus, verfuegbarkeit, type Aktion, type Faehigkeitenstand } from './relais';

const angebote = angeboteCache((konto) => api.smtpFeedbackCapabilities(konto));

export function Spamfiltermenue({ konto, onWahl, laden = angebote }: {
  konto: string | null;
  onWahl: (aktion: Aktion, vertrag: number | null) => void;
  laden?: typeof angebote;
}) {
  const [stand, setStand] = useState<Faehigkeitenstand>({ laedt: true, wert: null, fehler: '' });
  useEffect(() => {
    let weg = false;
    setStand({ laedt: true, wert: null, fehler: '' });
    laden(konto).then(
      (wert) => !weg && setStand({ laedt: false, wert: wert ?? { ok: false }, fehler: '' }),
      (g: unknown) => !weg && setStand({ laedt: false, wert: null, fehler: fehlerText(g) }),
    );
    return () => {
      weg = true;
    };
  }, [konto, laden]);
  const status = faehigkeitenStatus(stand);
  return (
    <div className="kp-untermenue" role="menu" aria-label="Spam-Filter" style={{ width: 236 }}>
      {status && <div className="kp-menuehinweis" role={stand.fehler || stand.wert?.ok === false ? 'alert' : 'status'}>{status}</div>}
      {AKTIONEN.map((a, i) => {
        const v = verfuegbarkeit(stand, a);
        return (
          <Fragment key={a}>
            {i === 3 && <hr />}
            <button role="menuitem" disabled={!v.verfuegbar} title={v.grund || undefined}
              onClick={() => v.verfuegbar && onWahl(a, stand.wert?.vertrag ?? null)}>
              {RELAYAKTIONEN[a].menue}
            </button>
            {v.grund && <div className="kp-menuehinweis">{v.grund}</div>}
          </Fragment>
        );
      })}
    </div>
  );
}
