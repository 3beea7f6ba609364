#include "main/host_script.hpp"

#include "config/limits.hpp"
#include "main/router.hpp"
#include "model/json.hpp"

#include <string>

namespace hl {

namespace {

// The transport takes {cmd, payload} as a JSON text and resolves with the
// reply text {"ok":bool,"value":<json>}. In the window the page's world has
// no message handler: a call goes to the host's world of the same (top)
// frame as an event on the window, and its reply comes back the same way.
constexpr const char* kWebKitSend = R"JS(
  const waiting = new Map();
  let nextId = 1;
  window.addEventListener('hearthlog:reply', (event) => {
    const detail = typeof event.detail === 'string' ? event.detail : '';
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    const resolve = waiting.get(id);
    if (colon < 1 || !resolve) return;
    waiting.delete(id);
    resolve(detail.slice(colon + 1));
  });
  const send = (text) => new Promise((resolve) => {
    const id = nextId;
    nextId += 1;
    waiting.set(id, resolve);
    window.dispatchEvent(new CustomEvent('hearthlog:call', { detail: `${id}:${text}` }));
  });
)JS";

// Run in the host's script world of the top frame only: the one place that
// holds the message handler. It takes calls from the page's world of this
// frame alone; another frame cannot reach this window's events.
constexpr const char* kWebKitRelay = R"JS(
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.hearthlog;
  const batchHandler = window.webkit.messageHandlers.hearthlogBatch;
  const reply = (id, text) => {
    window.dispatchEvent(new CustomEvent('hearthlog:reply', { detail: `${id}:${text}` }));
  };
  const failed = (e) => JSON.stringify({ ok: false, value: String(e && e.message ? e.message : e) });
  const post = (id, text) => {
    Promise.resolve()
      .then(() => handler.postMessage(text))
      .then((answer) => reply(id, String(answer)), (e) => reply(id, failed(e)));
  };
  // Verify calls made in one turn of the page's loop go together in one
  // message, once the turn has ended; each gets its own reply from the
  // answer's list (a reply that is no list is every call's).
  const BATCHED = '{"cmd":"verify_integrity_payload",';
  const MAX_CALLS = 32;
  const MAX_CHARS = 4 * 1024 * 1024;
  let queued = [];
  let queuedChars = 0;
  let flushPosted = false;
  const flush = () => {
    const calls = queued;
    queued = [];
    queuedChars = 0;
    if (calls.length === 1) post(calls[0].id, calls[0].text);
    if (calls.length < 2) return;
    Promise.resolve()
      .then(() => batchHandler.postMessage(JSON.stringify(calls.map((c) => c.text))))
      .then((answer) => {
        const text = String(answer);
        let list = null;
        try {
          list = JSON.parse(text);
        } catch {
          // not a list: the one reply of every call
        }
        const each = Array.isArray(list) && list.length === calls.length;
        calls.forEach((c, i) => reply(c.id, each && typeof list[i] === 'string' ? list[i] : text));
      }, (e) => calls.forEach((c) => reply(c.id, failed(e))));
  };
  const turn = new MessageChannel();
  turn.port1.onmessage = () => {
    flushPosted = false;
    flush();
  };
  window.addEventListener('hearthlog:call', (event) => {
    const detail = typeof event.detail === 'string' ? event.detail : '';
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    if (event.target !== window || colon < 1 || !Number.isSafeInteger(id)) return;
    const text = detail.slice(colon + 1);
    // Each character is at least one byte: a longer text is over the limit.
    if (text.length > MAX_MESSAGE_BYTES) {
      reply(id, JSON.stringify({ ok: false, value: TOO_LARGE }));
      return;
    }
    if (!text.startsWith(BATCHED)) {
      post(id, text);
      return;
    }
    if (queued.length > 0 && queuedChars + text.length > MAX_CHARS) flush();
    queued.push({ id, text });
    queuedChars += text.length;
    if (queued.length >= MAX_CALLS) {
      flush();
    } else if (!flushPosted) {
      flushPosted = true;
      turn.port2.postMessage(null);
    }
  });
})();
)JS";

