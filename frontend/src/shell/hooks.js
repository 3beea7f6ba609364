// Hooks the shell offers: a view says what happened, the views that take it
// up subscribe at install. Subscribers run one after another in the order
// they subscribed, each awaited; one that fails does not stop the others,
// and the first failure is thrown once all have run.
//
//   'record-sealed'  { state, record }: a new record was sealed and stored in
//                    `state`; a subscriber that changed and stored the state
//                    too answers true.

const subscribers = new Map([['record-sealed', []]]);

function listOf(name) {
  const list = subscribers.get(name);
  if (!list) throw new Error(`unknown hook: ${name}`);
  return list;
}

export function onHook(name, fn) {
  const list = listOf(name);
  if (typeof fn === 'function' && !list.includes(fn)) list.push(fn);
}

// The subscribers' answers, in their order.
export async function emitHook(name, payload) {
  const answers = [];
  let failed = false;
  let failure;
  for (const fn of [...listOf(name)]) {
    try {
      answers.push(await fn(payload));
    } catch (err) {
      if (!failed) failure = err;
      failed = true;
    }
  }
  if (failed) throw failure;
  return answers;
}
