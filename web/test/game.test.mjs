// The game in a real browser: scripts/test --web runs this with the site folder and the native
// executable (for the comparisons). `node game.test.mjs [NAME REGEX]` runs some of the tests.
import {
  thrownSnowballs, check, dump, findObject, launchBrowser, noProblems, openGame, readGameFile, runNative,
  runTests, serve, uiText, waitForEnd, waitForState,
} from "./harness.mjs";

const site = process.env.SNOWBOUND_SITE;

// Where the menu's level objects are on a 1280x720 page (their colliders' middles, as the
// native end-to-end tests click them).
const fort = { x: 640, y: 400 };
const sled = { x: 957, y: 374 };
const snow = { x: 640, y: 400 };  // open snow in the middle of the fight's and the slope's view
const volumeKey = "snowbound.audio.volume";

// The menu takes input once it is up and settled (its first seconds are its opening).
async function waitForMenu(page) {
  const shown = await waitForState(page, (d) => d.scene.name === "menu" && d.time.frames > 1, "the menu");
  return waitForState(page, (d) => d.scene.name === "menu" && d.time.real > shown.time.real + 2.5, "the menu settled");
}

// The sled's heading: the sign of its yaw (a tap turns it the other way).
function sledYaw(d) {
  const r = findObject(d, "Sled").rotation;  // x, y, z, w
  return Math.atan2(2 * (r[3] * r[1] + r[0] * r[2]), 1 - 2 * (r[1] * r[1] + r[0] * r[0]));
}

// Decodes two PNGs in the page and compares them pixel by pixel.
async function comparePngs(page, a, b) {
  return page.evaluate(async ([a64, b64]) => {
    async function pixels(b64) {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext("2d");
      g.drawImage(image, 0, 0);
      return g.getImageData(0, 0, image.width, image.height);
    }
    const [x, y] = [await pixels(a64), await pixels(b64)];
    if (x.width !== y.width || x.height !== y.height) return { size: [x.width, x.height, y.width, y.height] };
    let sum = 0;
    let far = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      let worst = 0;
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(x.data[i + c] - y.data[i + c]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 48) far++;
    }
    const count = x.width * x.height;
    return { meanDifference: sum / (count * 3), farPixels: far / count };
  }, [a.toString("base64"), b.toString("base64")]);
}

