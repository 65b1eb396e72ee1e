import { beforeEach, describe, expect, test, vi } from "vitest";
import { DEFAULT_TENANT_HOST as T } from "./buildConfig";

type Registry = typeof import("./communities");

// The registry caches itself in its module: every test (and every "reload") gets a fresh module.
async function load(): Promise<Registry> {
  vi.resetModules();
  return import("./communities");
}

let reg: Registry;
beforeEach(async () => {
  reg = await load();
});

const KEY = "platform-host-registry";
const stored = () => JSON.parse(localStorage.getItem(KEY) ?? "null") as unknown;
const origins = (r: { hosts: { hostOrigin: string }[] }) => r.hosts.map((h) => h.hostOrigin);
const PLATFORM = `https://${T}`;
const MORVALE = `https://morvale.${T}`;

describe("slugs and hosts", () => {
  test.each([
    ["  Alpha-1 ", { ok: true, slug: "alpha-1" }],
    ["", { ok: false, error: "Enter a community slug." }],
    ["   ", { ok: false, error: "Enter a community slug." }],
    ["a", { ok: false, error: "Slug must be 2–32 characters." }],
    ["a".repeat(33), { ok: false, error: "Slug must be 2–32 characters." }],
    ["a".repeat(32), { ok: true, slug: "a".repeat(32) }],
    ["ab", { ok: true, slug: "ab" }],
    ["-ab", { ok: false, error: "Slug must be lowercase letters, numbers, and hyphens." }],
    ["ab-", { ok: false, error: "Slug must be lowercase letters, numbers, and hyphens." }],
    ["a_b", { ok: false, error: "Slug must be lowercase letters, numbers, and hyphens." }],
    ["a.b", { ok: false, error: "Slug must be lowercase letters, numbers, and hyphens." }],
    ["relay", { ok: false, error: "Slug “relay” is reserved." }],
    [" Test ", { ok: false, error: "Slug “test” is reserved." }],
  ])("validateCommunitySlug(%j)", (text, result) => {
    expect(reg.validateCommunitySlug(text)).toEqual(result);
  });

  test("every reserved slug is refused", () => {
    expect(reg.RESERVED_COMMUNITY_SLUGS).toHaveLength(21);
    for (const slug of reg.RESERVED_COMMUNITY_SLUGS) expect(reg.validateCommunitySlug(slug).ok).toBe(false);
  });

  test.each([
    ["localhost", true],
    ["LocalHost:3000", true],
    ["127.0.0.1", true],
    ["127.0.0.1:3000", true],
    [" 127.0.0.1 ", true],
    ["::1", true],
    ["[::1]", true],
    ["[::1]:3000", true],
    ["127.0.0.2", false],
    ["localhost.example.com", false],
    ["::1:3000", false],
    ["[::1]x", false],
    ["[::2]:3000", false],
    ["", false],
    [T, false],
  ])("isLoopbackHost(%j) is %s", (host, loopback) => {
    expect(reg.isLoopbackHost(host)).toBe(loopback);
  });

  test.each([
    ["  HTTPS://Acme.Example.COM/path?x=1 ", "acme.example.com"],
    ["wss://relay.example:3000/", "relay.example:3000"],
    ["Example.com?x=/y", "example.com"],
    ["ws://[::1]:3000/x", "[::1]:3000"],
    ["ftp://a.example", "ftp:"],
    ["", ""],
  ])("hostFromUrl(%j) is %j", (text, host) => {
    expect(reg.hostFromUrl(text)).toBe(host);
  });

  test.each([
    [T, "platform"],
    [`https://acme.${T}/join/abc`, "acme"],
    [`ACME.${T.toUpperCase()}`, "acme"],
    [`a.b.${T}`, null],
    [`relay.${T}`, null],
    [`-x.${T}`, null],
    [`acme.${T}.example.com`, null],
    [`x${T}`, null],
    [`acme.${T}:8443`, null],
    ["example.com", null],
    ["", null],
  ])("communitySlugFromHost(%j) is %j", (text, slug) => {
    expect(reg.communitySlugFromHost(text)).toBe(slug);
    expect(reg.isCommunityHost(text)).toBe(slug !== null);
  });

  test("hosts of slugs, display names and origins", () => {
    expect(reg.communityHostForSlug("platform")).toBe(T);
    expect(reg.communityHostForSlug(" Acme ")).toBe(`acme.${T}`);
    expect(["platform", "morvale", "dev", "acme"].map(reg.defaultCommunityName)).toEqual([
      "Tavrin",
      "Morvale",
      "Dev",
      "acme",
    ]);
    expect(reg.hostOriginForHost("127.0.0.1:3000")).toBe("http://127.0.0.1:3000");
    expect(reg.hostOriginForHost("[::1]:3000")).toBe("http://[::1]:3000");
    expect(reg.hostOriginForHost(`https://acme.${T}/x`)).toBe(`https://acme.${T}`);
    expect(reg.hostOriginForHost("")).toBe(PLATFORM);
    expect(reg.makeCommunityHost({ slug: " Loop ", host: " 127.0.0.1:3000 " })).toEqual({
      slug: "loop",
      name: "loop",
      host: "127.0.0.1:3000",
      hostOrigin: "http://127.0.0.1:3000",
      tenantUrl: "ws://127.0.0.1:3000",
    });
    expect(reg.makeCommunityHost({ slug: "acme", name: "  Acme Inc " })).toEqual({
      slug: "acme",
      name: "Acme Inc",
      host: `acme.${T}`,
      hostOrigin: `https://acme.${T}`,
      tenantUrl: `wss://acme.${T}`,
    });
    expect(reg.hostOfTenantUrl("wss://Relay.Example:444/x")).toBe("relay.example:444");
    expect(reg.hostOfTenantUrl("not a url")).toBe(T);
  });
});

