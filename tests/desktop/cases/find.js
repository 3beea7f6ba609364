// Second run: the case is still there, opened, with its record and score.
try {
  await until(() => $('.topNavBtn[data-tab="cases"]'), 'the shell');
  const s = await stored();
  const c = s?.cases?.[s?.selectedCaseId];
  if (!c) return 'fail: no open case stored';
  let opened = null;
  for (let i = 0; i < 100 && !opened; i += 1) {
    click('.topNavBtn[data-tab="cases"]');
    await sleep(50);
    $('.caseCommandDeck [data-case-tab="list"]')?.click();
    await sleep(50);
    opened = $('.openedCase');
  }
  if (!opened) return 'fail: the case did not open';
  const card = $('.tCard');
  if (!card) return 'fail: no record card';
  const score = card.querySelector('.tag.butter')?.textContent || 'no score';
  const title = card.querySelector('.tTitle')?.textContent;
  return `ok ${opened.querySelector('.h2').textContent} | ${score} | ${title}`;
} catch (err) {
  return 'fail: ' + err.message;
}
