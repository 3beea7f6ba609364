// The page's host as the shell gives it at start: the test's globals, read
// when the core asks. Loaded before each test file, and again by a test after
// vi.resetModules() so that the fresh core has it too.
import { setHost } from '../../src/core/host.js';
import { globalHost } from '../../src/shell/globalhost.js';

setHost(globalHost());
