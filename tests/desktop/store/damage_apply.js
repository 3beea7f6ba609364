// Damages the slot holding the newest layout as DAMAGE says and nothing else;
// answers "ok SLOT".
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  const before = await pageStore('keys');
  const { newest } = await readSlots();
  const { key, text } = newest;
  if (DAMAGE === 'flip') {
    const at = Math.floor(text.length / 2);
    await pageStore('put', key, text.slice(0, at) + String.fromCharCode(text.charCodeAt(at) ^ 1) + text.slice(at + 1));
  } else if (DAMAGE === 'cut') {
    await pageStore('put', key, text.slice(0, text.length - 30));
  } else if (DAMAGE === 'null') {
    await pageStore('put', key, null);
  } else if (DAMAGE === 'deleted') {
    await pageStore('delete', key);
  } else if (DAMAGE === 'save 2^53') {
    // Sealed anew, so the number alone is wrong.
    const digest = (t) => {
      let h = 0x811c9dc5;
      for (let i = 0; i < t.length; i += 1) h = Math.imul(h ^ t.charCodeAt(i), 0x01000193);
      return `${t.length}:${(h >>> 0).toString(16).padStart(8, '0')}`;
    };
    const open = text.slice(0, text.lastIndexOf(',"digest":"')).replace(/"save":[0-9]+/, '"save":9007199254740992');
    await pageStore('put', key, `${open},"digest":"${digest(open)}"}`);
  } else {
    return 'fail: no damage ' + DAMAGE;
  }
  const after = await pageStore('keys');
  const gone = before.filter((k) => !after.includes(k) && k !== key);
  if (gone.length || after.some((k) => !before.includes(k))) return 'fail: other keys changed: ' + gone.join(' ');
  return 'ok ' + key;
} catch (err) {
  return 'fail: ' + err.message;
}
