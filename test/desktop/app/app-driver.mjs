// The scenarios' AppDriver (test/desktop/scenarios/driver.d.mts) over a WebKitWebDriver session of
// the real program: scripts run in the page's main world, clicks and typing go through the
// driver's element commands, screenshots are the window's as the X server shows it (the driver's
// own screenshot command can hang in this WebKit).
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const byTestId = (testId) => `[data-testid="${testId}"]`;

// The driver's codes of the keys the scenarios press by name (W3C WebDriver, "Keys").
const KEY_CODES = { Control: "\uE009", Shift: "\uE008", Alt: "\uE00A", Meta: "\uE03D", Escape: "\uE00C", Enter: "\uE007", Tab: "\uE004" };

/** "Control+," → the codes to hold down, in order, and the key pressed last. */
function keyCodes(keys) {
  return keys.split("+").map((part) => {
    if (part.length === 1) return part;
    const code = KEY_CODES[part];
    if (!code) throw new Error(`no key named ${part}`);
    return code;
  });
}

/**
 * @param {{ command: (method: string, path: string, body?: unknown, timeoutMs?: number) => Promise<any> }} driver
 * @param {() => string} sessionId the session of the program now running
 * @param {{ screenshots: string, programPid: () => number | undefined, restartProgram: (extraArgs?: string[]) => Promise<void>, scratch: string }} options
 * @returns {import("../scenarios/driver.d.mts").AppDriver}
 */
// How long a step waits for the state it needs: long enough for a whole test run beside a CPU hog
// on two cores, where the first screens took over 40 s; a state that holds comes at once.
const WAIT_MS = 60000;

