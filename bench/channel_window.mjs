// The channel screen benchmark (web/bench/channel-screen.perf.ts, Chromium) in the desktop
// program's real window: a test build of the program (tavrin-webdriver-host) serves the same
// benchmark page and WebKitWebDriver runs it. Figures, for information: opening a channel of N
// messages to the first paint of its last rows, frame times while it scrolls from the bottom to
// the top (by script, 600 px a frame), and what one new message at the tail draws.
//   node bench/channel_window.mjs [--build build] [--messages 5000] [--rounds 5]
// Needs a test build (make build); without $DISPLAY it runs itself under xvfb-run.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const build = resolve(option("--build", "build"));
const MESSAGES = Number(option("--messages", 5000));
const ROUNDS = Number(option("--rounds", 5));
const HOST = join(build, "test/desktop/tavrin-webdriver-host");
const WEB = fileURLToPath(new URL("../web", import.meta.url));

if (!process.env.DISPLAY) {
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(import.meta.url), ...args], { stdio: "inherit" });
  process.exit(run.status ?? 1);
}
if (!existsSync(HOST)) {
  console.error(`channel_window: ${HOST} is missing (make build makes it)`);
  process.exit(2);
}

const { startDriver } = await import("../test/desktop/support/webdriver.mjs");
const tmp = mkdtempSync(join(tmpdir(), "tavrin-channel-window-"));
const page = join(tmp, "page");
const built = spawnSync("npm", ["exec", "--no", "--", "vite", "build", "--config", "bench/channel-screen/vite.config.ts", "--outDir", page], { cwd: WEB, stdio: "inherit" });
if (built.status !== 0) process.exit(built.status ?? 1);

const env = {
  ...process.env,
  HOME: tmp,
  XDG_DATA_HOME: join(tmp, "share"),
  XDG_CONFIG_HOME: join(tmp, "config"),
  XDG_CACHE_HOME: join(tmp, "cache"),
  XDG_STATE_HOME: join(tmp, "state"),
  DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(tmp, "no-bus")}`,
  WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  PLATFORM_SKIP_HARNESS_SPAWN: "1",
};
const driver = await startDriver({ env });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (value) => Math.round(value * 10) / 10;
try {
  const { sessionId } = await driver.newSession(HOST, ["--page-dir", page, "--data-dir", join(tmp, "data")], 90000);
  await driver.command("POST", `/session/${sessionId}/timeouts`, { script: 600000 });
  const run = async (body, ...values) => {
    const script = `const done = arguments[arguments.length - 1]; const args = Array.prototype.slice.call(arguments, 0, -1);
      (async () => { ${body} })().then((ok) => done({ ok }), (e) => done({ error: String(e) }));`;
    const outcome = await driver.command("POST", `/session/${sessionId}/execute/async`, { script, args: values }, 600000);
    if (outcome.error) throw new Error(outcome.error);
    return outcome.ok;
  };
  await run(`for (let i = 0; i < 400 && typeof window.channelBench !== "object"; i++) await new Promise((r) => setTimeout(r, 50));`);

  const opens = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    opens.push(await run(`return window.channelBench.open(args[0]);`, MESSAGES));
    if (i < ROUNDS - 1) await run(`window.channelBench.close();`);
  }
  console.log(`[bench window] open ${MESSAGES} messages to first paint of the last rows: median ${round(median(opens))} ms, runs ${opens.map(round).join(", ")} ms`);

  const scroll = await run(`
    const list = document.querySelector('[data-testid="chat-message-list"]');
    const frames = [];
    let last = 0, mounted = 0;
    while (list.scrollTop > 0) {
      const now = await new Promise((r) => requestAnimationFrame(r));
      if (last) frames.push(now - last);
      last = now;
      mounted = Math.max(mounted, window.channelBench.rowsMounted());
      list.scrollTop = Math.max(0, list.scrollTop - 600);
    }
    return { frames, mounted };`);
  const sorted = [...scroll.frames].sort((a, b) => a - b);
  const under20 = scroll.frames.filter((f) => f < 20).length / Math.max(1, scroll.frames.length);
  console.log(`[bench window] scroll bottom to top: ${scroll.frames.length} frames, ${round(under20 * 100)} % under 20 ms, p95 ${round(sorted[Math.floor(sorted.length * 0.95)] ?? 0)} ms, rows mounted at most ${scroll.mounted}`);

  await run(`const list = document.querySelector('[data-testid="chat-message-list"]'); list.scrollTop = list.scrollHeight; await new Promise((r) => setTimeout(r, 1000));`);
  const appends = [];
  for (let i = 0; i < ROUNDS; i += 1) appends.push(await run(`return window.channelBench.append();`));
  console.log(`[bench window] new message at the tail: render ${round(median(appends.map((r) => r.commitMs)))} ms, to paint ${round(median(appends.map((r) => r.totalMs)))} ms, rows whose DOM changed ${appends.map((r) => r.changedRows).join(", ")}`);
  await driver.command("DELETE", `/session/${sessionId}`);
} finally {
  driver.stop();
  rmSync(tmp, { recursive: true, force: true });
}
