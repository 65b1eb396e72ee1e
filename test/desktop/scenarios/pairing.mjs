// (k) Phone pairing from Settings → Mobile: the community's relay information names a relay on a
// second loopback address (127.0.0.1 itself would be refused, as a phone cannot reach it) as the
// pairing relay; the test phone takes the link the panel shows, both sides show the same code,
// "Codes match" sends the credentials, and the phone's "complete" brings the done text. In the
// desktop program the pairing session is the program's own.
import assert from "node:assert/strict";
import { startPhone } from "../../peers/phone.mjs";
import { startRelay } from "../../peers/relay.mjs";
import { atHome } from "./support.mjs";

export default {
  name: "pairing",
  title: "Settings → Mobile pairs the test phone: equal codes, \"Codes match\", the done text",
  async run({ app, a }) {
    const relay = await startRelay({ host: "127.0.0.2", auth: "accept" });
    let phone;
    try {
      await a.setInfo({ pairing_relay_url: relay.url });
      const pubkey = await app.pubkey();
      await atHome(app);
      await app.go("#/settings?section=mobile");
      await app.waitFor("settings-panel-mobile");
      await app.waitUntil(`document.querySelector('[data-testid="settings-pairing-start"]')?.disabled === false`);
      await app.click("settings-pairing-start");
      await app.waitFor("settings-pairing-uri");
      const link = await app.text("settings-pairing-uri");
      assert.match(link ?? "", /^nostrpair:\/\/[0-9a-f]{64}\?secret=[0-9a-f]{64}&relay=[^&]+&v=1$/);
      assert.equal(new URLSearchParams(link.split("?")[1]).get("relay"), relay.url);

      phone = await startPhone(link);
      await phone.publish(phone.offer());
      await app.waitFor("settings-pairing-sas");
      assert.ok((await app.text("settings-pairing-sas"))?.includes(`Confirmation code ${phone.sas.slice(0, 3)} ${phone.sas.slice(3)}`));
      await app.screenshot("pairing-codes");
      await app.click("settings-pairing-sas-confirm");
      assert.equal(phone.transcriptMatches(await phone.next("sas-confirm", 20000)), true);
      const credentials = JSON.parse((await phone.next("payload", 20000)).payload);
      assert.equal(credentials.pubkey, pubkey, "the phone did not get this member's identity");

      await phone.publish(phone.message({ type: "complete", success: true }));
      await app.waitFor("settings-pairing-done");
      assert.equal(await app.text("settings-pairing-done"), "Your phone is paired with this desktop.");
      assert.deepEqual(phone.problems, []);
      await app.screenshot("pairing");
      await app.press("Escape");
      await app.waitGone("settings-overlay");
    } finally {
      phone?.close();
      await a.setInfo({ pairing_relay_url: null });
      await relay.close();
    }
  },
};
