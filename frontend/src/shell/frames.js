// The page's frames: work that has to wait until what was just put on the
// screen has been drawn.

// Runs `fn` once the next frame has been drawn; where the page draws no
// frames (no animation frames), in the next task.
export function onceDrawn(fn) {
  const raf = globalThis.requestAnimationFrame;
  if (typeof raf === 'function') raf(() => setTimeout(fn, 0));
  else setTimeout(fn, 0);
}

// Settles once the frame after this moment has been drawn.
export function afterNextFrame() {
  return new Promise((resolve) => onceDrawn(resolve));
}
