import { afterEach, describe, expect, test, vi } from "vitest";
import { verifyEvent, generateSecretKey, getPublicKey } from "nostr-tools/pure";
import { bytesToHex } from "@noble/hashes/utils.js";
import {
  BROWSER_IDENTITY_KEY,
  PREVIEW_IDENTITY_REQUIRED_MESSAGE,
  PreviewIdentityRequiredError,
  cachedBrowserIdentity,
  getOrCreateIdentity,
  isPreviewHost,
  isPreviewIdentityRequired,
  loadBrowserIdentity,
  requestIdentityEarly,
  signEvent,
} from "./identity";
import { PREVIEW_HOST } from "./buildConfig";
import { loadNostrWasm } from "./nostrWasm";
import { installFakeBridge } from "../../test/fake-bridge";
import { setPageUrl } from "../../test/page-url";

function newPair() {
  const secret = generateSecretKey();
  return { publicKey: getPublicKey(secret), secretKey: bytesToHex(secret) };
}

function storedText(): string {
  return localStorage.getItem(BROWSER_IDENTITY_KEY) ?? "";
}

// Every secret the page knows must be absent, in any letter case, from everything in storage.
function expectNoPlainSecret(...secrets: string[]) {
  const all = Object.keys(localStorage).map((k) => `${k}=${localStorage.getItem(k)}`).join("\n").toLowerCase();
  for (const secret of secrets) expect(all).not.toContain(secret.toLowerCase());
  expect(JSON.parse(storedText())).not.toHaveProperty("secretKey");
}

const request = { kind: 1, content: "hello ✓", tags: [["t", "tavrin"]] };

describe("desktop build", () => {
  test("getOrCreateIdentity maps the native reply; the same key comes back", async () => {
    const bridge = installFakeBridge();
    let created = true;
    bridge.handle("identity_get_or_create", () => {
      const reply = { public_key: "ab".repeat(32), created };
      created = false;
      return reply;
    });
    expect(await getOrCreateIdentity()).toEqual({ publicKey: "ab".repeat(32), created: true });
    expect(await getOrCreateIdentity()).toEqual({ publicKey: "ab".repeat(32), created: false });
    expect(bridge.callsOf("identity_get_or_create").map((c) => c.args)).toEqual([{}, {}]);
    expect(cachedBrowserIdentity()).toBeNull();
    expect(localStorage.length).toBe(0);
  });

  test("the request the document's boot script made is taken, answer or failure, and never made twice", async () => {
    const bridge = installFakeBridge();
    window.__tavrinEarlyIdentity = Promise.resolve({ public_key: "cd".repeat(32), created: true });
    requestIdentityEarly();
    expect(window.__tavrinEarlyIdentity).toBeUndefined();
    expect(await getOrCreateIdentity()).toEqual({ publicKey: "cd".repeat(32), created: true });
    expect(bridge.callsOf("identity_get_or_create")).toHaveLength(0);

    const refused = Promise.reject("identity: no key store");
    refused.catch(() => undefined);
    window.__tavrinEarlyIdentity = refused;
    requestIdentityEarly();
    await expect(getOrCreateIdentity()).rejects.toBe("identity: no key store");
    // Without one the page asks itself.
    bridge.handle("identity_get_or_create", () => ({ public_key: "ef".repeat(32), created: false }));
    requestIdentityEarly();
    expect(await getOrCreateIdentity()).toEqual({ publicKey: "ef".repeat(32), created: false });
    expect(bridge.callsOf("identity_get_or_create")).toHaveLength(1);
  });

  test.each([
    { name: "without createdAt", req: request, sent: { kind: 1, content: "hello ✓", tags: [["t", "tavrin"]] } },
    { name: "with createdAt", req: { ...request, createdAt: 1_700_000_000 }, sent: { kind: 1, content: "hello ✓", tags: [["t", "tavrin"]], created_at: 1_700_000_000 } },
  ])("signEvent $name sends the native request and returns the reply as it is", async ({ req, sent }) => {
    const signed = { id: "1", pubkey: "2", created_at: 3, kind: 1, tags: [], content: "", sig: "4" };
    const bridge = installFakeBridge({ identity_sign_event: { ok: signed } });
    expect(await signEvent(req)).toEqual(signed);
    const args = bridge.callsOf("identity_sign_event")[0]!.args;
    expect(args).toEqual({ request: sent });
    expect(Object.keys(args.request as object)).toEqual(Object.keys(sent));
  });

  test.each(["identity_get_or_create", "identity_sign_event"])("a native failure of %s is the plain text", async (cmd) => {
    installFakeBridge({ [cmd]: { err: "identity: cannot read identity.json: Permission denied" } });
    const call = cmd === "identity_get_or_create" ? getOrCreateIdentity() : signEvent(request);
    await expect(call).rejects.toBe("identity: cannot read identity.json: Permission denied");
  });
});

