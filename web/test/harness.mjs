// What the browser tests share: the site served on loopback, Debian's Chromium driven through
// playwright-core, the game's state read from the page (Module.dump(), the --dump JSON), the
// native executable for comparisons, and a tiny runner (a test is a name and an async function
// that throws on failure).
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

export const run = promisify(execFile);

// python3 -m http.server on a free loopback port; resolves to its address.
export function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, "0"],
      { stdio: ["ignore", "pipe", "pipe"] });
    let seen = "";
    server.stdout.on("data", (chunk) => {
      seen += chunk;
      const port = /port (\d+)/.exec(seen);
      if (port) resolve({ url: `http://127.0.0.1:${port[1]}/`, stop: () => server.kill() });
    });
    server.stderr.resume();  // the request log
    server.on("exit", (code) => reject(new Error(`the web server stopped (${code}): ${seen}`)));
  });
}

// The flags a headless Chromium needs on a machine with a closed network and no GPU: WebGL 2 in
// software, no background connections. Playwright adds --no-sandbox itself. The tests draw with
// Chromium's own SwiftShader (no GPU at all); "llvmpipe" draws through ANGLE on Mesa's llvmpipe,
// the native build's renderer (the benchmark compares both).
const renderers = {
  swiftshader: ["--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
  llvmpipe: ["--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"],
};
export async function launchBrowser(renderer = "swiftshader") {
  const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
  return chromium.launch({
    executablePath,
    headless: true,
    args: [...renderers[renderer], "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// GPU driver chatter of SwiftShader that Chromium forwards to the console as warnings.
const driverNoise = /GL Driver Message|GPU stall due to ReadPixels/;

// A page of the game in its own browser context (its own storage unless `context` is given).
// Every console error and uncaught exception is collected in `problems`.
export async function openGame(browser, address, query = "", { touch = false, context = null } = {}) {
  const ctx = context || await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: touch,
    isMobile: false, deviceScaleFactor: 1 });
  const page = await ctx.newPage();
  const problems = [];
  const lines = [];
  page.on("console", (m) => {
    if (driverNoise.test(m.text())) return;
    lines.push(`${m.type()}: ${m.text()}`);
    if (m.type() === "error") problems.push(`console error: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`uncaught: ${e.message}`));
  await page.goto(address + query);
  return { ctx, page, problems, lines };
}

// The game's state as --dump writes it, read in the page; null before main has run.
export async function dump(page) {
  return page.evaluate(() => {
    try {
      return window.Module && Module.calledRun ? Module.dump() : null;
    } catch (e) {
      return null;
    }
  });
}

// Waits until `test(dump)` holds; fails with what was last seen.
export async function waitForState(page, test, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < end) {
    last = await dump(page);
    if (last && test(last)) return last;
    await page.waitForTimeout(100);
  }
  throw new Error(`timed out waiting for ${what}; last scene ${last && last.scene && last.scene.name}, ` +
    `time ${last && JSON.stringify(last.time)}`);
}

// A launch that ends by itself (--seconds, or the game quitting): its exit code.
export async function waitForEnd(page, timeoutMs) {
  await page.waitForFunction(() => window.Module && Module.exitCode !== undefined, null, { timeout: timeoutMs });
  return page.evaluate(() => Module.exitCode);
}

export async function readGameFile(page, path) {
  return page.evaluate((p) => FS.readFile(p, { encoding: "utf8" }), path);
}

export function findObject(d, path) {
  return d.objects.find((o) => o.path === path) || null;
}

// Snowballs thrown and not yet recycled: the balls in flight and the bursts where they landed
// (the ball in Santa's hand is his; parked copies are inactive).
export function thrownSnowballs(d) {
  return d.objects.filter((o) => /^SnowBall(Burst)?\d+$/.test(o.path) && o.activeInHierarchy).length;
}

export function uiText(d, path) {
  const item = d.ui.find((u) => u.path === path);
  return item ? item.text : undefined;
}

// The native executable, run headless or offscreen in a folder of its own.
export async function runNative(args) {
  const exe = process.env.SNOWBOUND_NATIVE;
  if (!exe) throw new Error("SNOWBOUND_NATIVE: the native executable is needed for comparisons");
  const dir = mkdtempSync(join(tmpdir(), "snowbound-web-"));
  try {
    const resolved = args.map((a) => a.replaceAll("{dir}", dir));
    await run(exe, ["--data-dir", join(dir, "data"), ...resolved], {
      env: { ...process.env, SDL_VIDEODRIVER: "offscreen", ALSOFT_DRIVERS: "null", DISPLAY: "" },
      maxBuffer: 1 << 24,
    });
    return (name) => readFileSync(join(dir, name));
  } finally {
    setTimeout(() => rmSync(dir, { recursive: true, force: true }), 0);
  }
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

export function noProblems(game) {
  check(game.problems.length === 0, `the page reported:\n  ${game.problems.join("\n  ")}\n` +
    `console:\n  ${game.lines.slice(-20).join("\n  ")}`);
}

// Runs the tests in order (a name filter from the command line picks some); exit code 1 on any
// failure.
export async function runTests(tests, setup) {
  const filter = process.argv[2] ? new RegExp(process.argv[2]) : null;
  const env = await setup();
  let failed = 0;
  for (const [name, body] of tests) {
    if (filter && !filter.test(name)) continue;
    const started = Date.now();
    try {
      await body(env);
      console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)\n     ${String(e.stack || e).replaceAll("\n", "\n     ")}`);
    }
  }
  await env.close();
  console.log(failed ? `${failed} browser test(s) failed` : "all browser tests passed");
  process.exitCode = failed ? 1 : 0;
}