// WebKitGTK hands the page a drop without its files; the shell keeps the
// files of a drag that came from outside the program, and a drop whose file
// list is empty is dispatched again, at the same place, with those files.
constexpr const char* kWebKitDrop = R"JS(
  window.addEventListener('drop', (event) => {
    const dt = event.dataTransfer;
    if (!event.isTrusted || !dt || dt.files.length > 0 || !dt.types.includes('text/uri-list')) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const target = event.target;
    const init = {
      bubbles: true, cancelable: true, composed: true,
      clientX: event.clientX, clientY: event.clientY, screenX: event.screenX, screenY: event.screenY,
    };
    // Each file's bytes are fetched from the address the shell serves them at.
    // A file too large to hand over (no address), one that cannot be fetched
    // and an item that is no file (no address, an "inode/" type) reach the
    // page as a stand-in with its name, type and size, whose reading fails:
    // the page tells the user in each case.
    const standIn = (f) => {
      const file = new File([], f.name, { type: f.type });
      const unreadable = () => Promise.reject(new DOMException('the dropped file was not handed over', 'NotReadableError'));
      Object.defineProperties(file, {
        size: { value: Number(f.size) || 0 },
        arrayBuffer: { value: unreadable },
        text: { value: unreadable },
      });
      return file;
    };
    const fetched = (f) => (typeof f.url !== 'string' ? Promise.resolve(standIn(f))
      : fetch(f.url, { cache: 'no-store' })
        .then((r) => (r.ok ? r.blob() : Promise.reject(new Error(String(r.status)))))
        .then((blob) => new File([blob], f.name, { type: f.type }), () => standIn(f)));
    invoke('drop|files', {}).then((files) => {
      if (!Array.isArray(files) || files.length === 0) return;
      return Promise.all(files.map(fetched)).then((list) => {
        const transfer = new DataTransfer();
        for (const file of list) {
          try {
            transfer.items.add(file);
          } catch {
            // a stand-in the platform will not carry
          }
        }
        target.dispatchEvent(new DragEvent('drop', { ...init, dataTransfer: transfer }));
      });
    }, () => {});
  }, true);
)JS";

// Requests on several connections may reach the server in any order, so each
// call is sent once the one before it has been answered: the calls are run
// and answered in the order they were made, as in the window.
constexpr const char* kHttpSend = R"JS(
  let last = Promise.resolve();
  const send = (text) => {
    const sent = last.then(() => fetch('/__hearthlog/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: text,
    })).then((r) => r.text());
    last = sent.catch(() => {});
    return sent;
  };
)JS";

constexpr const char* kCommon = R"JS(
  const invoke = (cmd, args = {}) => {
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), payload: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return Promise.resolve()
      .then(() => send(text))
      .then((reply) => {
        const answer = JSON.parse(reply);
        if (answer.ok) return answer.value;
        throw answer.value;
      }, (e) => { throw String(e && e.message ? e.message : e); });
  };
  Object.defineProperty(window, '__HEARTHLOG_IPC__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false,
  });
  Object.defineProperty(window, '__HEARTHLOG_HOST__', {
    value: true, writable: false, configurable: false,
  });
  window.alert = (message) => {
    invoke('dialog|message', { message: String(message) }).catch(() => {});
  };
  window.confirm = async (message) => invoke('dialog|confirm', { message: String(message) });
)JS";

}  // namespace

std::string host_start_script(HostTransport transport) {
    std::string s = "(() => {\n  'use strict';\n";
    s += transport == HostTransport::WebKitMessage ? kWebKitSend : kHttpSend;
    s += kCommon;
    if (transport == HostTransport::WebKitMessage) s += kWebKitDrop;
    s += "})();\n";
    return s;
}

std::string host_relay_script(std::uint64_t max_message_bytes) {
    return "{\nconst MAX_MESSAGE_BYTES = " + std::to_string(max_message_bytes) +
           ";\nconst TOO_LARGE = " + json::quote(message_too_large_text(max_message_bytes)) + ";\n" + kWebKitRelay +
           "}\n";
}

}  // namespace hl
