import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const PDF_ORDNER = ['standard_fonts', 'cmaps'];
const pdfQuelle = (ordner: string) => new URL(`./node_modules/pdfjs-dist/${ordner}/`, import.meta.url);

// The PDF library's standard fonts and character maps go into a folder named by their content,
// like every other built file under assets/, so the browser may keep them.
function pdfDatenOrdner(): string {
  const h = createHash('sha256');
  for (const ordner of PDF_ORDNER)
    for (const datei of readdirSync(pdfQuelle(ordner)).sort()) {
      h.update(`${ordner}/${datei}\0`);
      h.update(readFileSync(new URL(datei, pdfQuelle(ordner))));
    }
  return `assets/pdfjs-${h.digest('base64url').slice(0, 8)}`;
}
const PDF_DATEN = pdfDatenOrdner();

// The PDF library's standard fonts and character maps, served from our own origin.
function pdfDaten(): Plugin {
  return {
    name: 'pdf-daten',
    apply: 'build',
    generateBundle() {
      for (const ordner of PDF_ORDNER) {
        const quelle = pdfQuelle(ordner);
        for (const datei of readdirSync(quelle))
          this.emitFile({ type: 'asset', fileName: `${PDF_DATEN}/${ordner}/${datei}`, source: readFileSync(new URL(datei, quelle)) });
      }
    },
  };
}

// The fonts the main window's first screen uses, fetched beside the entry script: requested only
// by the first layout, they would arrive after it and lay the page out a second time.
const ERSTE_SCHRIFTEN = [
  /^assets\/Phosphor-[\w-]{8}\.woff2$/,
  /^assets\/Phosphor-Fill-[\w-]{8}\.woff2$/,
  /^assets\/instrument-sans-latin-(400|600|700)-normal-[\w-]{8}\.woff2$/,
  /^assets\/ibm-plex-mono-latin-400-normal-[\w-]{8}\.woff2$/,
];
function schriftenVorladen(): Plugin {
  return {
    name: 'schriften-vorladen',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const dateien = Object.keys(ctx.bundle ?? {}).filter((f) => ERSTE_SCHRIFTEN.some((m) => m.test(f))).sort();
        const fehlt = ERSTE_SCHRIFTEN.filter((m) => !dateien.some((f) => m.test(f)));
        if (fehlt.length) throw new Error(`Keine Schrift für ${fehlt.join(', ')}`);
        return dateien.map((f) => ({
          tag: 'link',
          attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: '', href: `./${f}` },
          injectTo: 'head' as const,
        }));
      },
    },
  };
}

// The build goes to the directory that the C++ build names (KELVO_UI_AUSGABE),
// relative references so the page works under any path.
export default defineConfig({
  base: './',
  plugins: [pdfDaten(), schriftenVorladen()],
  define: { 'import.meta.env.KELVO_PDF_DATEN': JSON.stringify(PDF_DATEN) },
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: process.env.KELVO_UI_AUSGABE || 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The suite runs beside the C++ tests on every core; a slow render there is
    // load, not a fault, so a test gets more than vitest's 5 s.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    setupFiles: ['src/testumgebung.ts'],
  },
});
