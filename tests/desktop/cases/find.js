// Second run: the case is still there, opened, with its record and score.
try {
  await until(() => $('.topNavBtn[data-tab="cases"]'), 'the shell');
  await loaded();
  const s = await stored();
  const c = s?.cases?.[s?.selectedCaseId];
  if (!c) return 'fail: no open case stored';
  click('.topNavBtn[data-tab="cases"]');
  click('.caseCommandDeck [data-case-tab="list"]');
  const opened = await until(() => $('.openedCase'), 'the opened case');
  const card = $('.tCard');
  if (!card) return 'fail: no record card';
  const score = card.querySelector('.tag.butter')?.textContent || 'no score';
  const title = card.querySelector('.tTitle')?.textContent;
  return `ok ${opened.querySelector('.h2').textContent} | ${score} | ${title}`;
} catch (err) {
  return 'fail: ' + err.message;
}
