// Runs the design tour (design_tour.js) of every tab and dialog in a page.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ready } from './records_harness.mjs';
import { PAGE_STORE } from './page_store.mjs';

const TOUR = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'design_tour.js'), 'utf8');

// Tours `page` over `state`, awaiting `atShot(name)` at every view it stops
// at (names as "NN-view"), and answers those names in order.
export async function runTour(page, state, atShot) {
  const body = `${PAGE_STORE}\nconst SAMPLE_STATE = ${JSON.stringify(state)};\n${TOUR}`;
  const shots = [];
  for (let step = 0; step < 100; step += 1) {
    const answer = await page.evaluate(`(async (step) => {\n${body}\n})(${step})`);
    if (answer === 'reload') {
      await page.reload();
      await ready(page);
    } else if (answer.startsWith('shot ')) {
      const name = answer.slice(5);
      shots.push(name);
      await atShot(name);
    } else if (answer.startsWith('ok ')) {
      return shots;
    } else if (!answer.startsWith('skip ')) {
      throw new Error(answer);
    }
  }
  throw new Error('the tour did not end');
}
