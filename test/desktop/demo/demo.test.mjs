// The demo checked: the community `make demo` opens (demo.mjs) with the program driven through
// WebKitWebDriver, in the environment the demo gives it (no session bus). Every screen a new member
// tries first answers: the built-in agent in its own conversation, the desk on this computer, the
// brain with its citations, a bot made with "Create new Bot" on its page, a picture attached and
// sent. Run by run-demo-check.sh (Xvfb with openbox); ctest -L desktop. (The program started by
// hand, as make demo starts it, opens the window's own file chooser: the desktop window tests.)
//
// Environment:
//   TAVRIN_BUILD_DIR     the build (default: build)
//   TAVRIN_WEBDRIVER     the driver (default: WebKitWebDriver on the PATH)
//   TAVRIN_SCREENSHOTS   where the screenshots go (default: the demo's temporary folder)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const { startDemo } = await import("./demo.mjs");
const { startDriver, childPids } = await import("../support/webdriver.mjs");
const { webDriverApp } = await import("../app/app-driver.mjs");

const PICTURE = fileURLToPath(new URL("../../../web/e2e/fixtures/media/edited.png", import.meta.url));

let demo;
let driver;
let app;

/** Waits until the element's text holds `part`. */
const textHolds = (testId, part) =>
  app.waitUntil(`(document.querySelector(args[0])?.textContent ?? "").includes(args[1])`, { args: [`[data-testid="${testId}"]`, part], timeoutMs: 30000 });

before(async () => {
  assert.ok(process.env.DISPLAY, "needs an X server (run under run-demo-check.sh)");
  demo = await startDemo({ build: process.env.TAVRIN_BUILD_DIR ?? "build" });
  driver = await startDriver({ env: { ...demo.env, WEBKIT_DISABLE_DMABUF_RENDERER: "1", LIBGL_ALWAYS_SOFTWARE: "1" } });
  const { sessionId } = await driver.newSession(demo.program, demo.args, 90000);
  await driver.command("POST", `/session/${sessionId}/timeouts`, { script: 300000 });
  app = webDriverApp(driver, () => sessionId, {
    screenshots: process.env.TAVRIN_SCREENSHOTS ?? join(demo.scratch, "screenshots"),
    programPid: () => childPids(driver.pid)[0],
    restartProgram: () => Promise.reject(new Error("the demo check does not restart the program")),
    scratch: demo.scratch,
  });
  await app.waitFor("app-sidebar", { timeoutMs: 60000 });
  await app.waitFor("inbox-feed", { timeoutMs: 60000 });
}, { timeout: 180000 });

after(async () => {
  driver?.stop();
  await demo?.stop();
});

test("the built-in agent answers in its own conversation (Bots → Ostra)", { timeout: 120000 }, async () => {
  await app.click("bot-row-ostra");
  await app.waitFor("presenter-chat");
  await app.waitUntil(`document.querySelector('[data-testid="presenter-chat-input"]')?.disabled === false`);
  await app.type("presenter-chat-input", "What happened this week?", { submit: true });
  await textHolds("presenter-chat", "You wrote: “What happened this week?”");
  await app.waitGone("presenter-chat-working");
  await app.screenshot("demo-agent");
});

test("the computer panel reaches the desk on this computer", { timeout: 120000 }, async (t) => {
  if (!demo.localDesk) return t.skip("the local desk's ports are taken by another program");
  await app.go("#/channels/zezi-voz");
  await app.click("desk-computer-toggle");
  await app.waitUntil(`document.querySelector('[data-testid="computer-panel"]')?.dataset.expanded === "true"`);
  await app.click("computer-desk-source-local");
  await app.waitUntil(`document.querySelector('[data-testid="computer-desk-viewer-surface"] [data-desk-stream]')?.dataset.deskStream === "live"`, { timeoutMs: 40000 });
  await textHolds("computer-status-label", "Desktop live");
  await app.screenshot("demo-desk");
  await app.click("desk-computer-toggle");
});

test("the brain answers with its citations", { timeout: 120000 }, async () => {
  await app.go("#/brain");
  await app.waitFor("brain-input");
  await app.type("brain-input", "When does the release go out?", { submit: true });
  await app.waitUntil(`document.querySelectorAll('[data-testid="brain-citation-chip"]').length === 2`);
  await app.screenshot("demo-brain");
});

test("Create new Bot makes a bot, and its page talks", { timeout: 120000 }, async () => {
  await app.go("#/");
  await app.click("bot-list-add");
  await app.waitFor("new-bot-screen");
  await app.type("new-bot-to", "Quill", { submit: true });
  await app.waitUntil(`window.location.hash === "#/bots/quill"`);
  await app.waitFor("bot-profile-panel");
  await app.press("Escape");
  await app.waitGone("bot-profile-panel");
  await app.waitUntil(`document.querySelector('[data-testid="presenter-chat-input"]')?.disabled === false`);
  await app.type("presenter-chat-input", "Draft the launch note", { submit: true });
  await textHolds("presenter-chat", "You wrote: “Draft the launch note”");
  await app.screenshot("demo-bot");
});

test("a picture attached and sent, with no session bus", { timeout: 120000 }, async () => {
  await app.go("#/");
  await app.click("channel-row-general");
  await app.attachFile("channel-composer-file", PICTURE);
  await textHolds("channel-composer-attachments", ".png");
  await app.type("channel-composer-input", "The onboarding sketch", { submit: true });
  const [sent] = await demo.tenant.events({ filter: { kinds: [9], authors: [demo.me], "#h": ["general"] }, count: 1, timeoutMs: 20000 });
  assert.ok(sent.tags.some(([name]) => name === "imeta"), JSON.stringify(sent.tags));
  await app.waitFor(`chat-row-${sent.id}`);
  await app.screenshot("demo-attach");
});

test("#ask-ostra answers as before", { timeout: 120000 }, async () => {
  await app.go("#/");
  await app.click("channel-row-ask-ostra");
  await app.type("channel-composer-input", "Are you there?", { submit: true });
  await textHolds("chat-message-list", "You wrote: “Are you there?”");
});
