import { defineConfig } from 'vite';
import { pagePolicyPlugin } from './page_policy.js';

// The built page goes to ../dist, which the program embeds. The sample pack and
// the home picture are imported by the script, so they get hashed names too.
export default defineConfig({
  base: '/',
  plugins: [pagePolicyPlugin],
  publicDir: false,
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    target: 'es2020',
  },
  server: { port: 1420, strictPort: true },
  test: {
    include: ['tests/unit/**/*.test.js'],
    environment: 'node',
    setupFiles: ['tests/unit/host_setup.js'],
    passWithNoTests: true,
    // Some tests run the whole page or a real native call; a busy machine is slow.
    testTimeout: 20000,
  },
});
