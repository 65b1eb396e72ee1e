// The app end to end in the real desktop program: tavrin-webdriver-host serves the application page
// built as shipped with the remote-mode test values, WebKitWebDriver drives its window, and two
// remote-mode test tenants play the communities "tavrin.test" (the build's own) and
// "team-b.tavrin.test", a third on a loopback port a community on this computer (plain ws and
// http, no host name), and a fourth the deployment's update host, whose feed both the page and
// the program's updater read (204, nothing newer, until a scenario publishes a release). One
// program start runs every scenario of ../scenarios in order, each a test with a screenshot. Run
// by run-app-suite.sh (Xvfb, openbox, a private session bus and a notification daemon); ctest -L
// desktop runs it.
//
// Environment:
//   TAVRIN_WEBDRIVER_HOST   the test program (tavrin-webdriver-host)
//   TAVRIN_APP_PAGE         the built app page (a directory with index.html)
//   TAVRIN_WEBDRIVER        the driver (default: WebKitWebDriver on the PATH)
//   TAVRIN_NOTIFY_LOG       python-dbusmock's notification daemon log (set by run-app-suite.sh)
//   TAVRIN_SCREENSHOTS      where the screenshots go (default: a temporary folder, kept and named
//                           when a scenario fails)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const { startTenantHost } = await import("../../tenant/index.mjs");
const { startDriver, childPids } = await import("../support/webdriver.mjs");
const { webDriverApp } = await import("./app-driver.mjs");
const { SCENARIOS } = await import("../scenarios/index.mjs");
const { readNotifications } = await import("./notifications.mjs");

const HOST = process.env.TAVRIN_WEBDRIVER_HOST;
const PAGE = process.env.TAVRIN_APP_PAGE;
const deployment = JSON.parse(readFileSync(new URL("../../../config/deployment.json", import.meta.url), "utf8"));

let tmp;
let tenants;
let a;
let b;
let local;
let updates;
let driver;
let app;
let screenshots;
let openedLog;
let failed = false;

// What the member says to the agent in the voice call (scenarios/call.mjs): the page's speech
// recognition hears this sentence instead of the microphone, made here as a microphone would give
// it (16 kHz mono, silence and a room's faint noise around the words, the same each time), in the
// voice the recognizer's model hears best among espeak-ng's (as test/unit/speech makes it).
const SPOKEN_TURN = "send the weekly report";
function makeSpokenTurn(dir) {
  const [raw, clean, room, wav] = ["turn-raw", "turn-clean", "turn-room", "turn"].map((n) => join(dir, `${n}.wav`));
  for (const [program, ...args] of [
    ["espeak-ng", "-v", "en-us+m3", "-w", raw, SPOKEN_TURN],
    ["sox", "-R", raw, "-r", "16000", "-c", "1", "-b", "16", clean, "pad", "0.3", "1"],
    ["sox", "-R", clean, room, "synth", "brownnoise", "vol", "0.003"],
    ["sox", "-R", "-m", clean, room, wav],
  ]) {
    const done = spawnSync(program, args, { encoding: "utf8" });
    assert.equal(done.status, 0, `${program} (scripts/install-deps.sh installs it): ${done.error ?? done.stderr}`);
  }
  return wav;
}

/**
 * The system's handler of web addresses for the program: a recorder that writes each address it
 * is given as a line of `log` (never a real browser).
 */
