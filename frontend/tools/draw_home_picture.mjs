// Draws the home feed picture: a quiet school yard in spring under cherry
// trees, with one teacher walking towards the school. The scene is an SVG
// rasterised by the system Chromium, then compressed by ImageMagick.
//
//   node tools/draw_home_picture.mjs [out.jpg]   (default public/home_feed.jpg)

import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const W = 1016;
const H = 825;
const out = resolve(process.argv[2] || 'public/home_feed.jpg');

// A small seeded generator so the picture is the same on every run.
let seed = 20240401;
const rnd = () => {
  seed = (seed * 1664525 + 1013904223) >>> 0;
  return seed / 4294967296;
};
const pick = (list) => list[Math.floor(rnd() * list.length)];

const PINKS = ['#f7c6d4', '#f4b3c6', '#fbd9e3', '#f0a7bd', '#fde6ee', '#f6bfd0'];

function blossomCrown(cx, cy, rx, ry, count) {
  let s = '';
  for (let i = 0; i < count; i += 1) {
    const a = rnd() * Math.PI * 2;
    const d = Math.sqrt(rnd());
    const x = cx + Math.cos(a) * rx * d;
    const y = cy + Math.sin(a) * ry * d;
    const r = 10 + rnd() * 26;
    s += `<circle cx="${x.toFixed(1)}" cy="${y.toFixed(1)}" r="${r.toFixed(1)}" fill="${pick(PINKS)}" opacity="${(0.55 + rnd() * 0.4).toFixed(2)}"/>`;
  }
  return s;
}

function petals(count, x0, x1, y0, y1) {
  let s = '';
  for (let i = 0; i < count; i += 1) {
    const x = x0 + rnd() * (x1 - x0);
    const y = y0 + rnd() * (y1 - y0);
    const rot = Math.floor(rnd() * 180);
    s += `<ellipse cx="${x.toFixed(1)}" cy="${y.toFixed(1)}" rx="${(2 + rnd() * 3).toFixed(1)}" ry="${(1.2 + rnd() * 1.6).toFixed(1)}" fill="${pick(PINKS)}" transform="rotate(${rot} ${x.toFixed(1)} ${y.toFixed(1)})" opacity="0.9"/>`;
  }
  return s;
}

function schoolWindows(x, y, cols, rows, w, h, gapX, gapY) {
  let s = '';
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const wx = x + c * (w + gapX);
      const wy = y + r * (h + gapY);
      s += `<rect x="${wx}" y="${wy}" width="${w}" height="${h}" rx="2" fill="#9fb7c9"/>`
        + `<rect x="${wx}" y="${wy}" width="${w}" height="${h / 2}" rx="2" fill="#b9cddb"/>`
        + `<line x1="${wx + w / 2}" y1="${wy}" x2="${wx + w / 2}" y2="${wy + h}" stroke="#eef1ee" stroke-width="2"/>`;
    }
  }
  return s;
}

function tree(x, baseY, height, lean, crownRx, crownRy, count) {
  const topX = x + lean;
  const topY = baseY - height;
  return `<path d="M${x - 14} ${baseY} C ${x - 8} ${baseY - height * 0.4}, ${topX - 10} ${topY + 60}, ${topX} ${topY}`
    + ` L ${topX + 8} ${topY + 4} C ${topX + 4} ${topY + 70}, ${x + 12} ${baseY - height * 0.4}, ${x + 16} ${baseY} Z" fill="#6b4a3a"/>`
    + `<path d="M${topX} ${topY + 30} q ${-crownRx * 0.5} ${-20} ${-crownRx * 0.8} ${-crownRy * 0.3}" stroke="#6b4a3a" stroke-width="7" fill="none" stroke-linecap="round"/>`
    + `<path d="M${topX} ${topY + 40} q ${crownRx * 0.5} ${-26} ${crownRx * 0.8} ${-crownRy * 0.2}" stroke="#6b4a3a" stroke-width="6" fill="none" stroke-linecap="round"/>`
    + `<g filter="url(#soft)">${blossomCrown(topX, topY - 10, crownRx, crownRy, count)}</g>`;
}

const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<defs>
  <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#bcdcf2"/><stop offset="0.55" stop-color="#e3eff5"/><stop offset="1" stop-color="#f7efe4"/>
  </linearGradient>
  <linearGradient id="yard" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e6d4b0"/><stop offset="1" stop-color="#d9c094"/>
  </linearGradient>
  <linearGradient id="grass" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#a9c98a"/><stop offset="1" stop-color="#7fa765"/>
  </linearGradient>
  <radialGradient id="sun" cx="0.82" cy="0.12" r="0.35">
    <stop offset="0" stop-color="#fff8e1" stop-opacity="0.95"/><stop offset="1" stop-color="#fff8e1" stop-opacity="0"/>
  </radialGradient>
  <filter id="soft"><feGaussianBlur stdDeviation="1.2"/></filter>
  <filter id="haze"><feGaussianBlur stdDeviation="6"/></filter>
</defs>
<rect width="${W}" height="${H}" fill="url(#sky)"/>
<rect width="${W}" height="${H}" fill="url(#sun)"/>
<g filter="url(#haze)" fill="#ffffff" opacity="0.85">
  <ellipse cx="190" cy="120" rx="120" ry="26"/><ellipse cx="260" cy="104" rx="70" ry="24"/>
  <ellipse cx="640" cy="80" rx="140" ry="22"/><ellipse cx="700" cy="66" rx="60" ry="20"/>
