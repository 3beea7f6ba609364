const toastText = () => $('#toast .toastMsg')?.textContent || '';
// The log as the logs dialog shows it.
const logs = () => {
  const opener = document.createElement('button');
  opener.setAttribute('data-action', 'open-logs');
  document.body.appendChild(opener);
  opener.click();
  opener.remove();
  const text = $('#logBox')?.textContent || '';
  $('#logsModal')?.close();
  return text.split('\n');
};
// Start-up has loaded and re-verified the stored state.
const loaded = () => until(() => logs().some((l) => / state loaded$/.test(l)), 'the loaded state', 30000);