function recordUrlsAsHandler(env, log) {
  const share = join(env.XDG_DATA_HOME, "applications");
  mkdirSync(share, { recursive: true });
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  const recorder = join(env.HOME, "record-url.sh");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(recorder, 0o755);
  writeFileSync(join(share, "tavrin-test-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=URL recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`);
  const defaults = "[Default Applications]\nx-scheme-handler/http=tavrin-test-recorder.desktop\nx-scheme-handler/https=tavrin-test-recorder.desktop\n";
  writeFileSync(join(env.XDG_CONFIG_HOME, "mimeapps.list"), defaults);
  writeFileSync(join(share, "mimeapps.list"), defaults);
}

// The deployment's own hosts lead nowhere (loopback port 1, where nothing listens): the app's
// requests to them fail at once and never leave the machine.
const CLOSED_PORT = 1;

before(async () => {
  assert.ok(HOST && PAGE, "TAVRIN_WEBDRIVER_HOST and TAVRIN_APP_PAGE must be set");
  assert.ok(existsSync(join(PAGE, "index.html")), `no app page in ${PAGE}`);
  assert.ok(process.env.DISPLAY, "needs an X server (run under run-app-suite.sh)");
  tmp = mkdtempSync(join(tmpdir(), "tavrin-app-suite-"));
  screenshots = process.env.TAVRIN_SCREENSHOTS ?? join(tmp, "screenshots");
  tenants = await startTenantHost({ control: false });
  [a, b, local, updates] = await Promise.all([
    tenants.createTenant({ host: "tavrin.test" }),
    tenants.createTenant({ host: "team-b.tavrin.test" }),
    tenants.createTenant(),
    // The page and the updater read the feed from the build's own update host: the test network
    // routes it here, and only the test authority vouches for its certificate.
    tenants.createTenant({ host: deployment.updateHost, anyDomain: true }),
  ]);
  const env = {
    ...process.env,
    HOME: tmp,
    XDG_DATA_HOME: join(tmp, "share"),
    XDG_CONFIG_HOME: join(tmp, "config"),
    XDG_CACHE_HOME: join(tmp, "cache"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    LIBGL_ALWAYS_SOFTWARE: "1",
    NO_AT_BRIDGE: "1",
    PLATFORM_SKIP_HARNESS_SPAWN: "1",
  };
  openedLog = join(tmp, "opened.txt");
  recordUrlsAsHandler(env, openedLog);
  driver = await startDriver({ env });
  const routes = [
    [a.host, a.port],
    [b.host, b.port],
    [updates.host, updates.port],
    // The build's second built-in community, with no tenant behind it.
    ["morvale.tavrin.test", CLOSED_PORT],
    ...[deployment.tenantHost, `morvale.${deployment.tenantHost}`, deployment.isolatedComputerHost]
      .filter(Boolean)
      .map((host) => [host, CLOSED_PORT]),
  ];
  const args = [
    "--page-dir", PAGE,
    "--data-dir", join(tmp, "data"),
    ...routes.flatMap(([host, port]) => ["--test-host", `${host}=${port}`]),
    "--test-tenant-host", "tavrin.test",
    "--ca-file", a.caFile,
    "--ws-ca-file", a.caFile,
    "--speech-test-source", makeSpokenTurn(tmp),
    // The updater's feed is the application record's, on the update host above.
    "--updater-ca-file", updates.caFile,
  ];
  let sessionId;
  const startProgram = async (extra = []) => {
    ({ sessionId } = await driver.newSession(HOST, [...args, ...extra], 90000));
    // Scripts wait in the page for what they expect, longer than the driver's default 30 s.
    await driver.command("POST", `/session/${sessionId}/timeouts`, { script: 300000 });
  };
  await startProgram();
  app = webDriverApp(driver, () => sessionId, {
    screenshots,
    programPid: () => childPids(driver.pid)[0],
    // Closing the session ends the program; the next one starts on the same data directory (with
    // the test program's extra arguments, when given).
    restartProgram: async (extra = []) => {
      await driver.command("DELETE", `/session/${sessionId}`, undefined, 60000);
      // Its data (the web storage above all) is written when it has gone.
      for (const end = Date.now() + 20000; childPids(driver.pid).length > 0; await new Promise((r) => setTimeout(r, 100))) {
        if (Date.now() > end) throw new Error("the program did not end with its session");
      }
      await startProgram(extra);
    },
    scratch: tmp,
  });
  // The device knows both communities, the build's own one active (what a member who added the
  // second one in the settings has).
  const community = (t) => ({ slug: t.host.split(".")[0], name: t.host, host: t.host, hostOrigin: t.origin, tenantUrl: t.url });
  await app.waitFor("app-sidebar", { timeoutMs: 60000 });
  await app.run(`localStorage.setItem("platform-host-registry", JSON.stringify(args[0]));`, {
    hosts: [community(a), community(b)],
    activeHostOrigin: a.origin,
  });
  await app.reload();
  await app.waitFor("app-sidebar", { timeoutMs: 60000 });
}, { timeout: 180000 });

after(async () => {
  driver?.stop();
  await tenants?.close();
  if (tmp && !failed && !process.env.TAVRIN_SCREENSHOTS) rmSync(tmp, { recursive: true, force: true });
  else if (tmp) console.log(`screenshots and data kept in ${tmp}`);
});

// A scenario's limit only ends one that hangs: its steps wait for states. The slowest takes about
// 40 s on a quiet machine and several times that beside a CPU hog on two cores.
const SCENARIO_LIMIT_MS = 420000;
for (const scenario of SCENARIOS) {
  if (scenario.runtimes && !scenario.runtimes.includes("desktop")) continue;
  test(`${scenario.name}: ${scenario.title}`, { timeout: SCENARIO_LIMIT_MS }, async () => {
    try {
      await scenario.run({
        app,
        a,
        b,
        local,
        updates,
        notifications: { list: () => readNotifications(process.env.TAVRIN_NOTIFY_LOG) },
        opened: { list: async () => (existsSync(openedLog) ? readFileSync(openedLog, "utf8").split("\n").filter(Boolean) : []) },
      });
    } catch (error) {
      failed = true;
      // A scenario that failed with the window minimised leaves it in front again, so that the
      // scenarios after it find the window as they expect (and its picture shows something).
      await Promise.resolve()
        .then(() => app.showWindow?.())
        .catch(() => undefined);
      await app.screenshot(`${scenario.name}-failed`).catch(() => undefined);
      // Some failures (a timed-out request) print as an empty object: give the text.
      throw error instanceof Error ? error : new Error(String(error?.message ?? error));
    }
  });
}