</g>
<path d="M0 380 C 160 320, 300 340, 420 360 S 760 320, ${W} 350 L ${W} 430 L 0 430 Z" fill="#b8cfc0" opacity="0.8"/>
<path d="M0 400 C 200 370, 380 390, 560 380 S 880 370, ${W} 390 L ${W} 440 L 0 440 Z" fill="#9fbd9d"/>
<!-- school -->
<g>
  <rect x="230" y="250" width="560" height="180" fill="#efe5d3"/>
  <rect x="222" y="240" width="576" height="14" fill="#c9b89c"/>
  <rect x="452" y="196" width="116" height="234" fill="#f3ead9"/>
  <rect x="444" y="186" width="132" height="14" fill="#c9b89c"/>
  <circle cx="510" cy="232" r="20" fill="#ffffff" stroke="#8c7a62" stroke-width="4"/>
  <line x1="510" y1="232" x2="510" y2="218" stroke="#4b4034" stroke-width="3" stroke-linecap="round"/>
  <line x1="510" y1="232" x2="520" y2="236" stroke="#4b4034" stroke-width="3" stroke-linecap="round"/>
  ${schoolWindows(246, 268, 6, 3, 22, 30, 10, 16)}
  ${schoolWindows(590, 268, 6, 3, 22, 30, 10, 16)}
  ${schoolWindows(466, 276, 3, 2, 22, 30, 10, 16)}
  <rect x="484" y="378" width="52" height="52" fill="#8aa3b5"/>
  <rect x="480" y="372" width="60" height="8" fill="#c9b89c"/>
  <line x1="840" y1="430" x2="840" y2="232" stroke="#9a9a9a" stroke-width="4"/>
  <path d="M842 236 l 46 10 l -46 12 z" fill="#e9eef4"/>
</g>
<!-- yard and track -->
<path d="M0 430 L ${W} 430 L ${W} ${H} L 0 ${H} Z" fill="url(#yard)"/>
<ellipse cx="520" cy="520" rx="380" ry="60" fill="none" stroke="#f6efe2" stroke-width="5" opacity="0.9"/>
<ellipse cx="520" cy="520" rx="330" ry="44" fill="none" stroke="#f6efe2" stroke-width="3" opacity="0.7"/>
<!-- fence -->
<g stroke="#7f9b86" stroke-width="3">
  <line x1="0" y1="438" x2="${W}" y2="438"/><line x1="0" y1="452" x2="${W}" y2="452"/>
  ${Array.from({ length: 52 }, (_, i) => `<line x1="${i * 20}" y1="430" x2="${i * 20}" y2="458"/>`).join('')}
</g>
<!-- foreground grass and path -->
<path d="M0 640 C 180 610, 330 630, 430 620 L 470 ${H} L 0 ${H} Z" fill="url(#grass)"/>
<path d="M${W} 630 C 860 612, 720 626, 620 618 L 590 ${H} L ${W} ${H} Z" fill="url(#grass)"/>
<path d="M430 620 C 470 560, 500 520, 512 470 L 528 470 C 540 520, 580 560, 620 618 L 590 ${H} L 470 ${H} Z" fill="#e9dcc1" opacity="0.85"/>
<!-- the teacher walking towards the school -->
<g transform="translate(521 552)">
  <ellipse cx="0" cy="62" rx="22" ry="5" fill="#000" opacity="0.12"/>
  <rect x="-9" y="34" width="7" height="28" rx="3" fill="#3f4653"/>
  <rect x="2" y="34" width="7" height="26" rx="3" fill="#3f4653"/>
  <path d="M-16 -2 Q 0 -10 16 -2 L 14 38 L -14 38 Z" fill="#f2f0ea"/>
  <rect x="-14" y="0" width="28" height="26" rx="6" fill="#7d97b8"/>
  <circle cx="0" cy="-16" r="11" fill="#3a3029"/>
  <path d="M16 8 l 10 18 l -4 2 l -10 -16 z" fill="#f2f0ea"/>
  <rect x="20" y="22" width="16" height="12" rx="2" fill="#b57f52"/>
</g>
<!-- cherry trees -->
${tree(120, 700, 330, 30, 190, 120, 230)}
${tree(905, 690, 300, -26, 180, 110, 210)}
${tree(330, 640, 190, 10, 110, 70, 110)}
${tree(720, 636, 180, -6, 105, 66, 100)}
${petals(160, 0, W, 200, H)}
</svg>`;

const dir = mkdtempSync(join(tmpdir(), 'hl-picture-'));
try {
  const html = `<!doctype html><html><body style="margin:0">${svg}</body></html>`;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  const page = await browser.newPage({ viewport: { width: W, height: H } });
  await page.setContent(html);
  const png = join(dir, 'scene.png');
  await page.screenshot({ path: png, clip: { x: 0, y: 0, width: W, height: H } });
  await browser.close();
  execFileSync('convert', [png, '-strip', '-sampling-factor', '4:2:0', '-quality', '84', '-interlace', 'JPEG', out]);
  writeFileSync(join(dir, 'done'), '');
  console.log(out);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
