// The real desktop program driven by Debian's WebKitWebDriver over plain W3C WebDriver HTTP: a test
// page in the program calls the platform layer's getOrCreateIdentity and signEvent through the
// real bridge and the native identity commands (temporary data directory); nostr-tools checks the
// signed event. The page's relay client logs in to a test tenant through the program's chat socket,
// publishes, comes back after a drop, and a second client's connect replaces the first one's
// connection. The pairing panel pairs a test phone through the native pairing session. A file
// attachment downloads into the download directory; a phone photo uploads upright. The shipped
// program must refuse to be driven.
//
// Run: ctest --test-dir <build> -R desktop_webdriver (ctest starts it under xvfb-run). Environment:
//   TAVRIN_WEBDRIVER_HOST  the test program (tavrin-webdriver-host)
//   TAVRIN_WEBDRIVER_PAGE  the built test page (a directory with index.html)
//   TAVRIN_SHIPPED         the shipped program (tavrin)
//   TAVRIN_WEBDRIVER       the driver (default: WebKitWebDriver on the PATH)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, readdirSync, readFileSync, existsSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";

// nostr-tools as pinned by the peer tests (test/peers/package-lock.json).
const { verifyEvent, getPublicKey } = createRequire(new URL("../peers/package.json", import.meta.url))("nostr-tools/pure");
const { startTenantHost } = await import("../tenant/index.mjs");
const { startRelay, startInfoServer } = await import("../peers/relay.mjs");
const { startPhone, nip19 } = await import("../peers/phone.mjs");
const { startDriver: startWebDriver, childExecutables } = await import("./support/webdriver.mjs");
// jsQR as pinned by the page (web/package-lock.json).
const jsQR = createRequire(new URL("../../web/package.json", import.meta.url))("jsqr");

const HOST = process.env.TAVRIN_WEBDRIVER_HOST;
const PAGE = process.env.TAVRIN_WEBDRIVER_PAGE;
const SHIPPED = process.env.TAVRIN_SHIPPED;
const DRIVER = process.env.TAVRIN_WEBDRIVER ?? "WebKitWebDriver";
// How long a step waits in the page, or here, for a state: long enough beside a CPU hog on two
// cores. A script of several steps gets the driver's script time limit and a request bound to match.
const WAIT_MS = 60000;
const SCRIPT_MS = 300000;
const startDriver = async () => {
  const driver = await startWebDriver({ driver: DRIVER, env });
  return {
    ...driver,
    async newSession(binary, args, timeoutMs) {
      const session = await driver.newSession(binary, args, timeoutMs);
      await driver.command("POST", `/session/${session.sessionId}/timeouts`, { script: SCRIPT_MS });
      return session;
    },
    command: (method, path, body, timeoutMs = path.endsWith("/execute/async") ? SCRIPT_MS + 10000 : undefined) => driver.command(method, path, body, timeoutMs),
  };
};

let tmp;
let env;

