import { readdirSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The PDF library's standard fonts and character maps, served from our own origin.
function pdfDaten(): Plugin {
  return {
    name: 'pdf-daten',
    apply: 'build',
    generateBundle() {
      for (const ordner of ['standard_fonts', 'cmaps']) {
        const quelle = new URL(`./node_modules/pdfjs-dist/${ordner}/`, import.meta.url);
        for (const datei of readdirSync(quelle))
          this.emitFile({ type: 'asset', fileName: `pdfjs/${ordner}/${datei}`, source: readFileSync(new URL(datei, quelle)) });
      }
    },
  };
}

// The build goes to the directory that the C++ build names (KELVO_UI_AUSGABE),
// relative references so the page works under any path.
export default defineConfig({
  base: './',
  plugins: [pdfDaten()],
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
