import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Schwebedialog } from './Schwebedialog';
import { hashFarbe, PALETTE } from './hashfarbe';

const SCHLUESSEL = 'kp.fenster.probe';

function oeffnen(onSchliessen = vi.fn(), kinder: React.ReactNode = <input aria-label="Titel" />) {
  render(
    <Schwebedialog titel="Neuer Termin" untertitel="Anna" icon="calendar" merkSchluessel={SCHLUESSEL}
      breite={620} hoehe={840} minBreite={520} minHoehe={480} onSchliessen={onSchliessen} fuss={<button>Speichern</button>}>
      {kinder}
    </Schwebedialog>,
  );
  return screen.getByRole('dialog', { name: 'Neuer Termin' });
}

beforeEach(() => {
  localStorage.clear();
  // jsdom's window: 1024 × 768
  Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Schwebedialog', () => {
  it('opens centred at the default size capped by the window, else at its remembered place', () => {
    const panel = oeffnen();
    // 92 % of 768 (707 px) is below 840.
    expect([panel.style.left, panel.style.top, panel.style.width, panel.style.height]).toEqual(['202px', '30.5px', '620px', '707px']);
    cleanup();
    localStorage.setItem(SCHLUESSEL, JSON.stringify({ x: 40, y: 50, w: 600, h: 500 }));
    const wieder = oeffnen();
    expect([wieder.style.left, wieder.style.top, wieder.style.width, wieder.style.height]).toEqual(['40px', '50px', '600px', '500px']);
  });

  it('ignores a place stored for a larger screen and keeps the minimum size', () => {
    localStorage.setItem(SCHLUESSEL, JSON.stringify({ x: 1800, y: 40, w: 300, h: 200 }));
    const panel = oeffnen();
    expect([panel.style.width, panel.style.height]).toEqual(['520px', '480px']);
    expect(Number.parseFloat(panel.style.left)).toBeLessThan(1024 - 120);
  });

  it('moves by its head, stays on screen and remembers the place', () => {
    const panel = oeffnen();
    const kopf = panel.querySelector('.schwebe-kopf')!;
    fireEvent.mouseDown(kopf, { button: 0, clientX: 300, clientY: 40 });
    fireEvent.mouseMove(window, { clientX: 5000, clientY: -300 });
    fireEvent.mouseUp(window);
    expect([panel.style.left, panel.style.top]).toEqual(['904px', '4px']);
    expect(JSON.parse(localStorage.getItem(SCHLUESSEL)!)).toEqual({ x: 904, y: 4, w: 620, h: 707 });
    // A press on the close button is no drag.
    localStorage.clear();
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Schließen' }), { button: 0, clientX: 1, clientY: 1 });
    fireEvent.mouseMove(window, { clientX: 100, clientY: 100 });
    fireEvent.mouseUp(window);
    expect(localStorage.getItem(SCHLUESSEL)).toBeNull();
  });

  it('closes on Escape without passing the key on, unless a field inside took it', () => {
    const zu = vi.fn();
    const fenster = vi.fn();
    window.addEventListener('keydown', fenster);
    const panel = oeffnen(zu, (
      <>
        <input aria-label="Titel" />
        <input aria-label="Liste" onKeyDown={(e) => e.key === 'Escape' && e.stopPropagation()} />
      </>
    ));
    fireEvent.keyDown(screen.getByLabelText('Liste'), { key: 'Escape' });
    expect(zu).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByLabelText('Titel'), { key: 'Escape' });
    expect(zu).toHaveBeenCalledTimes(1);
    expect(fenster).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    expect(zu).toHaveBeenCalledTimes(2);
    expect(panel.textContent).toContain('Anna');
    window.removeEventListener('keydown', fenster);
  });
});

describe('hash colour', () => {
  it.each([
    ['', PALETTE[0]],
    ['a', PALETTE[7]],
    ['anna.berger@beispiel.de', PALETTE[1]],
    ['team@beispiel.de', PALETTE[0]],
    // the sum passes 2^32 and wraps as an unsigned value
    ['Miriam Vogt', PALETTE[8]],
    // UTF-16 code units, not code points
    ['😀x', PALETTE[4]],
  ])('%j', (text, farbe) => {
    expect(hashFarbe(text)).toBe(farbe);
  });
});
