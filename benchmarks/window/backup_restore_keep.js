// Run at document start in the bench's window when the backup is to be
// handed to the restore dialog inside the page (IN_PAGE=1): keeps the file
// text that the page sends to export_backup_json.
(() => {
  const handler = window.webkit.messageHandlers.hearthlog;
  // Held, so that the engine keeps this wrapper (and its override) for the
  // page's life instead of making a new one once it was collected.
  window.__benchHandler = handler;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    if (String(text).startsWith('{"cmd":"export_backup_json"')) {
      window.__benchBackupText = JSON.parse(text).payload.args.json;
    }
    return post(text);
  };
})();
