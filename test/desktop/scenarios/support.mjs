// Helpers the scenarios share.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";

// nostr-tools as pinned by the peer tests (test/peers/package-lock.json).
export const { verifyEvent, getPublicKey } = createRequire(new URL("../../peers/package.json", import.meta.url))("nostr-tools/pure");

export const nowSeconds = () => Math.floor(Date.now() / 1000);

/** Publishes as a fixture; fails the scenario when the relay refuses. */
export async function post(tenant, as, group, content, extra = {}) {
  const { event, ok, message } = await tenant.publish({ as, kind: 9, content, tags: [["h", group], ...(extra.tags ?? [])], ...(extra.created_at ? { created_at: extra.created_at } : {}) });
  assert.equal(ok, true, `the relay refused ${as}'s message: ${message}`);
  return event;
}

/** The app is on its home route with the workspace drawn (no gate, no switch overlay). */
export async function atHome(app) {
  await app.go("#/");
  await app.waitFor("app-sidebar");
  await app.waitFor("inbox-feed");
  await app.waitGone("community-switch-loading");
  await app.waitGone("membership-gate-loading");
}

/**
 * The page's community chat is connected now: the latest boot phase the page marked is the chat's
 * connection state ("relay:<state>") or the shell's settled one ("chrome:<state>"), and it says
 * connected. A scenario that writes to the relay right after a reload waits for it; beside a busy
 * machine the first connect can fail and be made again.
 */
export const chatConnected = (app) =>
  app.waitUntil(`["relay:connected", "chrome:connected"].includes(document.documentElement.getAttribute("data-boot-phase"))`);

/** Polls `read` until `done` holds of its value; returns the value. */
export async function until(read, done, { timeoutMs = 60000, what = "the condition" } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The colour at a point of a picture (x and y in pixels) as [r, g, b], read by ImageMagick. */
export function pixelAt(path, x, y) {
  const at = `u.p{${Math.round(x)},${Math.round(y)}}`;
  const format = ["r", "g", "b"].map((c) => `%[fx:int(255*${at}.${c}+0.5)]`).join(",");
  return execFileSync("convert", [path, "-format", format, "info:"], { encoding: "utf8" }).trim().split(",").map(Number);
}

/** [r, g, b, alpha] of a computed CSS colour ("rgb(1, 2, 3)", "rgba(1, 2, 3, 0.5)"). */
export function cssColour(text) {
  const parts = /^rgba?\(([^)]*)\)$/.exec(text.trim())?.[1].split(/[\s,/]+/).filter(Boolean).map(Number);
  if (!parts || parts.length < 3) throw new Error(`not an rgb colour: ${text}`);
  return [parts[0], parts[1], parts[2], parts[3] ?? 1];
}

/** Whether two [r, g, b] colours are the same within `tolerance` per channel. */
export const sameColour = (a, b, tolerance = 3) => [0, 1, 2].every((i) => Math.abs(a[i] - b[i]) <= tolerance);

/** The contrast ratio of two [r, g, b] colours (1 to 21). */
export function contrast(a, b) {
  const luminance = (c) => {
    const [r, g, bl] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The element's box in CSS pixels, from the page. */
export function boxOf(app, testId) {
  return app.run(
    `const el = document.querySelector(args[0]);
     if (!el) throw new Error("no element " + args[0]);
     const { left, top, right, bottom, width, height } = el.getBoundingClientRect();
     return { left, top, right, bottom, width, height };`,
    `[data-testid="${testId}"]`,
  );
}

/** The settings' theme ("kavel", "light" or "dark"), chosen under Appearance; back home after. */
export async function chooseTheme(app, theme) {
  await atHome(app);
  await app.go("#/settings?section=appearance");
  await app.waitFor("settings-panel-appearance");
  await app.click(`settings-theme-${theme}`);
  await app.waitUntil(`document.documentElement.classList.contains("dark") === ${theme === "dark"}`);
  await app.press("Escape");
  await app.waitGone("settings-overlay");
  await atHome(app);
}

/**
 * Runs `body` with the member in `role` on the community `tenant` (admin for what only admins may
 * do there), the page reloaded to read it; the role it had is put back after, and read again.
 */
export async function withRole(app, tenant, role, body) {
  const pubkey = await app.pubkey();
  const setRole = async (next) => {
    const { members } = await tenant.directory();
    await tenant.directorySeed({ members: members.map((m) => (m.pubkey === pubkey ? { ...m, appRole: next } : m)) });
    await app.reload();
    await atHome(app);
  };
  const before = (await tenant.directory()).members.find((m) => m.pubkey === pubkey)?.appRole;
  assert.ok(before, "the member is in the community's roster");
  await setRole(role);
  try {
    return await body();
  } finally {
    await setRole(before);
  }
}
