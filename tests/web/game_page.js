// Plays the browser build in Debian's Chromium: a small file server for the built page, a phone or a
// desktop browser context, and what the game shows read through the page (Module.pageState).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const assert = require('assert');
const { chromium } = require('playwright-core');
const { decode, undrawnCells, PAGE_BACKGROUND } = require('./png');

const WEB_DIR = process.env.TOLVAN_WEB_DIR || path.resolve(__dirname, '../../build/web');
const CHROMIUM = process.env.TOLVAN_CHROMIUM || '/usr/bin/chromium';
const SHOTS = process.env.TOLVAN_WEB_SHOTS || path.join(require('os').tmpdir(), 'tolvan-web-shots');

// The built page must be there: a missing build is a failure, never a skipped test.
function requireBuild() {
  for (const f of ['index.html', 'tolvan-rider.js', 'tolvan-rider.wasm', 'tolvan-rider.data'])
    assert.ok(fs.existsSync(path.join(WEB_DIR, f)), `the browser build is missing ${path.join(WEB_DIR, f)}: run make web`);
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

// Serves the built files alone, as any static host would (no service behind them).
function serveFiles() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(WEB_DIR, path.normalize(name));
    if (!file.startsWith(WEB_DIR) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch() {
  return chromium.launch({ executablePath: CHROMIUM, args: ['--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--autoplay-policy=user-gesture-required'] });
}

// A phone (touch) or a desktop window of this size.
async function openContext(browser, width, height, touch) {
  return browser.newContext({ viewport: { width, height }, hasTouch: touch, isMobile: touch, deviceScaleFactor: 1 });
}

class GamePage {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.log = [];
    page.on('console', (m) => this.log.push(m.text()));
    page.on('pageerror', (e) => this.log.push('page error: ' + e.message));
  }

  static async open(context, url) {
    const page = await context.newPage();
    const game = new GamePage(page, await context.newCDPSession(page));
    await page.goto(url);
    return game;
  }

  async state() {
    return this.page.evaluate(() => (window.Module && Module.pageState ? Module.pageState() : null));
  }

  // Polls the page until `test(state)` holds; fails with what the page showed last.
  async waitFor(what, test, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    let last = null;
    while (Date.now() < end) {
      last = await this.state();
      if (last && test(last)) return last;
      await this.page.waitForTimeout(100);
    }
    const shown = last ? last.ui.map((e) => e.path).filter((p) => p.split('/').length <= 2).join(', ') : 'nothing';
    throw new Error(`${what}: not seen within ${timeoutMs} ms; the page showed ${shown}; log:\n${this.log.slice(-15).join('\n')}`);
  }

  static element(state, p) {
    return state.ui.find((e) => e.path === p);
  }

  async waitForElement(p, timeoutMs) {
    const s = await this.waitFor(`${p} shown`, (st) => !!GamePage.element(st, p), timeoutMs);
    return GamePage.element(s, p);
  }

  static center(e, fx = 0.5, fy = 0.5) {
    return { x: e.rect[0] + e.rect[2] * fx, y: e.rect[1] + e.rect[3] * fy };
  }

  // One finger's tap on the element at the fraction (fx, fy) of its rectangle.
  async tap(p, fx = 0.5, fy = 0.5) {
    const e = await this.waitFor(`${p} interactable`, (st) => { const el = GamePage.element(st, p); return el && el.interactable; });
    const at = GamePage.center(GamePage.element(e, p), fx, fy);
    await this.page.touchscreen.tap(at.x, at.y);
  }

  async click(p) {
    const e = await this.waitFor(`${p} interactable`, (st) => { const el = GamePage.element(st, p); return el && el.interactable; });
    const at = GamePage.center(GamePage.element(e, p));
    await this.page.mouse.click(at.x, at.y);
  }

  // Touches held and moved by hand: each is {id, x, y}.
  async touch(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }

  async orient(alpha, beta, gamma) {
    await this.cdp.send('DeviceOrientation.setDeviceOrientationOverride', { alpha, beta, gamma });
  }

  // A screenshot, kept under SHOTS, checked to be drawn whole.
  async expectDrawnWhole(name) {
    fs.mkdirSync(SHOTS, { recursive: true });
    const file = path.join(SHOTS, name + '.png');
    const paint = (colour) => this.page.evaluate((c) => {
      document.documentElement.style.background = c;
      document.body.style.background = c;
    }, colour);
    await paint(`rgb(${PAGE_BACKGROUND.join(',')})`);
    const check = await this.page.screenshot();
    await paint('');
    const png = await this.page.screenshot({ path: file }); // as a player sees it
    const bad = undrawnCells(decode(check), 6, 6);
    assert.deepStrictEqual(bad, [], `${file}: cells not drawn`);
    return file;
  }
}

module.exports = { requireBuild, serveFiles, launch, openContext, GamePage, WEB_DIR };
