// Sizes that markup asks for, as data-box-h (height) and data-box-w (width)
// in pixels. The page's policy refuses style attributes in markup, so they
// are set through each element's style once the markup is in place.
const SIZED = '[data-box-h],[data-box-w]';

function sizeOne(el) {
  const h = Number(el.getAttribute('data-box-h'));
  const w = Number(el.getAttribute('data-box-w'));
  if (el.hasAttribute('data-box-h') && Number.isFinite(h)) el.style.height = `${h}px`;
  if (el.hasAttribute('data-box-w') && Number.isFinite(w)) el.style.width = `${w}px`;
}

// Sizes `root` (an element or a fragment) and every element in it.
export function sizeBoxes(root) {
  if (!root || typeof root.querySelectorAll !== 'function') return;
  if (typeof root.matches === 'function' && root.matches(SIZED)) sizeOne(root);
  for (const el of root.querySelectorAll(SIZED)) sizeOne(el);
}

// The attribute text of a size, or '' when there is none.
export function boxHeightAttr(px) {
  return Number.isFinite(px) ? ` data-box-h="${px}"` : '';
}
