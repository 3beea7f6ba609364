// @vitest-environment happy-dom
// Sizes asked for in markup reach the elements through their style.
import { describe, expect, test } from 'vitest';
import { sizeBoxes } from '../../src/shell/boxsizes.js';

describe('sizeBoxes', () => {
  test.each([
    ['a height', '<div data-box-h="140"></div>', { height: '140px', width: '' }],
    ['a width', '<col data-box-w="88">', { height: '', width: '88px' }],
    ['both', '<div data-box-h="0" data-box-w="12.5"></div>', { height: '0px', width: '12.5px' }],
    ['not a number', '<div data-box-h="1px;color:red"></div>', { height: '', width: '' }],
  ])('%s', (_, html, want) => {
    const t = document.createElement('template');
    t.innerHTML = `<table><colgroup>${html}</colgroup></table><section>${html}</section>`;
    sizeBoxes(t.content);
    for (const el of t.content.querySelectorAll('[data-box-h],[data-box-w]')) {
      expect({ height: el.style.height, width: el.style.width }).toEqual(want);
    }
  });

  test('the root itself, nested boxes, and nothing without a root', () => {
    const root = document.createElement('div');
    root.setAttribute('data-box-h', '30');
    root.innerHTML = '<p><span data-box-w="7"></span></p>';
    sizeBoxes(root);
    expect(root.style.height).toBe('30px');
    expect(root.querySelector('span').style.width).toBe('7px');
    expect(() => sizeBoxes(null)).not.toThrow();
  });
});
