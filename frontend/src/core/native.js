// The bridge to the native side and the page's storage keys and access, shared
// by the state store and the seal chain.

import { objectOr } from './util.js';

export const STATE_KEY = 'hearthlog_state_v1';
export const SEED_DISABLED_KEY = 'hearthlog_seed_disabled_v1';
export const SIGNER_FINGERPRINT_KEY = 'hearthlog_device_signer_fingerprint_v1';
export const SIGNER_PUBLIC_KEY_KEY = 'hearthlog_device_signer_public_key_v1';
// Where stored state text that could not be read is kept before anything is
// saved over it.
export const RECOVERY_STATE_KEY = 'hearthlog_state_recovery_v1';

// --- the desktop host -----------------------------------------------------------

function hostWindow() {
  return typeof window !== 'undefined' ? window : undefined;
}

function detectDesktopHost() {
  const w = hostWindow();
  if (!w) return false;
  return w.__HEARTHLOG_HOST__ === true || (w.__HEARTHLOG_IPC__ !== undefined && w.__HEARTHLOG_IPC__ !== null);
}

// Worked out once, when the script loads.
export const isDesktopHost = detectDesktopHost();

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

export async function saveFileDialog(options = {}) {
  const frozen = Object.freeze({ ...(objectOr(options) || {}) });
  const path = await callNative('dialog|save', { options: frozen });
  return path === undefined ? null : path;
}

// --- storage ----------------------------------------------------------------------

export function localStore() {
  try {
    const store = globalThis.localStorage;
    return store && typeof store.getItem === 'function' ? store : null;
  } catch {
    return null;
  }
}

export async function readStoredState() {
  const store = localStore();
  return store ? store.getItem(STATE_KEY) : null;
}

export async function writeStoredState(text) {
  const store = localStore();
  if (store) store.setItem(STATE_KEY, text);
}

export async function removeStoredState() {
  const store = localStore();
  if (store) store.removeItem(STATE_KEY);
}