describe("browser on the development server", () => {
  test("mints once, then reuses; the secret is wrapped at rest and events verify", async () => {
    const first = await getOrCreateIdentity();
    expect(first.created).toBe(true);
    expect(first.publicKey).toMatch(/^[0-9a-f]{64}$/);
    expect(await getOrCreateIdentity()).toEqual({ publicKey: first.publicKey, created: false });
    expect(cachedBrowserIdentity()).toEqual({ publicKey: first.publicKey, created: false });

    const pair = await loadBrowserIdentity();
    expect(pair?.publicKey).toBe(first.publicKey);
    expect(getPublicKey(Uint8Array.from(Buffer.from(pair!.secretKey, "hex")))).toBe(first.publicKey);
    expectNoPlainSecret(pair!.secretKey);

    const event = await signEvent({ ...request, createdAt: 1_700_000_123 });
    expect(event).toMatchObject({ pubkey: first.publicKey, created_at: 1_700_000_123, kind: 1, content: "hello ✓" });
    expect(verifyEvent(event)).toBe(true);
  });

  test("an event past the WebAssembly module's heap is signed in JavaScript, and both verify", async () => {
    expect(await loadNostrWasm()).not.toBeNull();
    const { publicKey } = await getOrCreateIdentity();
    for (const content of ["small", "x".repeat(200_000)]) {
      const event = await signEvent({ kind: 1, content, tags: [] });
      expect(event.pubkey).toBe(publicKey);
      expect(verifyEvent(event)).toBe(true);
    }
  });

  test("signEvent with nothing stored creates the identity and stamps the current time", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_999_999);
    const event = await signEvent(request);
    expect(event.created_at).toBe(1_700_000_999);
    expect(verifyEvent(event)).toBe(true);
    expect(cachedBrowserIdentity()?.publicKey).toBe(event.pubkey);
  });

  test.each([
    { name: "unparsable", text: "{not json" },
    { name: "not an object", text: "\"abc\"" },
    { name: "blank public key", text: JSON.stringify({ publicKey: "  ", secretKey: "11".repeat(32) }) },
    { name: "blank secret", text: JSON.stringify({ publicKey: "22".repeat(32), secretKey: " " }) },
    { name: "secret missing", text: JSON.stringify({ publicKey: "22".repeat(32) }) },
    { name: "wrong types", text: JSON.stringify({ publicKey: 5, secretKey: ["x"] }) },
    { name: "wrapped under a key that no longer exists", text: JSON.stringify({ publicKey: "22".repeat(32), wrappedSecretKey: { alg: "AES-GCM", iv: "AAAAAAAAAAAAAAAA", data: "AAAAAAAAAAAAAAAAAAAAAA==" } }) },
  ])("a stored record that does not count ($name) is replaced by a new pair", async ({ text }) => {
    localStorage.setItem(BROWSER_IDENTITY_KEY, text);
    // Only a wrapped secret needs opening to be found unusable; the rest are not even cached.
    if (!text.includes("wrapped")) expect(cachedBrowserIdentity()).toBeNull();
    const identity = await getOrCreateIdentity();
    expect(identity.created).toBe(true);
    expect(identity.publicKey).not.toBe("22".repeat(32));
    expect(verifyEvent(await signEvent(request))).toBe(true);
  });

  test("a record holding its secret in plain is used and rewritten wrapped", async () => {
    const pair = newPair();
    localStorage.setItem(BROWSER_IDENTITY_KEY, JSON.stringify(pair));
    expect(await getOrCreateIdentity()).toEqual({ publicKey: pair.publicKey, created: false });
    expectNoPlainSecret(pair.secretKey);
    const event = await signEvent(request);
    expect(event.pubkey).toBe(pair.publicKey);
    expect(verifyEvent(event)).toBe(true);
  });

  test("a wrapped secret moved under another public key does not open", async () => {
    const { publicKey } = await getOrCreateIdentity();
    const record = JSON.parse(storedText());
    const other = newPair().publicKey;
    localStorage.setItem(BROWSER_IDENTITY_KEY, JSON.stringify({ ...record, publicKey: other }));
    const identity = await getOrCreateIdentity();
    expect(identity.created).toBe(true);
    expect([publicKey, other]).not.toContain(identity.publicKey);
  });

  test("a failing store fails the operation with the storage's error", async () => {
    const real = window.localStorage;
    const full = {
      getItem: (key: string) => real.getItem(key),
      setItem: () => {
        throw new DOMException("quota exceeded", "QuotaExceededError");
      },
    };
    vi.spyOn(window, "localStorage", "get").mockReturnValue(full as unknown as Storage);
    await expect(getOrCreateIdentity()).rejects.toThrow("quota exceeded");
  });

  test("concurrent first calls make one identity", async () => {
    const [a, b, event] = await Promise.all([getOrCreateIdentity(), getOrCreateIdentity(), signEvent(request)]);
    expect(b.publicKey).toBe(a.publicKey);
    expect(event.pubkey).toBe(a.publicKey);
    expect([a.created, b.created]).toEqual([true, false]);
  });

  test("the preview endpoint is never asked off the preview host", async () => {
    const browserFetch = vi.spyOn(globalThis, "fetch");
    await getOrCreateIdentity();
    expect(browserFetch).not.toHaveBeenCalled();
  });
});

