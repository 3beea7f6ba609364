import './style.css';

// Entry of the page script. Until the page's own views land, it shows the
// product name and says whether it runs inside the desktop host.
const app = document.getElementById('app');
const inHost = window.__HEARTHLOG_HOST__ === true;
app.textContent = inHost ? 'hearthlog' : 'hearthlog (browser)';
document.documentElement.dataset.host = inHost ? 'desktop' : 'browser';
