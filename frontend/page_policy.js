// The page's Content-Security-Policy, which the build puts into the page as
// its first meta element: scripts, styles, pictures and requests only from
// the page's own origin, no frames, workers, objects or form targets. The
// report preview's style element is let in by its digest.
import { createHash } from 'node:crypto';
import { paperStyleText } from './src/report/paperstyles.js';

const digest = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

export function pagePolicy() {
  return [
    "default-src 'none'",
    "script-src 'self'",
    `style-src 'self' ${digest(paperStyleText())}`,
    // The style sheet draws a few of its marks as data: pictures.
    "img-src 'self' data:",
    "font-src 'self'",
    "connect-src 'self'",
    "frame-src 'none'",
    "child-src 'none'",
    "worker-src 'none'",
    "object-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
  ].join('; ');
}

// The development server puts the styles into the page as style elements,
// which the policy refuses: it is given to the built page only.
export const pagePolicyPlugin = {
  name: 'page-policy',
  apply: 'build',
  transformIndexHtml(html) {
    const meta = `<meta http-equiv="Content-Security-Policy" content="${pagePolicy()}" />`;
    const charset = /<meta\s+charset=[^>]*>/i;
    if (!charset.test(html)) throw new Error('index.html has no charset element to put the policy after');
    return html.replace(charset, (m) => `${m}\n    ${meta}`);
  },
};
