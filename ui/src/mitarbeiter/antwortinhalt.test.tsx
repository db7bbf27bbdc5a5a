import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Antwortinhalt, Quellenblock } from './Antwortinhalt';

afterEach(cleanup);

const zaun = (tag: string, inhalt: unknown) => `\`\`\`${tag}\n${JSON.stringify(inhalt)}\n\`\`\``;
const meldung = (title = 'Titel', body = 'Text') => ({ category: 'info', title, body });

function knoepfe(): string[] {
  const gruppe = screen.queryByRole('group', { name: 'Antwortmöglichkeiten' });
  return gruppe ? within(gruppe).getAllByRole('button').map((b) => b.textContent!.trim()) : [];
}

describe('Antwortinhalt', () => {
  it('zeigt ungültige Meldungsblöcke roh', () => {
    const { container } = render(<Antwortinhalt text={`Vorab\n${zaun('notices', Array.from({ length: 13 }, () => meldung()))}`} />);
    expect(container.querySelector('pre')?.textContent).toContain('"category":"info"');
    cleanup();
    const lang = render(<Antwortinhalt text={zaun('notices', [meldung('x'.repeat(181))])} />);
    expect(lang.container.querySelector('pre')).not.toBeNull();
    cleanup();
    render(<Antwortinhalt text={`Hallo\n${zaun('notices', [{ category: 'action_required', title: 'Rechnung prüfen', body: '**bald**', account: 'a@b.de' }])}`} />);
    expect(screen.getByRole('region', { name: 'Handlungsbedarf: Rechnung prüfen' })).toBeTruthy();
    expect(screen.getByText('bald').tagName).toBe('STRONG');
  });

  it('Vorschläge: vier Knöpfe, die ihren Text als Antwort senden', () => {
    const gehoert = vi.fn();
    window.addEventListener('kelvo-vorschlag', gehoert);
    render(<Antwortinhalt text={`Gern.\n${zaun('vorschlaege', ['Eins', 'Zwei', 'Drei', 'Vier', 'Fünf', 'Sechs'])}`} />);
    expect(knoepfe()).toEqual(['Eins', 'Zwei', 'Drei', 'Vier']);
    fireEvent.click(screen.getByRole('button', { name: 'Zwei' }));
    expect((gehoert.mock.calls[0][0] as CustomEvent).detail).toEqual({ text: 'Zwei' });
    window.removeEventListener('kelvo-vorschlag', gehoert);
  });

  it('keine Knöpfe, die eine Freigabe beantworten würden', () => {
    render(<Antwortinhalt text={`OK.\n${zaun('vorschlaege', ['Freigabe 3 ja', 'Ja, Freigabe 3', 'Später'])}`} />);
    expect(knoepfe()).toEqual(['Später']);
    cleanup();
    const { container } = render(<Antwortinhalt text={`OK.\n${zaun('vorschlaege', ['Freigabe +3: ja', 'Freigabe 3! Ja'])}`} />);
    expect(knoepfe()).toEqual([]);
    expect(container.textContent).not.toContain('Freigabe');
    cleanup();
    render(<Antwortinhalt freigabeWartet text={`OK.\n${zaun('vorschlaege', ['Nein danke', 'Mehr dazu'])}`} />);
    expect(knoepfe()).toEqual(['Mehr dazu']);
  });

  it('angebotene Auswahl wird zu Knöpfen, ohne Freigabetexte', () => {
    render(<Antwortinhalt text={'Welche Variante passt dir?\n- A\n- B\n- C\n- Freigabe 1: Ja, bitte ausführen.\n\nSag Bescheid.'} />);
    expect(knoepfe()).toEqual(['A', 'B', 'C']);
    expect(screen.getByText('Sag Bescheid.')).toBeTruthy();
    cleanup();
    render(<Antwortinhalt text={'Welche Variante passt dir?\n- A\n- B\n- C\n- D\n- E\n- F\n- Freigabe 1: Ja, bitte ausführen.'} />);
    expect(knoepfe()).toEqual([]);
    expect(screen.getAllByRole('listitem')).toHaveLength(7);
    cleanup();
    // Not on older answers, nor while streaming.
    render(<Antwortinhalt vorschlaege={false} text={'Welche Variante?\n- A\n- B'} />);
    expect(knoepfe()).toEqual([]);
    cleanup();
    render(<Antwortinhalt pending text={'Welche Variante?\n- A\n- B'} />);
    expect(knoepfe()).toEqual([]);
  });

  it('ohne erlaubte Knöpfe bleibt vom Vorschlagsblock nichts stehen', () => {
    const { container } = render(<Antwortinhalt vorschlaege={false} text={`Erledigt.\n${zaun('vorschlaege', ['Mehr'])}`} />);
    expect(container.textContent).toBe('Erledigt.');
  });

  it('feindliche Antworten: nichts läuft, Links bleiben Text', () => {
    const { container } = render(
      <Antwortinhalt text={'<img src=x onerror="window.boese=1"><script>window.boese=1</script>\n[a](javascript:alert(1)) [b](ftp://a) [c](https://u:p@h.de) [d](https://www.ex.de/x)'} />,
    );
    expect(container.querySelector('img, script')).toBeNull();
    expect(container.textContent).toContain('<script>');
    expect(container.textContent).toContain('[b](ftp://a)');
    expect(container.textContent).toContain('[c](https://u:p@h.de)');
    const links = container.querySelectorAll('a');
    expect([...links].map((a) => a.textContent)).toEqual(['d']);
    expect(container.textContent).toContain('ex.de ↗');
    expect((window as { boese?: number }).boese).toBeUndefined();
  });

  it('zehn Megabyte Text und tiefe Listen', () => {
    const { container } = render(<Antwortinhalt text={'x'.repeat(10_000_000)} />);
    expect(container.textContent!.length).toBe(10_000_000);
    cleanup();
    const tief = render(<Antwortinhalt text={`${'- '.repeat(10_000)}ende`} />);
    expect(tief.container.querySelectorAll('ul')).toHaveLength(5);
    expect(tief.container.textContent).toContain('ende');
  });

  it('beim Streamen erscheint statt rohem JSON eine Statuszeile', () => {
    render(<Antwortinhalt pending text={'Ich sehe nach.\n```notices\n[{"category":"info","tit'} />);
    expect(screen.getByRole('status').textContent).toBe('Meldungen werden aufbereitet …');
    expect(screen.queryByText(/category/)).toBeNull();
    expect(screen.getByText('Ich sehe nach.')).toBeTruthy();
  });

  it('Schnellantworten nur auf der einzigen Fragemeldung', () => {
    const frage = { category: 'question', title: 'Rückfrage', body: 'Soll ich einen Termin anlegen und eine Antwort vorbereiten?', date: 'heute' };
    render(<Antwortinhalt text={zaun('notices', [frage])} />);
    expect(knoepfe()).toEqual(['Termin anlegen', 'Antwort vorbereiten']);
    expect(screen.getByText('heute')).toBeTruthy();
    cleanup();
    render(<Antwortinhalt text={zaun('notices', [frage, meldung()])} />);
    expect(knoepfe()).toEqual([]);
  });

  it('Aktionsprotokoll: leer nicht gezeigt, sonst eingeklappt mit Zahl', () => {
    const kopf = '| Zeitpunkt (UTC) | Arbeitsschritt | Bezug | Status |\n|---|---|---|---|';
    const { container } = render(<Antwortinhalt text={`Aktionsprotokoll\n${kopf}`} />);
    expect(container.textContent).toBe('');
    cleanup();
    render(<Antwortinhalt text={`Aktionsprotokoll · Stand 12:00\n${kopf}\n| 10:00 | Mail gelesen | Angebot | erledigt |`} />);
    expect(screen.getByText(/1 Eintrag · Stand 12:00/)).toBeTruthy();
    expect(screen.getByRole('listitem', { name: 'Aktionsprotokolleintrag 1' }).textContent).toContain('Mail gelesen');
  });

  it('Tabelle, Karten, Kennzahlen und Diagramm', () => {
    const gehoert = vi.fn();
    window.addEventListener('kelvo-oeffnen', gehoert);
    const text = [
      '| Posten | Betrag |\n|---|---|\n| Miete | 1.200 € |',
      zaun('karten', [{ art: 'mail', kennung: 'm1', konto: 'k', betreff: '', anhang: 'true' }, { art: 'kontakt', name: 'anna berg' }, { art: 'dokument', name: 'a.pdf', url: 'javascript:x' }]),
      zaun('kennzahlen', [{ titel: 'Offen', wert: 3, hinweis: 'seit gestern' }]),
      zaun('diagramm', { titel: 'Umsatz', einheit: '€', werte: [{ name: 'Jan', wert: 1.5 }, { name: 'Feb', wert: -2 }] }),
    ].join('\n');
    const { container } = render(<Antwortinhalt text={text} />);
    expect(container.querySelector('td:last-child')!.getAttribute('style')).toContain('right');
    fireEvent.click(screen.getByRole('button', { name: /\(ohne Betreff\)/ }));
    expect((gehoert.mock.calls[0][0] as CustomEvent).detail).toEqual({ art: 'mail', kennung: 'm1', konto: 'k' });
    expect(screen.getByText('AB')).toBeTruthy();
    expect(screen.getByRole('button', { name: /a\.pdf/ })).toBeTruthy();
    expect(screen.getByText('3').tagName).toBe('STRONG');
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Umsatz: Jan: 1,5, Feb: -2');
    expect(container.querySelectorAll('title')[1].textContent).toBe('Feb: -2 €');
    window.removeEventListener('kelvo-oeffnen', gehoert);
  });

  it('Livetafeln ohne Stand zeigen ihren Text', () => {
    render(<Antwortinhalt text={'```regeln\n```\n```hintergrund\n```\n```arbeitsplan\n```'} />);
    expect(screen.getByText('Meine Routinen sind gerade nicht abrufbar.')).toBeTruthy();
    expect(screen.getByText('Meine Hintergrundarbeit ist gerade nicht abrufbar.')).toBeTruthy();
    expect(screen.getByText('Der Arbeitsplan ist gerade nicht abrufbar.')).toBeTruthy();
  });
});