const tests = [
  ["the page loads without an error and its first menu frame matches the native one", async ({ browser, address }) => {
    const seed = 7;
    const game = await openGame(browser, address, `?seed=${seed}&screenshot=/tmp/first.png@0`);
    await waitForState(game.page, (d) => d.time.frames >= 2, "the first frames");
    const web = Buffer.from(await game.page.evaluate(() => Array.from(FS.readFile("/tmp/first.png"))));
    const native = (await runNative(["--seed", String(seed), "--window", "1280x720", "--screenshot", "{dir}/first.png@0"]))(
      "first.png");
    const diff = await comparePngs(game.page, web, native);
    check(!diff.size, `the frames differ in size: ${diff.size}`);
    // Two software renderers (SwiftShader, llvmpipe) round and blend differently, and the snow
    // falls by the first frame's time: a small mean difference, few pixels far apart.
    check(diff.meanDifference < 3 && diff.farPixels < 0.01,
      `the first menu frame differs from the native one: ${JSON.stringify(diff)}`);
    console.log(`     against the native frame: mean difference ${diff.meanDifference.toFixed(2)} of 255, ` +
      `${(100 * diff.farPixels).toFixed(2)} % of the pixels more than 48 apart`);
    noProblems(game);
    await game.ctx.close();
  }],

  ["the address's query options are the command line's, with its checks", async ({ browser, address }) => {
    for (const [query, code, shows] of [
      ["?headless=1&scene=sled&seconds=0.5&dump=/tmp/d.json", 0, null],
      ["?seconds=soon", 2, "--seconds: expected seconds >= 0, got soon"],
      ["?autoplay=yes", 2, "--autoplay takes no value"],
      ["?no-such-option=1", 2, "unknown option --no-such-option"],
    ]) {
      const game = await openGame(browser, address, query);
      check(await waitForEnd(game.page, 20000) === code, `${query}: exit code ${await game.page.evaluate(() => Module.exitCode)}`);
      if (shows) {
        check(game.problems.some((p) => p.includes(shows)), `${query}: the console says ${JSON.stringify(game.lines)}`);
      } else {
        const d = JSON.parse(await readGameFile(game.page, "/tmp/d.json"));
        check(d.scene.name === "sled" && d.time.frames === 30, `${query}: ${JSON.stringify([d.scene, d.time])}`);
        noProblems(game);
      }
      await game.ctx.close();
    }
  }],

  ["mouse: a click on the fort starts the fight and a click on the snow throws", async ({ browser, address }) => {
    const game = await openGame(browser, address, "?seed=1");
    const { page } = game;
    await waitForMenu(page);
    await page.mouse.click(fort.x, fort.y);
    await waitForState(page, (d) => d.scene.name === "snowfight" && d.time.real > 0, "the fight");
    await page.waitForTimeout(1500);
    check(thrownSnowballs(await dump(page)) === 0, "a snowball flew before the click");
    await page.mouse.click(snow.x, snow.y);
    await waitForState(page, (d) => thrownSnowballs(d) > 0, "a thrown snowball", 5000);
    noProblems(game);
    await game.ctx.close();
  }],

  ["mouse: a click on the sled starts the run and a click turns the rider the other way", async ({ browser, address }) => {
    const game = await openGame(browser, address, "?seed=1");
    const { page } = game;
    await waitForMenu(page);
    await page.mouse.click(sled.x, sled.y);
    await waitForState(page, (d) => d.scene.name === "sled" && findObject(d, "Sled"), "the sled run");
    await page.mouse.click(snow.x, snow.y);  // past the title
    await page.waitForTimeout(1000);
    const first = Math.sign(sledYaw(await dump(page)));
    await page.mouse.click(snow.x, snow.y);
    await waitForState(page, (d) => Math.sign(sledYaw(d)) === -first, "the turn the other way", 5000);
    noProblems(game);
    await game.ctx.close();
  }],

  ["touch: taps start both modes, steer the sled and throw", async ({ browser, address }) => {
    const game = await openGame(browser, address, "?seed=2", { touch: true });
    const { page } = game;
    await waitForMenu(page);
    await page.touchscreen.tap(sled.x, sled.y);
    await waitForState(page, (d) => d.scene.name === "sled" && findObject(d, "Sled"), "the sled run");
    await page.touchscreen.tap(snow.x, snow.y);
    await page.waitForTimeout(1000);
    const first = Math.sign(sledYaw(await dump(page)));
    await page.touchscreen.tap(snow.x, snow.y);
    await waitForState(page, (d) => Math.sign(sledYaw(d)) === -first, "a turn by touch", 5000);
    // Back to the menu (the back key), then the fight by touch.
    await page.keyboard.press("Escape");
    await waitForMenu(page);
    await page.touchscreen.tap(fort.x, fort.y);
    await waitForState(page, (d) => d.scene.name === "snowfight" && d.time.real > 0, "the fight");
    await page.waitForTimeout(1500);
    check(thrownSnowballs(await dump(page)) === 0, "a snowball flew before the tap");
    await page.touchscreen.tap(snow.x, snow.y);
    await waitForState(page, (d) => thrownSnowballs(d) > 0, "a snowball thrown by touch", 5000);
    // Nothing of the page moved: no scroll, no zoom.
    const view = await page.evaluate(() => [scrollX, scrollY, visualViewport.scale]);
    check(view[0] === 0 && view[1] === 0 && view[2] === 1, `the page moved under the taps: ${view}`);
    noProblems(game);
    await game.ctx.close();
  }],

  ["hiding the page pauses the fight", async ({ browser, address }) => {
    const game = await openGame(browser, address, "?seed=1&scene=snowfight");
    const { page } = game;
    await waitForState(page, (d) => d.scene.name === "snowfight" && d.time.real > 2, "the fight");
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      Object.defineProperty(document, "hidden", { value: true, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    const paused = await waitForState(page, (d) => d.time.paused, "the pause", 5000);
    await page.waitForTimeout(500);
    const later = await dump(page);
    check(later.time.game === paused.time.game, `game time went on while hidden: ${paused.time.game} -> ${later.time.game}`);
    noProblems(game);
    await game.ctx.close();
  }],

  ["a best score and the volume survive a reload", async ({ browser, address }) => {
    // A whole fight, played by the bot in the page's headless mode (fast), stores a best score.
    const first = await openGame(browser, address, "?headless=1&scene=snowfight&autoplay=1&seed=4&seconds=95");
    check(await waitForEnd(first.page, 60000) === 0, "the fight did not end cleanly");
    await first.page.waitForFunction(() => Module.storageIdle(), null, { timeout: 10000 });
    const best = (await first.page.evaluate(() => Module.storageSynced)) > 0;
    check(best, "nothing was saved to the browser's storage");
    noProblems(first);
    // The volume, set with the settings panel's slider.
    const game = await openGame(browser, address, "?seed=1", { context: first.ctx });
    await first.page.close();
    const { page } = game;
    let d = await waitForMenu(page);
    const stored = d.settings.SnowFightHighScore;
    check(stored > 0, `no best score stored: ${JSON.stringify(d.settings)}`);
    check(uiText(d, "Menu UI/Scores/FightBest") === String(stored),
      `the menu shows ${uiText(d, "Menu UI/Scores/FightBest")} as the best, ${stored} is stored`);
    await page.mouse.click(1170, 55);  // Settings
    await page.waitForTimeout(800);
    // The sound volume slider's knob sits at its right end (100 %), the music slider under it: drag
    // the knob to the middle.
    await page.mouse.move(810, 180);
    await page.mouse.down();
    await page.mouse.move(660, 180, { steps: 5 });
    await page.mouse.up();
    d = await waitForState(page, (d) => d.settings[volumeKey] !== undefined, "the volume stored", 5000);
    const volume = d.settings[volumeKey];
    check(volume > 20 && volume < 80, `the slider set ${volume} %`);
    await page.waitForFunction(() => Module.storageIdle(), null, { timeout: 10000 });
    await page.reload();
    d = await waitForMenu(page);
    check(d.settings.SnowFightHighScore === stored, `best after reload ${d.settings.SnowFightHighScore}, was ${stored}`);
    check(d.settings[volumeKey] === volume, `volume after reload ${d.settings[volumeKey]}, was ${volume}`);
    check(Math.abs(d.audio.masterVolume - volume / 100) < 1e-6, `the mixer plays at ${d.audio.masterVolume}`);
    noProblems(game);
    await game.ctx.close();
  }],

  ["the same seed plays the same game in the browser as in the native build", async ({ browser, address }) => {
    // The first place two dumps differ (null: none): the same objects, settings and texts, and
    // numbers equal but for the last bits of a float (a millionth, relative), where the two builds'
    // C libraries round sin and cos differently.
    const firstDifference = (a, b, at) => {
      if (typeof a === "number" && typeof b === "number")
        return Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(a), Math.abs(b)) ? null : `${at}: ${a} vs ${b}`;
      if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b) || (a === null) !== (b === null))
        return `${at}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`;
      if (a === null || typeof a !== "object") return a === b ? null : `${at}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`;
      const keys = Array.isArray(a) ? [...a.keys()] : [...new Set([...Object.keys(a), ...Object.keys(b)])];
      if (Array.isArray(a) && a.length !== b.length) return `${at}: ${a.length} entries vs ${b.length}`;
      for (const k of keys) {
        const d = firstDifference(a[k], b[k], `${at}/${k}`);
        if (d) return d;
      }
      return null;
    };
    // Half a second of each mode: every object, setting and text of the two dumps is the same, and
    // every number but for its float's last bits.
    // Whole games end with nearby but not equal scores: the floats drift apart in the last
    // bits within seconds (the physics library and the C library's sin and cos round differently
    // in the two builds), and the bot's decisions then part. So the final figures are compared
    // within a tenth, and must both be real games (a best score stored).
    for (const [scene, seconds] of [["snowfight", 95], ["sled", 150]]) {
      for (const length of [0.5, seconds]) {
        const args = ["--headless", "--scene", scene, "--autoplay", "--seed", "5", "--seconds", String(length)];
        const native = JSON.parse((await runNative([...args, "--dump", "{dir}/end.json"]))("end.json"));
        const game = await openGame(browser, address,
          `?headless=1&scene=${scene}&autoplay=1&seed=5&seconds=${length}&dump=/tmp/end.json`);
        check(await waitForEnd(game.page, 120000) === 0, `the ${scene} run did not end cleanly`);
        const web = JSON.parse(await readGameFile(game.page, "/tmp/end.json"));
        noProblems(game);
        await game.ctx.close();
        if (length < 1) {
          const difference = firstDifference(native, web, "");
          check(difference === null, `${scene}: the dumps after ${length} s differ at ${difference}`);
          continue;
        }
        const best = (d) => Object.entries(d.settings).find(([k]) => /HighScore/.test(k));
        const [a, b] = [best(native), best(web)];
        check(a && b && a[0] === b[0] && a[1] > 0, `${scene}: best scores ${a} (native), ${b} (browser)`);
        check(Math.abs(a[1] - b[1]) <= Math.max(2, a[1] / 10), `${scene}: native scored ${a[1]}, the browser ${b[1]}`);
        console.log(`     ${scene}: ${a[0]} ${a[1]} native, ${b[1]} in the browser`);
      }
    }
  }],

  ["autoplay plays a minute of each mode in the page without an error", async ({ browser, address }) => {
    // Both at once, as two tabs: half the time, and each still draws every frame it plays.
    const games = await Promise.all(["snowfight", "sled"].map((scene) =>
      openGame(browser, address, `?autoplay=1&seed=3&seconds=60&scene=${scene}`)));
    for (const game of games) {
      check(await waitForEnd(game.page, 150000) === 0, "the launch did not end cleanly");
      noProblems(game);
    }
    await Promise.all(games.map((g) => g.ctx.close()));
  }],

  ["links open in a new tab after the same checks as on the desktop", async ({ browser, address }) => {
    const game = await openGame(browser, address, "?seed=1");
    const { page, ctx } = game;
    await waitForMenu(page);
    // The machine has no way out: the link's site answers from here, so the tab shows it.
    await ctx.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.fulfill({ contentType: "text/html", body: "elsewhere" }));
    const opened = ctx.waitForEvent("page", { timeout: 10000 });
    await page.mouse.click(415, 662);  // Privacy
    const tab = await opened;
    await tab.waitForLoadState();
    const d = await waitForState(page, (d) => d.device.links.length > 0, "the link record");
    const link = d.device.links[0];
    check(link.launched && /^https:/.test(link.opened) && tab.url() === link.opened,
      `the tab shows ${tab.url()}, the game opened ${JSON.stringify(link)}`);
    // Refused links (another scheme) open nothing, as on the desktop: checked by the native
    // tests of the same code; here the game's tab must stay the game.
    check(page === (await ctx.pages())[0], "the game's own tab was replaced");
    noProblems(game);
    await ctx.close();
  }],
];

runTests(tests, async () => {
  if (!site) throw new Error("SNOWBOUND_SITE: the folder of the built page");
  const server = await serve(site);
  const browser = await launchBrowser();
  return {
    address: server.url, browser,
    close: async () => {
      await browser.close();
      server.stop();
    },
  };
});