before(() => {
  assert.ok(HOST && PAGE && SHIPPED, "TAVRIN_WEBDRIVER_HOST, TAVRIN_WEBDRIVER_PAGE and TAVRIN_SHIPPED must be set");
  assert.ok(existsSync(join(PAGE, "index.html")), `no test page in ${PAGE}`);
  assert.ok(process.env.DISPLAY, "needs an X server (run under xvfb-run)");
  tmp = mkdtempSync(join(tmpdir(), "tavrin-webdriver-"));
  // The programs the driver starts inherit this environment: everything of theirs stays in the
  // temporary directory, and with no session bus no keyring of the machine is touched (the
  // identity's wrapping key goes to its key file).
  env = {
    ...process.env,
    HOME: tmp,
    XDG_DATA_HOME: join(tmp, "share"),
    XDG_CONFIG_HOME: join(tmp, "config"),
    XDG_CACHE_HOME: join(tmp, "cache"),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(tmp, "no-bus")}`,
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    LIBGL_ALWAYS_SOFTWARE: "1",
    NO_AT_BRIDGE: "1",
    PLATFORM_SKIP_HARNESS_SPAWN: "1",
  };
});

after(() => {
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

// Runs in the page's main world: the platform layer exactly as the page uses it.
const IDENTITY_SCRIPT = `
  const done = arguments[arguments.length - 1];
  (async () => {
    for (let i = 0; i < 200 && !window.platformReady; i++) await new Promise((r) => setTimeout(r, 25));
    const p = window.platform;
    if (!p) return { error: "the test page did not load" };
    const first = await p.getOrCreateIdentity();
    const again = await p.getOrCreateIdentity();
    const event = await p.signEvent({ kind: 1, content: "hello from the desktop \\u2028 </script>", tags: [["t", "e2e"]] });
    return {
      shell: p.isNativeShell(),
      origin: location.origin,
      first,
      again,
      event,
      storedInPage: localStorage.getItem(p.BROWSER_IDENTITY_KEY),
    };
  })().then(done, (e) => done({ error: String(e && e.message ? e.message : e) }));
`;

test("the page signs through the native identity of the real program", async (t) => {
  const driver = await startDriver();
  t.after(driver.stop);
  const dataDir = join(tmp, "data");
  const { sessionId } = await driver.newSession(HOST, ["--page-dir", PAGE, "--data-dir", dataDir]);
  const r = await driver.command("POST", `/session/${sessionId}/execute/async`, { script: IDENTITY_SCRIPT, args: [] });
  assert.equal(r.error, undefined, `the page failed: ${r.error}`);
  assert.equal(r.shell, true);
  assert.equal(r.origin, "app://main");
  assert.match(r.first.publicKey, /^[0-9a-f]{64}$/);
  assert.equal(r.first.created, true);
  assert.deepEqual(r.again, { publicKey: r.first.publicKey, created: false });
  // The secret stays native: the page keeps nothing of the identity, the native store has it.
  assert.equal(r.storedInPage, null);
  assert.ok(readdirSync(dataDir).length > 0, "the native identity store wrote nothing");

  const ev = r.event;
  assert.equal(ev.pubkey, r.first.publicKey);
  assert.equal(ev.kind, 1);
  assert.equal(ev.content, "hello from the desktop \u2028 </script>");
  assert.deepEqual(ev.tags, [["t", "e2e"]]);
  assert.equal(verifyEvent(ev), true, `not a valid signed event: ${JSON.stringify(ev)}`);

  // Ending the session closes the window, and the program exits.
  await driver.command("DELETE", `/session/${sessionId}`);
  const until = Date.now() + WAIT_MS;
  while (childExecutables(driver.pid).length > 0 && Date.now() < until) await new Promise((res) => setTimeout(res, 100));
  assert.deepEqual(childExecutables(driver.pid), [], "the program still runs after the session ended");
});

// Runs in the page: waits until `ready` (a script expression) holds, polling every 50 ms.
function pageScript(body) {
  return `
    const done = arguments[arguments.length - 1];
    const [url, arg] = arguments;
    const until = async (ready, ms) => {
      const end = Date.now() + ms;
      while (!ready()) {
        if (Date.now() > end) throw new Error("timed out; log: " + JSON.stringify(window.chatProbe && window.chatProbe.log));
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const states = (probe) => probe.log.filter((e) => e.name === "onConnectionState");
    (async () => {
      await until(() => window.platformReady, ${WAIT_MS});
      ${body}
    })().then(done, (e) => done({ error: String(e && e.message ? e.message : e) }));
  `;
}

test("the relay client logs in, publishes and reconnects through the program's chat socket", async (t) => {
  const host = await startTenantHost({ control: false });
  t.after(() => host.close());
  const tenant = await host.createTenant();
  await tenant.makeGroup({ id: "general", name: "general", owner: "alice" });
  const driver = await startDriver();
  t.after(driver.stop);
  const { sessionId } = await driver.newSession(HOST, ["--page-dir", PAGE, "--data-dir", join(tmp, "chat-data")]);
  const run = async (body, arg) => {
    const r = await driver.command("POST", `/session/${sessionId}/execute/async`, { script: pageScript(body), args: [tenant.url, arg ?? null] });
    assert.equal(r?.error, undefined, `the page failed: ${r?.error}`);
    return r;
  };

  // Login and publish.
  const first = await run(`
    const { publicKey } = await window.platform.getOrCreateIdentity();
    const probe = window.startChatProbe(url);
    const connected = await probe.connected;
    const sent = connected === "ok" ? await probe.client.sendMessage("general", "hello from the desktop") : null;
    return { shell: window.platform.isNativeShell(), publicKey, connected, sent, states: states(probe).map((e) => e.args) };
  `);
  assert.equal(first.shell, true);
  assert.equal(first.connected, "ok");
  assert.deepEqual(first.states, [["connecting"], ["authenticating"], ["connected"]]);
  assert.equal(verifyEvent(first.sent), true);
  assert.deepEqual((await tenant.events({ filter: { ids: [first.sent.id] } })).map((e) => e.content), ["hello from the desktop"]);
  const [live] = await tenant.connections({ open: true });
  assert.equal(live?.pubkey, first.publicKey);

  // The relay drops the connection: the client reports it and logs in again about 3 s later.
  await tenant.drop({ how: "close" });
  const back = await run(`
    const probe = window.chatProbe;
    await until(() => states(probe).filter((e) => e.args[0] === "connected").length >= 2, ${WAIT_MS});
    return { states: states(probe).map((e) => [e.args, e.at]) };
  `);
  const after = back.states.slice(3);
  assert.deepEqual(after.map(([args]) => args), [["disconnected", "connection closed"], ["connecting"], ["authenticating"], ["connected"]]);
  const waited = after[1][1] - after[0][1];
  assert.ok(waited >= 2900 && waited < 6000, `reconnected after ${waited} ms`);
  const reconnected = await tenant.connections({ open: true, count: 1 });
  assert.equal(reconnected.length, 1);
  assert.notEqual(reconnected[0].id, live.id);

  // A second client's connect takes over the program's one chat connection.
  const second = await run(`
    window.firstProbe = window.chatProbe;
    const probe = window.startChatProbe(url);
    return { connected: await probe.connected };
  `);
  assert.equal(second.connected, "ok");
  // The program closes the replaced connection on its own time: wait for the tenant to see it.
  let open = [];
  for (const end = Date.now() + 10000; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    open = await tenant.connections({ open: true });
    if (open.length === 1 && open[0].id !== reconnected[0].id) break;
  }
  assert.equal(open.length, 1, `open connections: ${JSON.stringify(open.map((c) => c.id))}`);
  assert.ok(![live.id, reconnected[0].id].includes(open[0].id), "the first client's connection did not end");
  assert.equal(open[0].pubkey, first.publicKey);

  await driver.command("DELETE", `/session/${sessionId}`);
});

test("the pairing panel pairs a phone over the program's native pairing session", async (t) => {
  // The community's relay information (on loopback, which the program accepts as a community)
  // names a relay with login on 127.0.0.2 as the pairing relay: not 127.0.0.1, which the program
  // refuses to put in a link for a phone.
  const relay = await startRelay({ host: "127.0.0.2", auth: "accept" });
  t.after(() => relay.close());
  const info = await startInfoServer({ doc: { pairing_relay_url: relay.url, supported_nips: [1, 11, 42] } });
  t.after(() => info.close());
  const phones = [];
  t.after(() => phones.forEach((p) => p.close()));
  const driver = await startDriver();
  t.after(driver.stop);
  const { sessionId } = await driver.newSession(HOST, ["--page-dir", PAGE, "--data-dir", join(tmp, "pairing-data")]);
  const run = async (body, arg) => {
    const r = await driver.command("POST", `/session/${sessionId}/execute/async`, {
      script: pageScript(body),
      args: [`ws://127.0.0.1:${info.port}`, arg ?? null],
    });
    assert.equal(r?.error, undefined, `the page failed: ${r?.error}`);
    return r;
  };
  const testId = (id) => `document.querySelector('[data-testid="${id}"]')`;
  // Shows the panel for the community and presses "Start pairing"; resolves with the link shown.
  const startPairing = () =>
    run(`
      window.platform.registerAndActivateCommunity({ slug: "pairing", host: url.replace("ws://", "") });
      const { publicKey } = await window.platform.getOrCreateIdentity();
      window.leavePairing = window.mountPairingPanel();
      await until(() => ${testId("settings-pairing-start")} && !${testId("settings-pairing-start")}.disabled, ${WAIT_MS});
      ${testId("settings-pairing-start")}.click();
      await until(() => ${testId("settings-pairing-uri")} || ${testId("settings-pairing-retry")}, ${WAIT_MS});
      const shown = ${testId("settings-pairing-uri")};
      if (!shown) return { error: document.querySelector('[role="alert"]').textContent };
      await until(() => ${testId("settings-pairing-qr")}, ${WAIT_MS});
      return { publicKey, link: shown.textContent, qr: await window.pairingQrPixels() };
    `);
  const sessionKeyOf = (link) => link.slice("nostrpair://".length, "nostrpair://".length + 64);

  const { publicKey, link, qr } = await startPairing();
  assert.match(link, /^nostrpair:\/\/[0-9a-f]{64}\?secret=[0-9a-f]{64}&relay=[^&]+&v=1$/);
  assert.equal(decodeURIComponent(link.split("&relay=")[1].split("&")[0]), relay.url);
  assert.deepEqual([qr.width, qr.height], [220, 220]);
  assert.equal(jsQR(new Uint8ClampedArray(Buffer.from(qr.rgba, "base64")), qr.width, qr.height)?.data, link);
  // The session logged in to the pairing relay with its own key and listens there.
  await relay.waitFor((r) => r.subscribed(sessionKeyOf(link)), WAIT_MS);
  assert.ok(relay.connections.some((c) => c.authed === sessionKeyOf(link)));

  const phone = await startPhone(link);
  phones.push(phone);
  await phone.publish(phone.offer());
  const shownCode = await run(`
    await until(() => ${testId("settings-pairing-sas")}, ${WAIT_MS});
    return ${testId("settings-pairing-sas")}.textContent;
  `);
  assert.ok(shownCode.includes(`Confirmation code ${phone.sas.slice(0, 3)} ${phone.sas.slice(3)}`), shownCode);
  await run(`${testId("settings-pairing-sas-confirm")}.click(); return true;`);
  assert.equal(phone.transcriptMatches(await phone.next("sas-confirm", WAIT_MS)), true);
  const delivered = await phone.next("payload", WAIT_MS);
  const credentials = JSON.parse(delivered.payload);
  // The program writes the keys in byte order of their names (the page's client in a plain
  // browser writes them in another order; a phone reads either).
  assert.deepEqual(Object.keys(credentials), ["hostOrigin", "nsec", "pubkey", "relayUrl"]);
  assert.equal(credentials.pubkey, publicKey);
  const { type, data } = nip19.decode(credentials.nsec);
  assert.equal(type, "nsec");
  assert.equal(getPublicKey(data), publicKey, "the phone did not get the program's identity");
  assert.equal(credentials.hostOrigin, info.origin);
  await phone.publish(phone.message({ type: "complete", success: true }));
  const done = await run(`
    await until(() => ${testId("settings-pairing-done")}, ${WAIT_MS});
    return ${testId("settings-pairing-done")}.textContent;
  `);
  assert.equal(done, "Your phone is paired with this desktop.");
  assert.deepEqual(phone.problems, []);

  // Leaving the page with a link up cancels the native session: it leaves the pairing relay.
  await run(`window.leavePairing(); return true;`);
  const second = await startPairing();
  const key = sessionKeyOf(second.link);
  await relay.waitFor((r) => r.subscribed(key), WAIT_MS);
  await run(`window.leavePairing(); return true;`);
  await relay.waitFor((r) => !r.subscribed(key), WAIT_MS);

  await driver.command("DELETE", `/session/${sessionId}`);
});

