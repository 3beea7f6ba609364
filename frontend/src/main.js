// Entry of the page script: starts the page, then runs the update check
// beside the loading of the stored state.

import './styles/index.css';
import { startApp } from './app.js';
import { checkForUpdate } from './shell/updates.js';

startApp();
checkForUpdate();