describe("loading the registry", () => {
  test("the default registry holds the two built-in communities, the tenant's active", () => {
    const registry = reg.defaultHostRegistry();
    expect(registry.hosts.map((h) => [h.slug, h.name, h.host])).toEqual([
      ["platform", "Tavrin", T],
      ["morvale", "Morvale", `morvale.${T}`],
    ]);
    expect(registry.activeHostOrigin).toBe(PLATFORM);
  });

  test("nothing stored: the default registry, written; later reads come from the cache", () => {
    const first = reg.getHostRegistry();
    expect(first).toEqual(reg.defaultHostRegistry());
    expect(stored()).toEqual(first);
    localStorage.setItem(KEY, "changed elsewhere");
    expect(reg.getHostRegistry()).toBe(first);
  });

  test("unparsable stored text: the default registry, and the stored text stays", () => {
    localStorage.setItem(KEY, "{not json");
    expect(reg.getHostRegistry()).toEqual(reg.defaultHostRegistry());
    expect(localStorage.getItem(KEY)).toBe("{not json");
  });

  test("without local storage: the default registry, nothing written", async () => {
    vi.stubGlobal("localStorage", undefined);
    try {
      expect(reg.getHostRegistry()).toEqual(reg.defaultHostRegistry());
      expect(reg.storedActiveTenantUrl()).toBe(`wss://${T}`);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  test("a storage that refuses reading: the default registry, and the stored communities are not written over", () => {
    const kept = JSON.stringify({ hosts: [{ slug: "acme", host: `acme.${T}`, hostOrigin: `https://acme.${T}` }], activeHostOrigin: `https://acme.${T}` });
    const store = new Map([[KEY, kept]]);
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new DOMException("The operation is insecure.", "SecurityError");
      },
      setItem: (key: string, value: string) => void store.set(key, value),
    });
    try {
      expect(reg.getHostRegistry()).toEqual(reg.defaultHostRegistry());
    } finally {
      vi.unstubAllGlobals();
    }
    expect(store.get(KEY)).toBe(kept);
  });

  test("a stored registry is rebuilt over the built-in one and not written back", () => {
    const text = JSON.stringify({
      hosts: [
        { slug: "acme", name: "Acme", host: `acme.${T}`, hostOrigin: "stale", tenantUrl: "stale" },
        // replaces the built-in of the same origin in its place, with its own name
        { slug: "platform", name: "Home", host: T.toUpperCase(), hostOrigin: PLATFORM },
        // no slug: taken from the host of its relay URL
        { name: "Loop", host: "127.0.0.1:3000", hostOrigin: "x", tenantUrl: "ws://127.0.0.1:3000/" },
        { slug: "nohost", hostOrigin: "x" },
        { slug: "numbers", host: 5, hostOrigin: "x" },
        "junk",
        null,
      ],
      activeHostOrigin: "http://127.0.0.1:3000",
    });
    localStorage.setItem(KEY, text);
    const registry = reg.getHostRegistry();
    expect(registry.hosts.map((h) => [h.slug, h.name, h.hostOrigin, h.tenantUrl])).toEqual([
      ["platform", "Home", PLATFORM, `wss://${T}`],
      ["morvale", "Morvale", MORVALE, `wss://morvale.${T}`],
      ["acme", "Acme", `https://acme.${T}`, `wss://acme.${T}`],
      ["127.0.0.1:3000", "Loop", "http://127.0.0.1:3000", "ws://127.0.0.1:3000"],
    ]);
    expect(registry.activeHostOrigin).toBe("http://127.0.0.1:3000");
    expect(localStorage.getItem(KEY)).toBe(text);
  });

  test.each([
    ["an origin that names no community", { hosts: [], activeHostOrigin: "https://gone.example" }],
    ["no active origin", { hosts: [] }],
    ["a stored value that is no registry", [1, 2]],
  ])("%s falls back to the default community", (_, value) => {
    localStorage.setItem(KEY, JSON.stringify(value));
    expect(reg.getHostRegistry()).toEqual(reg.defaultHostRegistry());
    expect(reg.activeCommunity().slug).toBe("platform");
  });

  test("a removed built-in community is back after a reload; a registered one survives", async () => {
    reg.registerCommunity({ slug: "acme" });
    reg.removeCommunity(MORVALE);
    expect(origins(reg.getHostRegistry())).toEqual([PLATFORM, `https://acme.${T}`]);
    reg = await load();
    expect(origins(reg.getHostRegistry())).toEqual([PLATFORM, MORVALE, `https://acme.${T}`]);
  });

  test("storedActiveTenantUrl: nothing before the registry is loaded or stored", async () => {
    expect(reg.storedActiveTenantUrl()).toBeUndefined();
    expect(localStorage.getItem(KEY)).toBeNull();
    reg.getHostRegistry();
    expect(reg.storedActiveTenantUrl()).toBe(`wss://${T}`);
    reg.switchCommunity(MORVALE);
    reg = await load();
    expect(reg.storedActiveTenantUrl()).toBe(`wss://morvale.${T}`);
  });
});