test("a file attachment downloads from the real window into the download directory under its name", async (t) => {
  const host = await startTenantHost({ control: false });
  t.after(() => host.close());
  const tenant = await host.createTenant();
  // The program's download directory, as the desktop's user directories name it.
  const downloads = join(tmp, "Downloads");
  mkdirSync(downloads, { recursive: true });
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const driver = await startDriver();
  t.after(driver.stop);
  const { sessionId } = await driver.newSession(HOST, ["--page-dir", PAGE, "--data-dir", join(tmp, "media-data")]);
  const name = "meeting notes.txt";
  const text = "Agenda: budget, rota, the summer trip.\n";
  // Uploaded through the program's HTTP, then shown as the message list shows a file and clicked:
  // the click fetches the blob with a signed authorisation and saves it.
  const r = await driver.command("POST", `/session/${sessionId}/execute/async`, {
    script: pageScript(`
      const file = new File([new TextEncoder().encode(arg.text)], arg.name, { type: "text/plain" });
      const attachment = await window.chatMedia.uploadMedia(file, url);
      window.mountMediaProbe([attachment], url);
      const button = () => document.querySelector('[data-testid="chat-attachment-file"]');
      await until(button, ${WAIT_MS});
      button().click();
      await until(() => !button().disabled, ${WAIT_MS});
      return { attachment, shown: button().textContent };
    `),
    args: [tenant.url, { name, text }],
  });
  assert.equal(r?.error, undefined, `the page failed: ${r?.error}`);
  assert.equal(r.shown, `${name}${Buffer.byteLength(text)} B`);
  const saved = join(downloads, name);
  for (const end = Date.now() + 20000; !existsSync(saved) && Date.now() < end; ) await new Promise((res) => setTimeout(res, 100));
  assert.deepEqual(readdirSync(downloads), [name]);
  assert.equal(readFileSync(saved, "utf8"), text);
  // The fetch carried a "get" authorisation for the blob.
  const gets = await tenant.requests({ method: "GET", pathPrefix: "/media/" });
  assert.equal(gets.at(-1)?.status, 200);
  assert.match(String(gets.at(-1)?.headers.authorization), /^Nostr /);

  await driver.command("DELETE", `/session/${sessionId}`);
});

