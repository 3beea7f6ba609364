// The bridge to the native side, and the keys of the signer identity cache.

import { objectOr } from './util.js';
import { SAVE_DIALOG } from './commands.js';
import { host } from './host.js';

// The signer identity cache stays in local storage (see store.js).
export const SIGNER_FINGERPRINT_KEY = 'hearthlog_device_signer_fingerprint_v1';
export const SIGNER_PUBLIC_KEY_KEY = 'hearthlog_device_signer_public_key_v1';

// --- the desktop host -----------------------------------------------------------

function hostWindow() {
  return host().window;
}

function detectDesktopHost() {
  const w = hostWindow();
  if (!w) return false;
  return w.__HEARTHLOG_HOST__ === true || (w.__HEARTHLOG_IPC__ !== undefined && w.__HEARTHLOG_IPC__ !== null);
}

// Worked out once for the host the shell gave, when first asked.
let detectedFor = null;
let desktop = false;

export function isDesktopHost() {
  if (detectedFor !== host()) {
    detectedFor = host();
    desktop = detectDesktopHost();
  }
  return desktop;
}

export function callNative(cmd, args = {}, options) {
  const ipc = hostWindow()?.__HEARTHLOG_IPC__;
  if (!ipc || typeof ipc.invoke !== 'function') {
    return Promise.reject(new Error(`native bridge is not available (${cmd})`));
  }
  try {
    return Promise.resolve(ipc.invoke(cmd, args, options));
  } catch (err) {
    return Promise.reject(err);
  }
}

// One save dialog at a time: one asked for while another is open gives null,
// as a cancelled one does, and no second dialog is stacked on the first (the
// host refuses a second one too).
let saveDialogOpen = false;

export async function saveFileDialog(options = {}) {
  if (saveDialogOpen) return null;
  const frozen = Object.freeze({ ...(objectOr(options) || {}) });
  saveDialogOpen = true;
  try {
    const path = await callNative(SAVE_DIALOG, { options: frozen });
    return path === undefined ? null : path;
  } finally {
    saveDialogOpen = false;
  }
}
