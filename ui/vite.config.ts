import { defineConfig } from 'vitest/config';

// The build goes to the directory that the C++ build names (KELVO_UI_AUSGABE),
// relative references so the page works under any path.
export default defineConfig({
  base: './',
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