test("a phone photo turned by its EXIF uploads upright from the real window, its metadata gone", async (t) => {
  const host = await startTenantHost({ control: false });
  t.after(() => host.close());
  const tenant = await host.createTenant();
  const driver = await startDriver();
  t.after(driver.stop);
  const { sessionId } = await driver.newSession(HOST, ["--page-dir", PAGE, "--data-dir", join(tmp, "photo-data")]);
  const photo = readFileSync(new URL("../../web/e2e/fixtures/media/phone.jpg", import.meta.url));
  const r = await driver.command("POST", `/session/${sessionId}/execute/async`, {
    script: pageScript(`
      const bytes = Uint8Array.from(atob(arg), (c) => c.charCodeAt(0));
      const attachment = await window.chatMedia.uploadMedia(new File([bytes], "IMG_0001.jpg", { type: "image/jpeg" }), url);
      return { attachment };
    `),
    args: [tenant.url, photo.toString("base64")],
  });
  assert.equal(r?.error, undefined, `the page failed: ${r?.error}`);
  assert.equal(r.attachment.type, "image/jpeg");
  const [upload] = await tenant.requests({ method: "PUT", path: "/upload" });
  assert.equal(upload?.status, 200);
  const received = join(tmp, "received.jpg");
  writeFileSync(received, Buffer.from(upload.bodyBase64, "base64"));
  // Stored 96 × 64 and marked as turned a quarter: it arrives 64 × 96, with no EXIF left.
  assert.equal(execFileSync("identify", ["-format", "%w %h", received], { encoding: "utf8" }), "64 96");
  assert.equal(execFileSync("identify", ["-format", "%[EXIF:*]", received], { encoding: "utf8" }), "");

  await driver.command("DELETE", `/session/${sessionId}`);
});

