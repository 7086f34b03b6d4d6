// The page around the game: the command line from the address's query, the persistent storage
// (IndexedDB through IDBFS) mounted before the game starts and synced after every write, the
// game's output on the console, and a few hooks for the browser tests.
"use strict";

(function () {
  const status = document.getElementById("status");
  const canvas = document.getElementById("canvas");

  // ?seed=3&autoplay=1&seconds=60 becomes --seed=3 --autoplay=1 --seconds=60: every option of
  // the command line is a query option, with the same checks.
  const args = [];
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (!/^[a-z][a-z0-9-]*$/.test(name)) continue;
    args.push(value === "" ? `--${name}` : `--${name}=${value}`);
  }

  // The game's stderr: its log lines keep their level on the console.
  function printErr(line) {
    if (/^\[error\]|^snowbound:/.test(line)) console.error(line);
    else if (/^\[warning\]/.test(line)) console.warn(line);
    else console.log(line);
  }

  // Persistent storage. A browser can refuse it (some private windows) or lose it (the player
  // clears the site's data): the game then starts from its defaults, one warning says why.
  let storageWarned = false;
  function storageProblem(what, error) {
    if (storageWarned) return;
    storageWarned = true;
    console.warn(`Snowbound: ${what}; progress is kept only until the page closes (${error})`);
  }
  let syncing = false;
  let syncAgain = false;
  function sync() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    Module.storageSyncs = (Module.storageSyncs || 0) + 1;
    FS.syncfs(false, (error) => {
      syncing = false;
      if (error) storageProblem("the browser's storage refused the save", error);
      else Module.storageSynced = (Module.storageSynced || 0) + 1;
      if (syncAgain) {
        syncAgain = false;
        sync();
      }
    });
  }
  function mountStorage() {
    FS.mkdir("/persistent");
    try {
      FS.mount(IDBFS, {}, "/persistent");
    } catch (error) {
      storageProblem("the browser's storage cannot be used", error);
      return;
    }
    addRunDependency("persistent storage");
    FS.syncfs(true, (error) => {
      if (error) storageProblem("the browser's storage could not be read", error);
      removeRunDependency("persistent storage");
    });
  }

  window.Module = {
    arguments: args,
    canvas: canvas,
    preRun: [mountStorage],
    print: (line) => console.log(line),
    printErr: printErr,
    setStatus: (text) => { if (!text) status.textContent = ""; },
    snowboundSync: sync,
    // Whether every save so far has reached the browser's storage (tests wait on it).
    storageIdle: () => !syncing && !syncAgain,
    snowboundEnded: (code) => {
      Module.exitCode = code;
      status.textContent = code === 0 ? "Reload the page to play again." : "The game stopped. Reload the page to try again.";
      window.dispatchEvent(new CustomEvent("snowbound-ended", { detail: code }));
    },
    // The whole state as the --dump file has it (scene, time, settings, objects), for tests.
    dump: () => JSON.parse(Module.ccall("snowbound_dump", "string", [], [])),
    onRuntimeInitialized: () => { status.textContent = ""; },
  };
  // Without WebGL 2 the game cannot draw: say so instead of failing silently.
  if (typeof WebGL2RenderingContext === "undefined" && !args.includes("--headless")) {
    status.textContent = "This browser cannot show the game (it has no WebGL 2).";
  }
})();
