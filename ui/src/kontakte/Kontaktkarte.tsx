// One contact's card: addresses that start a mail, numbers that dial or
// copy, the postal address to copy, the address form and "Das bin ich".
import { useState } from 'react';
import { Icon } from '../komponenten/Icon';
import { ANREDE_FARBE, ANREDE_TEXT, anschriftText, avatarFarbe, gezeigterName, kontaktInitialen, type KontaktDto } from './kontakte';

export interface KartenProps {
  kontakt: KontaktDto;
  waehlt: boolean;
  laeuft: boolean;
  fehler: string;
  onMail: (adresse: string) => void;
  onBearbeiten: () => void;
  onAnrede: (anrede: 'du' | 'sie') => void;
  onBinIch: () => void;
  onNummer: (nummer: string) => Promise<string | null>;
  onKopieren: (text: string) => Promise<boolean>;
}

export function Anredemarke({ k, gross }: { k: KontaktDto; gross?: boolean }) {
  if (k.anrede !== 'du' && k.anrede !== 'sie') return null;
  const farbe = ANREDE_FARBE[k.anrede];
  const tip = k.anredeGesetzt ? 'Von dir festgelegt' : 'Aus dem Schriftverkehr erschlossen — nicht bestätigt';
  return (
    <span className={`ct-marke${gross ? ' gross' : ''}`} data-tip={gross ? undefined : tip}
      style={k.anredeGesetzt ? { background: farbe, borderColor: farbe, color: '#fff' } : { borderColor: farbe, color: farbe }}>
      {ANREDE_TEXT[k.anrede]}
    </span>
  );
}

export function Kringel({ k, gross }: { k: KontaktDto; gross?: boolean }) {
  return <span className={`ct-kringel${gross ? ' gross' : ''}`} style={{ background: avatarFarbe(k) }} aria-hidden="true">{kontaktInitialen(k)}</span>;
}

