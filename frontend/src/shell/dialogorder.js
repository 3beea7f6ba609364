// The page's dialogs by their ids, in the three orders the shell keeps them
// in; a view registers only what its dialog shows (dialogs.js). A new dialog
// gets a line in `layout`, one in `reopen` when it has a flag, and one in
// `escape` unless the platform's Escape is to close it.

// Their places in the shell's markup.
export const LAYOUT = Object.freeze([
  'restoreModal',
  'settingsModal',
  'logsModal',
  'confirmModal',
  'signatureModal',
  'signSuccessModal',
  'recordComposerModal',
  'recordModal',
  'timelineDetailModal',
  'paperModal',
  'caseUpdateModal',
]);

// The order in which a render re-opens the flagged dialogs (later ones open
// on top): every dialog with a flag.
export const REOPEN = Object.freeze([
  'settingsModal',
  'recordModal',
  'recordComposerModal',
  'timelineDetailModal',
  'paperModal',
  'caseUpdateModal',
  'signatureModal',
]);

// The Escape chain, first asked first, and what Escape does there:
//   answer        while it is open, the dialog's `answer()`; the chain stops
//   close         while it is open, reset and close it; stops
//   close-render  the same, then render
//   pass          close it, open or not; the chain goes on and leaves the
//                 key to the platform
export const ESCAPE = Object.freeze([
  ['confirmModal', 'answer'],
  ['signatureModal', 'close'],
  ['signSuccessModal', 'close'],
  ['restoreModal', 'pass'],
  ['logsModal', 'pass'],
  ['settingsModal', 'close'],
  ['recordComposerModal', 'close-render'],
  ['recordModal', 'close-render'],
  ['timelineDetailModal', 'close-render'],
  ['caseUpdateModal', 'close-render'],
].map((step) => Object.freeze(step)));