export function webDriverApp(driver, sessionId, { screenshots, programPid, restartProgram, scratch }) {
  const command = (method, path, body, timeoutMs) => driver.command(method, `/session/${sessionId()}${path}`, body, timeoutMs);

  // The body runs as an async function; its outcome comes back as {ok} or {error}.
  async function run(body, ...args) {
    const script = `
      const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (async () => { ${body} })().then(
        (ok) => done({ ok: ok === undefined ? null : ok }),
        (e) => done({ error: String(e && e.message ? e.message : e) }));`;
    const outcome = await command("POST", "/execute/async", { script, args }, 120000);
    if (outcome && "error" in outcome) throw new Error(`in the page: ${outcome.error}`);
    return outcome?.ok ?? null;
  }

  async function waitUntil(expression, { timeoutMs = WAIT_MS, args = [] } = {}) {
    return run(
      `const end = Date.now() + ${timeoutMs};
       for (;;) {
         const value = await (async () => (${expression}))();
         // An element found is answered as true: handed back, the driver makes a reference of it,
         // which fails when the page has replaced the element by then.
         if (value) return value instanceof Node ? true : value;
         if (Date.now() > end) throw new Error("timed out waiting for: " + ${JSON.stringify(expression)});
         await new Promise((r) => setTimeout(r, 50));
       }`,
      ...args,
    );
  }

  async function element(testId) {
    await waitUntil(`document.querySelector(${JSON.stringify(byTestId(testId))})`);
    const found = await command("POST", "/element", { using: "css selector", value: byTestId(testId) });
    return Object.values(found)[0];
  }

  // The driver clicks where the element is when it asks; a panel still sliding open moves it
  // before the click arrives, which then lands beside it. Pointer input waits until no finite
  // animation runs on the element or above it and its box holds still over two frames.
  async function settled(testId) {
    await waitUntil(`(async () => {
      const el = document.querySelector(${JSON.stringify(byTestId(testId))});
      if (!el) return false;
      for (let node = el; node; node = node.parentElement) {
        const moving = node.getAnimations().some((a) => a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity);
        if (moving) return false;
      }
      const box = () => JSON.stringify(el.getBoundingClientRect());
      const before = box();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return box() === before;
    })()`);
  }

  /** The program's visible window, or nothing while it has none. */
  function programWindow() {
    const pid = programPid();
    if (!pid) return undefined;
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" }).trim().split("\n").at(-1) || undefined;
    } catch {
      return undefined; // xdotool exits 1 when nothing matches
    }
  }

  /** Processes of `pid`'s children named `name` (their command, as /proc gives it). */
  function childrenNamed(pid, name) {
    let out = "";
    try {
      out = execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" });
    } catch {
      return []; // none
    }
    return out.split("\n").filter(Boolean).map(Number).filter((child) => {
      try {
        return readFileSync(`/proc/${child}/comm`, "utf8").trim().startsWith(name);
      } catch {
        return false;
      }
    });
  }

  function captureWindow(window, path) {
    execFileSync("import", ["-window", window, path]);
    return path;
  }

  return {
    runtime: "desktop",
    run,
    waitUntil,
    waitFor: (testId, options) => waitUntil(`document.querySelector(${JSON.stringify(byTestId(testId))}) !== null`, options).then(() => undefined),
    waitGone: (testId, options) => waitUntil(`document.querySelector(${JSON.stringify(byTestId(testId))}) === null`, options).then(() => undefined),
    text: (testId) => run(`return document.querySelector(${JSON.stringify(byTestId(testId))})?.textContent ?? null;`),
    async click(testId) {
      // Something still over the element (a dialog closing, a toast leaving) takes the click, which
      // the driver refuses: asked again until the element is free, for as long as a wait lasts.
      const end = Date.now() + WAIT_MS;
      for (;;) {
        await settled(testId);
        try {
          await command("POST", `/element/${await element(testId)}/click`, {});
          return;
        } catch (error) {
          if (error.webdriver?.error !== "element click intercepted" || Date.now() > end) throw error;
        }
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async drag(testId, from, to) {
      // The driver's pointer actions, from the element's centre: real pointer events in the window.
      await settled(testId);
      const origin = { "element-6066-11e4-a52e-4f735466cecf": await element(testId) };
      const at = (t) => ({ type: "pointerMove", duration: 40, origin, x: Math.round(from.x + (to.x - from.x) * t), y: Math.round(from.y + (to.y - from.y) * t) });
      const moves = [0.25, 0.5, 0.75, 1].map(at);
      const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ ...at(0), duration: 0 }, { type: "pointerDown", button: 0 }, ...moves, { type: "pointerUp", button: 0 }] };
      await command("POST", "/actions", { actions: [pointer] });
      await command("DELETE", "/actions");
    },
    async type(testId, text, { submit = false } = {}) {
      const id = await element(testId);
      await command("POST", `/element/${id}/clear`, {});
      // "\uE007" is the driver's Enter key.
      await command("POST", `/element/${id}/value`, { text: submit ? `${text}\uE007` : text });
    },
    async press(keys) {
      const codes = keyCodes(keys);
      const down = codes.map((value) => ({ type: "keyDown", value }));
      const up = codes.toReversed().map((value) => ({ type: "keyUp", value }));
      await command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
      await command("DELETE", "/actions");
    },
    go: (hash) => run(`window.location.hash = ${JSON.stringify(hash)};`).then(() => undefined),
    async reload() {
      await command("POST", "/refresh", {}, 60000);
    },
    async restart() {
      await restartProgram();
      await waitUntil(`document.querySelector('[data-testid="app-sidebar"]') !== null`, { timeoutMs: 60000 });
    },
    async pubkey() {
      const identity = await run(`return window.__TAVRIN__.invoke("identity_get_or_create");`);
      return identity.public_key;
    },
    async showWindow() {
      const pid = programPid();
      if (!pid) throw new Error("the program's process is not known");
      // The window manager restores a minimised window that is made the active one.
      // Bounded: a window that never becomes the active one fails the call rather than holding the
      // suite's only thread.
      const windows = execFileSync("xdotool", ["search", "--pid", String(pid), "--name", "."], { encoding: "utf8", timeout: 15000 })
        .trim()
        .split("\n");
      execFileSync("xdotool", ["windowactivate", "--sync", windows.at(-1)], { timeout: 15000 });
    },
    async screenshot(name) {
      mkdirSync(screenshots, { recursive: true });
      const path = join(screenshots, `${name}.png`);
      // Two frames, so that what the page last changed is drawn.
      await run(`for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(() => r()));`);
      const window = programWindow();
      if (!window) throw new Error("the program has no visible window");
      return captureWindow(window, path);
    },
    async pageCpuSeconds() {
      // The page's own process (WebKitWebProcess, a child of the program): user and system time.
      const pid = programPid();
      const pages = pid ? childrenNamed(pid, "WebKitWebProc") : [];
      if (pages.length === 0) throw new Error("the program has no page process");
      const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim()) || 100;
      let ticks = 0;
      for (const page of pages) {
        const fields = readFileSync(`/proc/${page}/stat`, "utf8").split(") ")[1].split(" ");
        ticks += Number(fields[11]) + Number(fields[12]);
      }
      return ticks / ticksPerSecond;
    },
    async attachFile(testId, path) {
      // The driver's own way to hand an input a file: a driven window opens no file chooser.
      await command("POST", `/element/${await element(testId)}/value`, { text: path });
    },
    async firstFrame(name) {
      // The program starts again with its page document held back: what its window shows then is
      // what it shows before the page has painted. Pictures are taken until two in a row are the
      // same (the window has drawn what it will draw), then the page is let through.
      mkdirSync(screenshots, { recursive: true });
      const path = join(screenshots, `${name}.png`);
      const release = join(scratch, `release-page-${Date.now()}`);
      const restarted = restartProgram(["--hold-page", release]);
      let failure;
      restarted.catch((error) => (failure = error));
      try {
        let previous;
        for (const end = Date.now() + 60000; ; await new Promise((r) => setTimeout(r, 100))) {
          if (failure) throw failure;
          if (Date.now() > end) throw new Error("the window never showed a steady picture before its page");
          const window = programWindow();
          if (!window) continue;
          let picture;
          try {
            picture = execFileSync("import", ["-window", window, "rgb:-"], { maxBuffer: 64 << 20 });
          } catch {
            continue; // not drawable yet
          }
          if (previous && picture.equals(previous)) {
            captureWindow(window, path);
            break;
          }
          previous = picture;
        }
      } finally {
        writeFileSync(release, "");
      }
      await restarted;
      await waitUntil(`document.querySelector('[data-testid="app-sidebar"]') !== null`, { timeoutMs: 60000 });
      return path;
    },
  };
}