test("the shipped program cannot be driven", async (t) => {
  // Nothing in it asks WebKit for automation...
  const imports = execFileSync("nm", ["-D", "--undefined-only", SHIPPED], { encoding: "utf8" });
  assert.match(imports, /webkit_web_context_new/);
  assert.doesNotMatch(imports, /automation/);
  // ...and while it runs under the driver, no session comes (the driver waits for one that the
  // program never offers; the test program above gets its session within a few seconds).
  const driver = await startDriver();
  t.after(driver.stop);
  const attempt = driver.newSession(SHIPPED, [], 8000).then(
    (value) => ({ value }),
    (error) => ({ error }),
  );
  const until = Date.now() + 5000;
  while (!childExecutables(driver.pid).includes(realpathSync(SHIPPED)) && Date.now() < until) {
    await new Promise((res) => setTimeout(res, 100));
  }
  assert.ok(childExecutables(driver.pid).includes(realpathSync(SHIPPED)), `the driver did not start the program:\n${driver.log()}`);
  const outcome = await attempt;
  assert.equal(outcome.value, undefined, "the shipped program accepted a WebDriver session");
  if (outcome.error.name === "TimeoutError") {
    assert.ok(childExecutables(driver.pid).includes(realpathSync(SHIPPED)), "the program ended before the wait did");
  } else {
    assert.equal(outcome.error.webdriver?.error, "session not created", `unexpected failure: ${outcome.error}`);
  }
});