export function Kontaktkarte({ kontakt: k, waehlt, laeuft, fehler, onMail, onBearbeiten, onAnrede, onBinIch, onNummer, onKopieren }: KartenProps) {
  const [kopiert, setKopiert] = useState('');
  const [feldFehler, setFeldFehler] = useState('');
  const zeigeKopiert = (schluessel: string) => {
    setKopiert(schluessel);
    window.setTimeout(() => setKopiert((x) => (x === schluessel ? '' : x)), 1600);
  };
  const nummer = async (n: string, i: number) => {
    setFeldFehler('');
    if (waehlt) {
      const f = await onNummer(n);
      if (f !== null) setFeldFehler(`Die Nummer liess sich nicht wählen. ${f}`);
      return;
    }
    if (await onKopieren(n)) zeigeKopiert(`tel${i}`);
    else setFeldFehler('Die Nummer liess sich nicht in die Zwischenablage legen.');
  };
  const anschrift = anschriftText(k.anschrift);
  const adressen = k.adressen.length > 0;
  const tipFuer = (a: 'du' | 'sie') => (k.anrede === a && k.anredeGesetzt ? 'Von dir vergeben — noch einmal klicken nimmt es zurück'
    : k.anrede === a ? 'Aus dem Schriftverkehr erschlossen — klicken macht eine Ansage daraus' : `Vergibt die Kategorie „${ANREDE_TEXT[a]}"`);
  const erklaerung = k.anrede && k.anredeGesetzt ? 'Von dir festgelegt. Noch einmal auf dieselbe Marke klicken nimmt es zurück — danach darf Fenra Kelvo wieder selbst erschliessen.'
    : k.anrede ? 'Aus dem Schriftverkehr erschlossen, nicht von dir bestätigt. Ein Klick macht eine Ansage daraus.'
      : 'Nicht vergeben. Solange nichts dasteht, siezt der Assistent — geraten wird nicht.';

  return (
    <div className="ct-blatt" data-testid="kontaktkarte">
      <div className="ct-blatt-kopf">
        <Kringel k={k} gross />
        <div style={{ minWidth: 0 }}>
          <div className="ct-blatt-name">{gezeigterName(k)} <Anredemarke k={k} gross />{k.binIch && <span className="pille">Das bin ich</span>}</div>
          {(k.firma ?? '').trim() && <div className="ct-blatt-firma">{k.firma}</div>}
        </div>
      </div>
      <div className="ct-blatt-handgriffe">
        {adressen && <button className="knopf primaer" onClick={() => onMail(k.adressen[0])}><Icon name="envelope-simple" /> Mail schreiben</button>}
        <button className="knopf" data-tip="Name, Firma, Adressen und Rufnummern ändern — beim Anbieter" onClick={onBearbeiten}><Icon name="pencil-simple" /> Bearbeiten</button>
      </div>
      <section className="ct-gruppe" aria-label="E-Mail">
        <h3>E-Mail</h3>
        {!adressen && <div className="klein farbe-quiet">Zu diesem Kontakt steht keine E-Mail-Adresse im Postfach.</div>}
        {k.adressen.map((a) => (
          <button key={a} className="ct-feld" data-tip="Schreibt eine neue Nachricht an diese Adresse" onClick={() => onMail(a)}>
            <Icon name="envelope-simple" /><span className="ct-feld-text">{a}</span>
          </button>
        ))}
      </section>
      {k.telefone.length > 0 && (
        <section className="ct-gruppe" aria-label="Telefon">
          <h3>Telefon</h3>
          {k.telefone.map((n, i) => (
            <button key={`${n}-${i}`} className="ct-feld" data-tip={waehlt ? `${n} anrufen` : 'Klicken kopiert die Nummer'} onClick={() => void nummer(n, i)}>
              <Icon name="phone" /><span className="ct-feld-text">{n}</span>
              <span className={`ct-feld-hinweis${kopiert === `tel${i}` ? ' da' : ''}`}>kopiert</span>
            </button>
          ))}
        </section>
      )}
      {anschrift && (
        <section className="ct-gruppe" aria-label="Anschrift">
          <h3>Anschrift {k.anschrift?.art === 'privat' && <span className="pille">privat</span>}{k.anschrift?.art === 'sonstige' && <span className="pille">sonstige</span>}</h3>
          <button className="ct-feld oben" onClick={async () => {
            setFeldFehler('');
            if (await onKopieren(anschrift)) zeigeKopiert('anschrift');
            else setFeldFehler('Die Anschrift liess sich nicht in die Zwischenablage legen.');
          }}>
            <Icon name="map-pin" /><span className="ct-feld-text mehrzeilig">{anschrift}</span>
            <span className={`ct-feld-hinweis${kopiert === 'anschrift' ? ' da' : ''}`}>kopiert</span>
          </button>
        </section>
      )}
      {feldFehler && <div className="fehlerzeile" role="alert">{feldFehler}</div>}
      <section className="ct-gruppe" aria-label="Kategorien">
        <h3>Kategorien</h3>
        {!adressen ? (
          <div className="klein farbe-quiet">Ohne E-Mail-Adresse lässt sich keine vergeben: Im Kern hängt die Anrede an der Adresse, nicht am Namen.</div>
        ) : (
          <>
            <div className="ct-wahl" style={laeuft ? { opacity: 0.5 } : undefined}>
              {(['du', 'sie'] as const).map((a) => (
                <button key={a} className="knopf" aria-pressed={k.anrede === a} disabled={laeuft} data-tip={tipFuer(a)} onClick={() => onAnrede(a)}
                  style={k.anrede === a ? (k.anredeGesetzt ? { background: ANREDE_FARBE[a], color: '#fff' } : { outline: `1.5px solid ${ANREDE_FARBE[a]}` }) : undefined}>
                  {ANREDE_TEXT[a]}
                </button>
              ))}
              {laeuft && <span className="klein farbe-quiet">wird gespeichert …</span>}
            </div>
            <div className="klein farbe-quiet">{erklaerung}</div>
            {k.adressen.length > 1 && (
              <div className="klein farbe-quiet">Gilt für alle {k.adressen.length} Adressen dieses Kontakts — sonst würde gesiezt, sobald jemand von seiner zweiten Adresse schreibt.</div>
            )}
            <label className="schalter" data-tip={k.binIch ? 'Noch einmal klicken nimmt es zurück' : 'Post von diesen Adressen gilt dann als eigene'}>
              <span>Das bin ich</span>
              <input type="checkbox" role="switch" checked={k.binIch} disabled={laeuft} onChange={onBinIch} />
            </label>
            <div className="klein farbe-quiet">
              {k.binIch ? 'Post von diesen Adressen gilt als eigene: Der Assistent übergeht sie, statt deine eigene Signatur als Auskunft über einen fremden Absender zusammenzufassen.'
                : 'Für die anderen Adressen, unter denen du selbst schreibst — ein Alias, die alte Firmenadresse, die private. Deine verbundenen Postfächer gelten ohnehin als eigene.'}
            </div>
          </>
        )}
        {fehler && <div className="fehlerzeile" role="alert">{fehler}</div>}
      </section>
      <div className="ct-fuss klein farbe-quiet">
        Was hier geändert oder gelöscht wird, geht ans Postfach — nicht nur an diese Kopie. In welchem Adressbuch der Kontakt liegt, entscheidet ein Zug auf die linke Spalte.
      </div>
    </div>
  );
}
