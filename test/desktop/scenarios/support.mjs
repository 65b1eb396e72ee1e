// Helpers the scenarios share.
import assert from "node:assert/strict";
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

/** Polls `read` until `done` holds of its value; returns the value. */
export async function until(read, done, { timeoutMs = 30000, what = "the condition" } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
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
