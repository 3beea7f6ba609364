#include "main/host_script.hpp"

namespace hl {

namespace {

// The transport takes {cmd, payload} as a JSON text and resolves with the
// reply text {"ok":bool,"value":<json>}.
constexpr const char* kWebKitSend = R"JS(
  const send = (text) => window.webkit.messageHandlers.hearthlog.postMessage(text);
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
    invoke('drop|files', {}).then((files) => {
      if (!Array.isArray(files) || files.length === 0) return;
      const transfer = new DataTransfer();
      for (const f of files) {
        const raw = atob(f.data);
        const bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
        transfer.items.add(new File([bytes], f.name, { type: f.type }));
      }
      target.dispatchEvent(new DragEvent('drop', { ...init, dataTransfer: transfer }));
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
  const invoke = (cmd, args = {}, options) => {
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

}  // namespace hl
