import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STAPEL, Stapelliste } from './Stapelliste';

// The observers as the browser drives them: the test says which stacks come near and what
// height a built one has.
let sicht: ((eintraege: unknown[]) => void) | null;
let groesse: ((eintraege: unknown[]) => void) | null;
beforeEach(() => {
  vi.stubGlobal('IntersectionObserver', class {
    constructor(f: (e: unknown[]) => void) { sicht = f; }
    observe() {}
    unobserve() {}
    disconnect() {}
  });
  vi.stubGlobal('ResizeObserver', class {
    constructor(f: (e: unknown[]) => void) { groesse = f; }
    observe() {}
    unobserve() {}
    disconnect() {}
  });
  vi.stubGlobal('innerHeight', 1000);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  sicht = groesse = null;
});

const ZEILEN = 1000;
const texte = Array.from({ length: ZEILEN }, (_, i) => `Erinnerung ${i}`);

function liste(gesehen = false) {
  return render(
    <Stapelliste texte={texte} zeilenhoehe={64} gesehen={gesehen}>
      {texte.map((t) => <button key={t} type="button">{t}</button>)}
    </Stapelliste>,
  );
}

const stapel = (c: HTMLElement, i: number) => c.querySelector<HTMLElement>(`[data-stapel="${i}"]`)!;
const gebaut = (c: HTMLElement) => [...c.querySelectorAll<HTMLElement>('[data-gebaut]')].map((s) => Number(s.dataset.stapel));
const nahe = (c: HTMLElement, i: number, ja: boolean, box = { width: 800, height: 1280 }) =>
  act(() => sicht!([{ target: stapel(c, i), isIntersecting: ja, boundingClientRect: box }]));
const misst = (c: HTMLElement, i: number, hoehe: number) => act(() => groesse!([{ target: stapel(c, i), contentRect: { height: hoehe } }]));

describe('Stapelliste', () => {
  it('builds the stacks of a first view only; the others stand as spacers with every row counted and its text', () => {
    const { container } = liste();
    // Two window heights at 64 px a row: two stacks of twenty.
    expect(gebaut(container)).toEqual([0, 1]);
    expect(container.querySelectorAll('button')).toHaveLength(2 * STAPEL);
    const alle = [...container.querySelectorAll<HTMLElement>('[data-stapel]')];
    expect(alle.reduce((n, s) => n + Number(s.dataset.zeilen), 0)).toBe(ZEILEN);
    const platz = stapel(container, 7);
    expect(platz.getAttribute('aria-hidden')).toBe('true');
    expect(platz.style.height).toBe(`${STAPEL * 64}px`);
    expect(platz.textContent).toBe(texte.slice(140, 160).join('\n'));
  });

  it.each([
    // [where the list's top stands in a window of 1,000 px (none: no box), seen, stacks built]
    ['at the top', 0, false, [0, 1]],
    ['below the first screen of a long page', 3000, false, []],
    ['scrolled into its middle', -12800, false, [9, 10, 11]],
    ['without a box yet', null, false, [0, 1]],
    ['below, but shown under the control just used', 3000, true, [0, 1]],
  ])('builds, for a list %s, the stacks within a window height of what is seen before the first paint', (_, oben, gesehen, erwartet) => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const liste = this.firstElementChild?.hasAttribute('data-stapel') && oben !== null;
      return { top: liste ? oben : 0, bottom: liste ? oben + ZEILEN * 64 : 0, height: liste ? ZEILEN * 64 : 0, width: liste ? 800 : 0 } as DOMRect;
    });
    const { container } = liste(gesehen);
    expect(gebaut(container)).toEqual(erwartet);
    vi.restoreAllMocks();
  });

  it.each([
    // [what happens, stacks built after it]
    ['scrolled far down: the stack seen is built, the ones left become spacers', (c: HTMLElement) => {
      nahe(c, 30, true);
      nahe(c, 0, false);
      nahe(c, 1, false);
    }, [30]],
    ['a list laid aside (no box) keeps what it built', (c: HTMLElement) => {
      nahe(c, 0, false, { width: 0, height: 0 });
      nahe(c, 1, false, { width: 0, height: 0 });
    }, [0, 1]],
    ['the focus in a stack keeps its neighbours built, for Tab and Shift+Tab', (c: HTMLElement) => {
      nahe(c, 9, true);
      fireEvent.focus(stapel(c, 9).querySelector('button')!);
      nahe(c, 0, false);
      nahe(c, 1, false);
      nahe(c, 9, false);
    }, [8, 9, 10]],
    ['a card folded open keeps its stack when it is scrolled away, a closed one does not', (c: HTMLElement) => {
      stapel(c, 1).querySelector('button')!.setAttribute('aria-expanded', 'true');
      nahe(c, 0, false);
      nahe(c, 1, false);
    }, [1]],
  ])('%s', (_, ablauf, erwartet) => {
    const { container } = liste();
    ablauf(container);
    expect(gebaut(container)).toEqual(erwartet);
  });

  it('gives a spacer its stack\'s measured height, and the others the measured rows\' mean', () => {
    const { container } = liste();
    misst(container, 0, 2000);
    misst(container, 1, 1000);
    nahe(container, 5, true);
    nahe(container, 0, false);
    expect(stapel(container, 0).style.height).toBe('2000px');
    // 3,000 px over 40 rows: 75 px a row.
    expect(stapel(container, 7).style.height).toBe(`${STAPEL * 75}px`);
    // A spacer's own height is never taken for a measurement.
    misst(container, 0, 10);
    nahe(container, 1, false);
    expect(stapel(container, 1).style.height).toBe('1000px');
    expect(stapel(container, 7).style.height).toBe(`${STAPEL * 75}px`);
  });

  it('builds every row where the page has no observers', () => {
    vi.stubGlobal('IntersectionObserver', undefined);
    const { container } = liste();
    expect(container.querySelectorAll('button')).toHaveLength(ZEILEN);
  });
});
