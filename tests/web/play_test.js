// The browser build played in a real Chromium, as a player on a phone does: the age gate, the menu,
// a ride steered by tilting, a drift by a held touch, a crash, a retry. The page is served by a
// plain file server (no service behind it): it plays offline.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('assert');
const { requireBuild, serveFiles, launch, openContext, GamePage } = require('./game_page');

let server, browser, base;

before(async () => {
  requireBuild();
  server = await serveFiles();
  // A fixed road: the same obstacles come at the same places on every run of the test.
  base = `http://127.0.0.1:${server.address().port}/index.html?args=--seed%207`;
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

const coinsIn = (st, p) => Number(((GamePage.element(st, p) || {}).text || '').replace(/[^0-9]/g, ''));
const riding = (st) => !!GamePage.element(st, 'HUD/Running') && st.rider && st.rider.speed > 0;

// Answers the age gate with taps on its slider and its button, and waits for the menu.
async function answerAgeGate(game, name) {
  await game.waitForElement('MainMenu/AgeGate/Panel/AgeSlider', 90000);
  await game.expectDrawnWhole(`${name}-age-gate`);
  await game.tap('MainMenu/AgeGate/Panel/AgeSlider', 0.6, 0.5);
  await game.waitFor('an age chosen', (st) => GamePage.element(st, 'MainMenu/AgeGate/Panel/AgeSlider').value > 0);
  await game.tap('MainMenu/AgeGate/Panel/Confirm');
  await game.waitFor('the menu without the age gate',
    (st) => !GamePage.element(st, 'MainMenu/AgeGate') && !!GamePage.element(st, 'MainMenu/TapToPlay'));
  await game.page.waitForTimeout(500); // the gate's fade out
  await game.expectDrawnWhole(`${name}-menu`);
}

// Tilting the screen's right side down: about the device's long axis held upright (gamma), about its
// short axis held sideways (beta; the screen is turned a quarter anticlockwise).
const phones = [
  { name: 'portrait', width: 390, height: 844, tilt: (degrees) => [0, 0, degrees] },
  { name: 'landscape', width: 844, height: 390, tilt: (degrees) => [0, degrees, 0] },
];

for (const phone of phones) {
  test(`a phone held ${phone.name} (${phone.width}x${phone.height}, touch) plays a run`, async () => {
    const context = await openContext(browser, phone.width, phone.height, true);
    try {
      const game = await GamePage.open(context, base);
      await game.orient(0, 0, 0); // held level: the tilt is there, and steers nowhere
      await answerAgeGate(game, phone.name);

      await game.tap('MainMenu/TapToPlay');
      let st = await game.waitFor('the ride under way', riding);

      // Tilted to the right the bike moves right, to the left it moves left.
      const startX = st.rider.x;
      await game.orient(...phone.tilt(35));
      st = await game.waitFor('the bike moved right', (s) => s.rider && s.rider.x > startX + 1.5, 15000);
      const rightX = st.rider.x;
      await game.orient(...phone.tilt(-35));
      await game.waitFor('the bike moved left', (s) => s.rider && s.rider.x < rightX - 1.5, 15000);
      await game.orient(...phone.tilt(0));

      // A finger held on one half drifts, and the drift fills the bar.
      const bar = (s) => (s.ui.find((e) => e.path.endsWith('/NitroBar')) || {}).fill || 0;
      const before = bar(await game.state());
      const finger = { id: 1, x: phone.width * 0.2, y: phone.height * 0.6 };
      await game.touch('touchStart', [finger]);
      st = await game.waitFor('the bar filling while the finger is held', (s) => bar(s) > before + 0.05, 15000);
      await game.touch('touchEnd', []);
      assert.ok(st.rider.drift > 0, 'the drift power grew');
      await game.expectDrawnWhole(`${phone.name}-ride`);

      // Riding on without steering ends in a crash: the revive screen shows, then the end screen.
      await game.waitForElement('HUD/Revive', 120000);
      await game.expectDrawnWhole(`${phone.name}-revive`);
      await game.waitForElement('HUD/End/Retry', 60000);
      await game.page.waitForTimeout(800);
      await game.expectDrawnWhole(`${phone.name}-end`);
      await game.tap('HUD/End/Retry');
      await game.waitFor('a new ride after RETRY', (s) => !GamePage.element(s, 'HUD/End') && riding(s) && s.rider.z < 200, 60000);

      // A hidden tab pauses the run: the pause screen shows and the bike stands still.
      await game.page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { value: true, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      st = await game.waitForElement('HUD/Pause/Resume', 10000).then(() => game.state());
      await game.page.waitForTimeout(1000);
      assert.strictEqual((await game.state()).rider.z, st.rider.z, 'the paused bike stands still');
      const errors = game.log.filter((l) => l.startsWith('page error') || l.includes('Aborted('));
      assert.deepStrictEqual(errors, [], 'the page ran without a script error');
    } finally {
      await context.close();
    }
  });
}

// The device's copy of the record lives in the browser's storage: a reload, as a closed tab opened
// again, finds the coins of the run before it, and the age gate already answered.
test('a reload keeps the coins of the last run', async () => {
  const context = await openContext(browser, 390, 844, true);
  try {
    // The novice autopilot answers the age gate, rides, takes coins and crashes; the end of the run
    // writes the record, which reaches the browser's storage.
    let game = await GamePage.open(context, base + '%20--autopilot%20novice');
    let st = await game.waitFor('the end of the run', (s) => !!GamePage.element(s, 'HUD/End/ScoreGroup/Coins'), 240000);
    const coins = coinsIn(st, 'HUD/End/ScoreGroup/Coins');
    assert.ok(coins > 0, 'the run took coins');
    assert.ok(st.stored > 0, 'the device files were written through to the storage');
    // The browser's storage has taken the last write before the page goes.
    await game.waitFor('the storage idle', (s) => !s.storing, 10000);

    // The page opened again, as after a closed tab, in the middle of the next run.
    await game.page.goto(base);
    st = await game.waitFor('the menu after the reload', (s) => !!GamePage.element(s, 'MainMenu/TapToPlay'), 90000);
    assert.ok(!GamePage.element(st, 'MainMenu/AgeGate'), 'the age gate is not asked again');
    await game.waitFor(`the ${coins} coins shown`, (s) => coinsIn(s, 'MainMenu/Balances/Coins') === coins, 10000);
  } finally {
    await context.close();
  }
});