describe('Quellenblock', () => {
  it('Internetquellen mit geprüften Links, Firmenwissen ohne', () => {
    render(
      <Quellenblock text={JSON.stringify({ art: 'internet', quellen: [{ url: 'https://www.bund.de/a', titel: 'Bund', stelle: 'S. 3', aktualisiert: '2026', abgerufen: '2026-12-01T10:00:00Z' }, { url: 'ftp://x' }] })} />,
    );
    const quellen = screen.getByRole('complementary', { name: 'Quellen aus dem Internet' });
    expect(within(quellen).getByText('Quellen · Internet')).toBeTruthy();
    expect(within(quellen).getByText('Bund').tagName).toBe('A');
    expect(within(quellen).getByText(/^S\. 3 · Stand 2026 · Abgerufen /)).toBeTruthy();
    expect(within(quellen).getByText('Quelle 2 · Dokumenttitel nicht geliefert').tagName).toBe('SPAN');
    expect(within(quellen).getByText('internes Dokument')).toBeTruthy();
    cleanup();
    render(<Quellenblock text={JSON.stringify({ art: 'wissen', anbindung: 'Wiki', quellen: [] })} />);
    expect(screen.getByRole('complementary', { name: 'Quellen aus dem Unternehmenssystem' }).textContent).toContain('Quellen · Wiki');
    cleanup();
    for (const kaputt of ['{', '{"quellen":{}}', 'null']) {
      const { container } = render(<Quellenblock text={kaputt} />);
      expect(container.innerHTML).toBe('');
      cleanup();
    }
  });
});
