import { defineConfig } from 'vite';

// The office bridge: one classic script beside the interface's files, which
// the shell embeds and serves in the editor package's origin.
export default defineConfig({
  build: {
    outDir: process.env.KELVO_UI_AUSGABE || 'dist',
    emptyOutDir: false,
    reportCompressedSize: false,
    lib: {
      entry: 'src/buero/bruecke.ts',
      formats: ['iife'],
      name: 'kelOfficeBridge',
      fileName: () => 'kel-office-bridge.js',
    },
  },
});
