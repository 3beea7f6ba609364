// A button while long work runs: disabled and marked busy (`aria-busy`), so
// that pressing it again does nothing, in its markup and on the live button.

// The attributes of a busy button in markup.
export const BUSY_ATTRS = 'disabled aria-busy="true"';

// Marks the live button busy or not; afterwards it is enabled again unless
// `stayDisabled`.
export function setButtonBusy(btn, busy, stayDisabled = false) {
  btn.disabled = busy || stayDisabled;
  if (busy) btn.setAttribute('aria-busy', 'true');
  else btn.removeAttribute('aria-busy');
}

// A disabled button loses the focus; enabled again, it takes it back when
// nothing else has it (`orOn`: an element whose focus counts as nothing).
export function refocusButton(btn, d, orOn = null) {
  const active = d.activeElement;
  if (!active || active === d.body || (orOn && active === orOn)) btn.focus({ preventScroll: true });
}
