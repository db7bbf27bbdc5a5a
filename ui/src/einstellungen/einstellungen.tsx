// The settings, loaded as a chunk of their own when first opened.
import './einstellungen.css';
import { NavigationEditor } from '../moebel/NavigationEditor';

export const ABSCHNITTE: [string, string][] = [
  ['konten', 'Konten'], ['signaturen', 'Signaturen'], ['kategorien', 'Kategorien'], ['spamfilter', 'Spamfilter'],
  ['linkschutz', 'Linkschutz'], ['synchronisierung', 'Synchronisierung'], ['regeln', 'Regeln'], ['abwesenheit', 'Abwesenheit'],
  ['ki', 'Assistent'], ['ansicht', 'Ansicht'], ['tasten', 'Tastenkürzel'], ['anbindungen', 'Anbindungen'], ['mcp', 'MCP'],
  ['erweiterungen', 'Erweiterungen'], ['ueber', 'Über'],
];

export default function Einstellungen({ abschnitt, abschnittWaehlen }: { abschnitt: string; nummer: number; aenderung: number; abschnittWaehlen: (name: string) => void }) {
  const titel = ABSCHNITTE.find(([id]) => id === abschnitt)?.[1] ?? 'Konten';
  return (
    <div className="einstellungen">
      <nav aria-label="Einstellungen">
        {ABSCHNITTE.map(([id, name]) => (
          <button key={id} aria-current={id === abschnitt} onClick={() => abschnittWaehlen(id)}>{name}</button>
        ))}
      </nav>
      <section>
        <h1 style={{ fontSize: 17 }}>{titel}</h1>
        {abschnitt === 'ansicht' ? <NavigationEditor /> : <p className="farbe-quiet">Hier ist noch nichts zu sehen.</p>}
      </section>
    </div>
  );
}
