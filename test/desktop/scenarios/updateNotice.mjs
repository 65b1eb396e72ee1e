// The update notice in the real window: the update host publishes a version newer than the
// program's, and the next page load's background check offers it (the page reads the feed, the
// program's updater checks it too). Later hides the notice; Update on the next load asks the
// updater to install, which this program (not an AppImage) refuses before it downloads anything,
// and the notice shows that refusal and lets the member try again: nothing restarts.
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

const ARCH = process.arch === "arm64" ? "aarch64" : "x86_64";

/** The version after `current`: its minor part one up. */
function nextVersion(current) {
  const [major, minor] = current.split(/[.-]/).map(Number);
  return `${major}.${minor + 1}.0`;
}

export default {
  name: "update-notice",
  title: "the update notice: a newer version on the feed shown, Later hides it, Update shows the updater's refusal",
  // The background check runs only in the desktop program.
  runtimes: ["desktop"],
  async run({ app, updates }) {
    assert.ok(updates, "the suite gives the update host");
    await atHome(app);
    const current = await app.run(`return window.__TAVRIN__.invoke("plugin:app|version");`);
    const version = nextVersion(current);
    const name = `Tavrin_${version}_${ARCH}.AppImage`;
    const pkg = await updates.putUpdatePackage({ name, text: "a stand-in package" });
    await updates.setUpdateFeed({
      document: {
        version,
        pub_date: "2026-01-31T09:05:00Z",
        notes: "Faster sync.",
        // The key this install looks for; the signature would be checked after the download.
        platforms: { [`linux-${ARCH}`]: { url: `https://${updates.host}${pkg.path}`, signature: "c2lnbmF0dXJl" } },
      },
    });
    try {
      // One background check per page load: the next load finds the release.
      await app.reload();
      await app.waitFor("update-available-notice", { timeoutMs: 60000 });
      const notice = await app.text("update-available-notice");
      assert.ok(notice.includes(`Tavrin ${version} is ready to install.`), notice);
      await app.click("update-notice-dismiss");
      await app.waitGone("update-available-notice");

      await app.reload();
      await app.waitFor("update-available-notice", { timeoutMs: 60000 });
      await app.click("update-notice-install");
      await app.waitFor("update-notice-error");
      assert.equal(
        await app.text("update-notice-error"),
        `This install cannot replace itself from the update feed. Download the latest package from ${updates.host}/platform.`,
      );
      // Refused, not done: the offer stays and Update can be pressed again.
      await app.waitUntil(`document.querySelector('[data-testid="update-notice-install"]')?.disabled === false`);
      assert.equal(await app.text("update-notice-install"), "Update");
      assert.deepEqual(await updates.requests({ path: pkg.path }), [], "the package was never fetched");
      await app.screenshot("update-notice");
    } finally {
      await updates.reset();
      await app.reload();
      await atHome(app);
    }
  },
};
