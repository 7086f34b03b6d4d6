// The browser build's figures for scripts/bench --only web: the load time to the first menu frame
// with a warm cache, and the frame work of the autoplayed fight and sled (--frame-stats, read from
// the page's memory file system). Prints one JSON object. Run pinned (taskset) by the caller:
// Chromium's processes inherit the cores.
//   node bench.mjs SITE SECONDS RUNS [swiftshader|llvmpipe]
import { launchBrowser, openGame, serve, waitForEnd, readGameFile } from "./harness.mjs";

const [site, seconds, runs] = [process.argv[2], Number(process.argv[3] || 30), Number(process.argv[4] || 3)];
const server = await serve(site);
const browser = await launchBrowser(process.argv[5] || "swiftshader");
const result = { loads: [], cold: null, renderer: null, modes: {} };

// One context keeps its cache between navigations: the first load fills it, the next are warm.
const game = await openGame(browser, server.url, "?seed=1");
await game.page.waitForFunction(() => window.Module && Module.firstFrameAt, null, { timeout: 60000 });
result.cold = await game.page.evaluate(() => Module.firstFrameAt);
result.renderer = await game.page.evaluate(() => {
  const gl = document.createElement("canvas").getContext("webgl2");
  const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
  return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl ? gl.getParameter(gl.RENDERER) : "none";
});
for (let i = 0; i < runs; i++) {
  await game.page.reload();
  await game.page.waitForFunction(() => window.Module && Module.firstFrameAt, null, { timeout: 60000 });
  result.loads.push(await game.page.evaluate(() => Module.firstFrameAt));
}
await game.ctx.close();

for (const scene of ["snowfight", "sled"]) {
  const g = await openGame(browser, server.url,
    `?scene=${scene}&autoplay=1&seed=1&seconds=${seconds}&frame-stats=/tmp/stats.json&log-level=error`);
  const code = await waitForEnd(g.page, (seconds + 120) * 1000);
  if (code !== 0) throw new Error(`${scene}: exit code ${code}`);
  const stats = JSON.parse(await readGameFile(g.page, "/tmp/stats.json"));
  // The work the page's own code does per frame, and the time from one frame to the next: the
  // drawing itself happens in the browser's GPU process, after the page's part of the frame.
  const frames = stats.frames.slice(1);
  result.modes[scene] = {
    workMs: frames.map((f) => f.workMs),
    intervalMs: frames.slice(1).map((f, i) => (f.realTime - frames[i].realTime) * 1000),
  };
  await g.ctx.close();
}
await browser.close();
server.stop();
console.log(JSON.stringify(result));