describe("browser on the preview host", () => {
  afterEach(() => setPageUrl("http://localhost:3000/"));

  function onPreview(answer: () => Promise<Response>) {
    setPageUrl(`https://app.${PREVIEW_HOST}/`);
    return vi.spyOn(globalThis, "fetch").mockImplementation(answer);
  }

  test("the endpoint's pair replaces a different stored pair, created false, stored wrapped", async () => {
    const old = newPair();
    const mapped = newPair();
    localStorage.setItem(BROWSER_IDENTITY_KEY, JSON.stringify(old));
    const browserFetch = onPreview(async () => Response.json({ secretKey: ` ${mapped.secretKey} `, publicKey: mapped.publicKey }));
    expect(await getOrCreateIdentity()).toEqual({ publicKey: mapped.publicKey, created: false });
    expect(browserFetch).toHaveBeenCalledWith("/__dev/desktop-identity", { credentials: "same-origin", cache: "no-store" });
    expect(await loadBrowserIdentity()).toEqual(mapped);
    expectNoPlainSecret(old.secretKey, mapped.secretKey);
    const event = await signEvent(request);
    expect(event.pubkey).toBe(mapped.publicKey);
    expect(verifyEvent(event)).toBe(true);
  });

  const failures = [
    { name: "an error status", answer: async () => new Response("no", { status: 401 }) },
    { name: "no JSON", answer: async () => new Response("<html>", { status: 200 }) },
    { name: "JSON null", answer: async () => Response.json(null) },
    { name: "a missing secret", answer: async () => Response.json({ publicKey: "ab".repeat(32) }) },
    { name: "a blank public key", answer: async () => Response.json({ publicKey: " ", secretKey: "ab".repeat(32) }) },
    { name: "a key that is not text", answer: async () => Response.json({ publicKey: 7, secretKey: "ab".repeat(32) }) },
    { name: "a network failure", answer: async () => Promise.reject(new TypeError("Failed to fetch")) },
  ];

  test.each(failures)("with $name and nothing stored, both operations need the preview identity", async ({ answer }) => {
    onPreview(answer);
    for (const call of [getOrCreateIdentity, () => signEvent(request)]) {
      const failure = await call().catch((e: unknown) => e);
      expect(failure).toBeInstanceOf(PreviewIdentityRequiredError);
      expect(failure).toMatchObject({ code: "preview_identity_required", name: "PreviewIdentityRequiredError", message: PREVIEW_IDENTITY_REQUIRED_MESSAGE });
      expect(isPreviewIdentityRequired(failure)).toBe(true);
    }
    expect(localStorage.getItem(BROWSER_IDENTITY_KEY)).toBeNull();
  });

  test("with the endpoint failing, a stored pair is used", async () => {
    const stored = newPair();
    localStorage.setItem(BROWSER_IDENTITY_KEY, JSON.stringify(stored));
    onPreview(async () => new Response("", { status: 500 }));
    expect(await getOrCreateIdentity()).toEqual({ publicKey: stored.publicKey, created: false });
    expect((await signEvent(request)).pubkey).toBe(stored.publicKey);
  });
});

describe("preview host and error recognition", () => {
  test.each([
    { host: PREVIEW_HOST, preview: true },
    { host: `a.${PREVIEW_HOST}`, preview: true },
    { host: `x.y.${PREVIEW_HOST}`, preview: true },
    { host: `a${PREVIEW_HOST}`, preview: false },
    { host: `${PREVIEW_HOST}.evil.example`, preview: false },
    { host: "localhost", preview: false },
    { host: "", preview: false },
  ])("isPreviewHost($host) is $preview", ({ host, preview }) => {
    expect(isPreviewHost(host)).toBe(preview);
  });

  test.each([
    { name: "the error kind", value: new PreviewIdentityRequiredError(), required: true },
    { name: "the kind with its own message", value: new PreviewIdentityRequiredError("other"), required: true },
    { name: "an error object of that name", value: Object.assign(new Error("x"), { name: "PreviewIdentityRequiredError" }), required: true },
    { name: "another error", value: new Error("PreviewIdentityRequiredError"), required: false },
    { name: "a text", value: "PreviewIdentityRequiredError", required: false },
    { name: "null", value: null, required: false },
  ])("isPreviewIdentityRequired: $name", ({ value, required }) => {
    expect(isPreviewIdentityRequired(value)).toBe(required);
  });
});