describe("changing the registry", () => {
  function listen() {
    const heard: string[] = [];
    reg.subscribeHostRegistry(() => heard.push(reg.getHostRegistry().activeHostOrigin));
    return heard;
  }

  test("register: appended with the slug's name, saved, listeners told at once", () => {
    const heard = listen();
    const acme = reg.registerCommunity({ slug: " Acme " });
    expect(acme).toMatchObject({ slug: "acme", name: "acme", hostOrigin: `https://acme.${T}` });
    expect(heard).toHaveLength(1);
    expect(origins(reg.getHostRegistry())).toEqual([PLATFORM, MORVALE, `https://acme.${T}`]);
    expect(stored()).toEqual(reg.getHostRegistry());
  });

  test("register an existing community: a name renames in place, an empty name keeps the old one", () => {
    reg.registerCommunity({ slug: "acme", name: "Acme" });
    expect(reg.registerCommunity({ slug: "acme", name: "  " }).name).toBe("Acme");
    expect(reg.registerCommunity({ slug: "morvale", name: "Morvale Two" }).name).toBe("Morvale Two");
    expect(reg.getHostRegistry().hosts.map((h) => h.name)).toEqual(["Tavrin", "Morvale Two", "Acme"]);
  });

  test("register with a host of its own, and with a bad slug", () => {
    const loop = reg.registerCommunity({ slug: "dev", host: "127.0.0.1:3000" });
    expect(loop).toMatchObject({ name: "Dev", hostOrigin: "http://127.0.0.1:3000", tenantUrl: "ws://127.0.0.1:3000" });
    const before = localStorage.getItem(KEY);
    expect(() => reg.registerCommunity({ slug: "www" })).toThrow("Slug “www” is reserved.");
    expect(() => reg.registerCommunity({ slug: "" })).toThrow("Enter a community slug.");
    expect(localStorage.getItem(KEY)).toBe(before);
  });

  test("switch: saved, listeners told unless notify is false; an unknown origin fails", () => {
    const heard = listen();
    expect(reg.switchCommunity(MORVALE).slug).toBe("morvale");
    expect(reg.switchCommunity(PLATFORM, { notify: false }).slug).toBe("platform");
    expect(heard).toEqual([MORVALE]);
    expect(reg.activeCommunity().slug).toBe("platform");
    expect((stored() as { activeHostOrigin: string }).activeHostOrigin).toBe(PLATFORM);
    reg.switchCommunityNotify(MORVALE);
    expect(heard).toEqual([MORVALE, MORVALE]);
    expect(() => reg.switchCommunity("https://gone.example")).toThrow("Community is not registered on this device.");
  });

  test("register and activate; an already active community is not switched again", () => {
    const heard = listen();
    reg.registerAndActivateCommunity({ slug: "acme" });
    expect(reg.activeCommunity().slug).toBe("acme");
    expect(heard).toEqual([PLATFORM, `https://acme.${T}`]);
    reg.registerAndActivateCommunity({ slug: "acme" });
    expect(heard).toHaveLength(3);
  });

  test("communityFromHost registers and activates a tenant-domain host, ignores any other", () => {
    expect(reg.communityFromHost("example.com")).toBeNull();
    expect(reg.communityFromHost("  ")).toBeNull();
    expect(localStorage.getItem(KEY)).toBeNull();
    const acme = reg.communityFromHost(` HTTPS://Acme.${T}/join/x `);
    expect(acme).toMatchObject({ slug: "acme", name: "acme", host: `acme.${T}` });
    expect(reg.activeCommunity()).toEqual(acme);
  });

  test("remove: the first remaining becomes active; an unknown origin changes nothing; the last stays", () => {
    reg.switchCommunity(MORVALE);
    const heard = listen();
    const before = reg.getHostRegistry();
    expect(reg.removeCommunity("https://gone.example")).toBe(before);
    expect(heard).toHaveLength(0);
    expect(reg.removeCommunity(MORVALE).activeHostOrigin).toBe(PLATFORM);
    expect(heard).toEqual([PLATFORM]);
    expect(() => reg.removeCommunity(PLATFORM)).toThrow("Keep at least one community.");
    expect(() => reg.removeCommunity("https://gone.example")).toThrow("Keep at least one community.");
    expect(origins(reg.getHostRegistry())).toEqual([PLATFORM]);
  });

  test("a refused write fails with the storage's error after the cache and the listeners have the change", () => {
    reg.getHostRegistry();
    const heard = listen();
    const full = new DOMException("quota exceeded", "QuotaExceededError");
    vi.stubGlobal("localStorage", {
      getItem: () => null,
      setItem: () => {
        throw full;
      },
    });
    try {
      expect(() => reg.registerCommunity({ slug: "acme" })).toThrow(full);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(origins(reg.getHostRegistry())).toContain(`https://acme.${T}`);
    expect(heard).toHaveLength(1);
  });

  test("a removed listener hears nothing more", () => {
    const heard: number[] = [];
    const stop = reg.subscribeHostRegistry(() => heard.push(1));
    reg.switchCommunity(MORVALE);
    stop();
    reg.switchCommunity(PLATFORM);
    expect(heard).toEqual([1]);
  });
});
