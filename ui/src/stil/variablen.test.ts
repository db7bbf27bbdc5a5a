// Every custom property a style sheet reads is defined somewhere: in a style
// sheet, or set by the code (inline styles, setProperty). An undefined one
// silently drops the whole declaration, e.g. a dialog without background.
import { describe, expect, it } from 'vitest';

interface Eintrag { name: string; isDirectory(): boolean }
interface Platte {
  readFileSync(pfad: string, kodierung: 'utf8'): string;
  readdirSync(pfad: string, o: { withFileTypes: true }): Eintrag[];
}
// The interface's own types know no Node; the test runs in it all the same.
const platte = (await import(/* @vite-ignore */ ['node', 'fs'].join(':'))) as Platte;
// Tests run from the interface's folder.
const wurzel = `${(globalThis as unknown as { process: { cwd(): string } }).process.cwd()}/src/`;

function dateien(ordner: string, endung: RegExp): string[] {
  return platte.readdirSync(ordner, { withFileTypes: true }).flatMap((e) => {
    const pfad = `${ordner.replace(/\/$/, '')}/${e.name}`;
    if (e.isDirectory()) return dateien(pfad, endung);
    return endung.test(e.name) ? [pfad] : [];
  });
}

describe('style sheets', () => {
  it('read only custom properties that are defined', () => {
    const blaetter = dateien(wurzel, /\.css$/).map((p) => [p, platte.readFileSync(p, 'utf8')] as const);
    const code = dateien(wurzel, /\.tsx?$/).filter((p) => !/\.test\.tsx?$/.test(p)).map((p) => platte.readFileSync(p, 'utf8'));
    const definiert = new Set<string>();
    for (const [, text] of blaetter) for (const m of text.matchAll(/(--[\w-]+)\s*:/g)) definiert.add(m[1]);
    for (const text of code) for (const m of text.matchAll(/['"`](--[\w-]+)['"`]/g)) definiert.add(m[1]);
    const fehlend: string[] = [];
    for (const [pfad, text] of blaetter)
      for (const m of text.matchAll(/var\(\s*(--[\w-]+)/g))
        if (!definiert.has(m[1])) fehlend.push(`${pfad.slice(wurzel.length)}: ${m[1]}`);
    expect(blaetter.length).toBeGreaterThan(5);
    expect(fehlend).toEqual([]);
  });
});
