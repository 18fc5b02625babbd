// Debian's chromium, headless, driven by playwright-core (no browser of its own).
import {createRequire} from 'node:module';
import {execFileSync} from 'node:child_process';
import path from 'node:path';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const {chromium} = require('playwright-core');

export function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

export async function launch() {
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });  // a fresh profile of its own each time
  return {browser};
}

export const pageDir = path.resolve(path.dirname(new URL(import.meta.url).pathname),
  '../../build/wasm/web');
export const pageUrl = 'file://' + path.join(pageDir, 'index.html');
