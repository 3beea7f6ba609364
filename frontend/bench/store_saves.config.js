// Runs bench/store_saves.bench.js under Vitest (the page's modules import
// assets the Vite way).
import { defineConfig } from 'vite';

export default defineConfig({
  test: { include: ['bench/store_saves.bench.js'], testTimeout: 3_600_000, environment: 'node' },
});
