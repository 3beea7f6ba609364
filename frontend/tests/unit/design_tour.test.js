// @vitest-environment happy-dom
// The design tour (tests/browser/design_tour.js) stops at every dialog of the
// page's dialog table: each one has a step of its own, and no step names a
// dialog the table lacks.
import { expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

document.body.innerHTML = '<div id="app"></div>';
const { dialogsInLayout } = await import('../../src/shell/dialogs.js');
(await import('../../src/records/install.js')).installRecordsView();
(await import('../../src/report/install.js')).installReportView();
(await import('../../src/backup/install.js')).installBackupView();
(await import('../../src/cases/install.js')).installCasesView();

const tour = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'browser', 'design_tour.js'), 'utf8');

test("the tour's dialog steps are the dialog table's dialogs", () => {
  const stepped = [...tour.matchAll(/dialogStep\('[^']*', '([^']*)'/g)].map((m) => m[1]);
  // Every step is read: none is written in another form.
  expect(stepped).toHaveLength(tour.split('dialogStep(').length - 1);
  const table = dialogsInLayout().map((d) => d.id);
  expect(table.filter((id) => !stepped.includes(id)), 'dialogs with no step in the tour').toEqual([]);
  expect(stepped.filter((id) => !table.includes(id)), 'steps of dialogs the table lacks').toEqual([]);
});
