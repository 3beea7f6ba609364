// Whether the page is being drawn, as one state that the render, the focus
// places and the dialogs' close listener read:
//   'building'  the render puts the markup in place and re-opens dialogs,
//               until the user's place is given back;
//   'settling'  one task more, in which the close events a rebuild queued
//               arrive;
//   'idle'      otherwise.

let phase = 'idle';

export function renderPhase() {
  return phase;
}

export function startBuilding() {
  phase = 'building';
}

export function startSettling() {
  phase = 'settling';
  setTimeout(() => { phase = 'idle'; }, 0);
}
