import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../test/fake-bridge";
import { BUILD_CONFIG, DEFAULT_TENANT_HOST as T, ISOLATED_COMPUTER_HOST } from "./buildConfig";

type Modules = { svc: typeof import("./serviceConfig"); reg: typeof import("./communities") };

// The registry caches itself in its module; `build` lays values over the build configuration.
async function load(build: Partial<typeof BUILD_CONFIG> = {}): Promise<Modules> {
  vi.resetModules();
  vi.doMock("./buildConfig", async (original) => {
    const real = await original<typeof import("./buildConfig")>();
    return { ...real, BUILD_CONFIG: { ...real.BUILD_CONFIG, ...build } };
  });
  return { svc: await import("./serviceConfig"), reg: await import("./communities") };
}

let svc: Modules["svc"];
let reg: Modules["reg"];
beforeEach(async () => {
  ({ svc, reg } = await load());
});
afterEach(() => {
  vi.doUnmock("./buildConfig");
  vi.useRealTimers();
});

const noIsolatedHost = { VITE_ISOLATED_COMPUTER_HOST: "" };

describe("relay URLs and hosts", () => {
  test.each([
    ["", "ws://127.0.0.1:3000"],
    ["  wss://Relay.Example/x ", "wss://Relay.Example/x"],
    ["WS://h:3000", "WS://h:3000"],
    ["https://h.example", "wss://h.example"],
    ["HTTP://h.example:80", "ws://h.example:80"],
    ["127.0.0.1:3000", "ws://127.0.0.1:3000"],
  ])("normalizeTenantUrl(%j) is %j", (text, url) => {
    expect(svc.normalizeTenantUrl(text)).toBe(url);
  });

  test.each([
    ["wss://h.example:443/path", "https://h.example"],
    ["WSS://H.Example:444", "https://h.example:444"],
    ["ws://127.0.0.1:3000/", "http://127.0.0.1:3000"],
    ["ws://[::1]:3000", "http://[::1]:3000"],
  ])("httpOriginOf(%j) is %j", (url, origin) => {
    expect(svc.httpOriginOf(url)).toBe(origin);
  });

  test.each([
    [`wss://${T}`, true],
    ["ws://127.0.0.1:3000", false],
    ["localhost:3000", false],
    ["ws://[::1]:3000", false],
    ["", false],
    ["ws://bad host", false],
  ])("isRemoteTenant(%j) is %s", (url, remote) => {
    expect(svc.isRemoteTenant(url)).toBe(remote);
  });

  test.each([
    ["relay", true],
    [" RELAY ", true],
    ["kavel.internal", true],
    ["relay.example.com", false],
    ["internal", false],
    ["127.0.0.1", false],
  ])("isInternalRelayHost(%j) is %s", (host, internal) => {
    expect(svc.isInternalRelayHost(host)).toBe(internal);
  });

  test("isTenantDomainHost: the tenant host and its subdomains, any letter case", () => {
    expect([T, `A.B.${T.toUpperCase()}`, `x${T}`, "example.com"].map(svc.isTenantDomainHost)).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });

  test.each([
    ["the default community keeps the build's base", `wss://${T}`, `https://${T}/directory`, `https://${T}/directory`],
    ["another tenant community does not", `wss://acme.${T}`, `https://${T}/directory`, null],
    ["nor a loopback relay", "ws://127.0.0.1:3000", `https://${T}/directory`, null],
    ["nor a relay elsewhere", "wss://other.example", `https://${T}/directory`, null],
    ["a base on another domain serves a tenant community", `wss://acme.${T}`, "https://api.example/d", "https://api.example/d"],
    ["a base on the relay's own host is kept", `wss://acme.${T}`, `https://acme.${T}/d`, `https://acme.${T}/d`],
    ["a relative base is kept", `wss://acme.${T}`, " /directory ", "/directory"],
    ["a loopback base is kept", `wss://acme.${T}`, "http://localhost:8799", "http://localhost:8799"],
    ["an internal base is kept", `wss://acme.${T}`, "http://relay:9000", "http://relay:9000"],
    ["an internal relay keeps any base", "ws://relay:3000", `https://${T}/directory`, `https://${T}/directory`],
    ["an empty base is none", `wss://${T}`, "  ", null],
  ])("configuredServiceBase: %s", (_, relay, base, result) => {
    expect(svc.configuredServiceBase(relay, base)).toBe(result);
  });

  test.each([
    ["", true],
    ["/harness", true],
    ["http://127.0.0.1:8799", true],
    ["http://[::1]:8799/x", true],
    [`https://${T}/computer`, false],
    ["http://bad host", false],
  ])("isLocalHarnessUrl(%j) is %s", (url, local) => {
    expect(svc.isLocalHarnessUrl(url)).toBe(local);
  });

  test("isolatedComputerBases: the host without scheme and path, none when empty or loopback", () => {
    expect(svc.isolatedComputerBases(" https://Pool.Example/x?y ")).toEqual({
      host: "Pool.Example",
      harnessHttpUrl: "https://Pool.Example/computer",
      computerDesktopUrl: "https://Pool.Example/computer-desktop/vnc.html",
    });
    expect(svc.isolatedComputerBases("")).toBeNull();
    expect(svc.isolatedComputerBases("127.0.0.1:9000")).toBeNull();
  });
});

describe("resolveServiceConfig", () => {
  test("the default community: the build's bases, fields in order, and the registry left alone", () => {
    const config = svc.resolveServiceConfig();
    expect(Object.keys(config)).toEqual([
      "tenantUrl",
      "brainHttpUrl",
      "presenterHttpUrl",
      "harnessHttpUrl",
      "computerDesktopUrl",
      "directoryHttpUrl",
      "kavelPublicHost",
      "remoteTenant",
      "localHarness",
      "isolatedComputerHost",
      "usesIsolatedComputerPool",
    ]);
    expect(config).toEqual({
      tenantUrl: BUILD_CONFIG.VITE_TENANT_URL,
      brainHttpUrl: BUILD_CONFIG.VITE_BRAIN_HTTP_URL,
      presenterHttpUrl: `https://${T}/presenter`,
      harnessHttpUrl: `https://${ISOLATED_COMPUTER_HOST}/computer`,
      computerDesktopUrl: `https://${ISOLATED_COMPUTER_HOST}/computer-desktop/vnc.html`,
      directoryHttpUrl: BUILD_CONFIG.VITE_DIRECTORY_HTTP_URL,
      kavelPublicHost: T,
      remoteTenant: true,
      localHarness: false,
      isolatedComputerHost: ISOLATED_COMPUTER_HOST,
      usesIsolatedComputerPool: true,
    });
    expect(localStorage.getItem("platform-host-registry")).toBeNull();
    expect(svc.resolveServiceConfig()).not.toBe(config);
  });

  test("another community of the tenant gets bases under its own origin", () => {
    expect(svc.resolveServiceConfig(`wss://morvale.${T}`)).toMatchObject({
      tenantUrl: `wss://morvale.${T}`,
      directoryHttpUrl: `https://morvale.${T}/directory`,
      brainHttpUrl: `https://morvale.${T}/brain`,
      presenterHttpUrl: `https://morvale.${T}/presenter`,
      kavelPublicHost: `morvale.${T}`,
      remoteTenant: true,
    });
  });

  test("a loopback relay", () => {
    expect(svc.resolveServiceConfig(" 127.0.0.1:3000 ")).toMatchObject({
      tenantUrl: "ws://127.0.0.1:3000",
      directoryHttpUrl: "http://127.0.0.1:3000/directory",
      brainHttpUrl: "http://127.0.0.1:3000/brain",
      presenterHttpUrl: "http://127.0.0.1:3000/presenter",
      kavelPublicHost: "127.0.0.1:3000",
      remoteTenant: false,
    });
  });

  test("without an argument, the active community once the registry is stored", () => {
    reg.switchCommunity(`https://morvale.${T}`);
    expect(svc.resolveServiceConfig().tenantUrl).toBe(`wss://morvale.${T}`);
    expect(svc.resolveServiceConfig("  ").tenantUrl).toBe(`wss://morvale.${T}`);
  });

  test("without an isolated-computer host: harness and viewer from the bases", async () => {
    ({ svc } = await load(noIsolatedHost));
    expect(svc.resolveServiceConfig("ws://127.0.0.1:3000")).toMatchObject({
      harnessHttpUrl: "http://127.0.0.1:3000/computer",
      computerDesktopUrl: null,
      localHarness: true,
      isolatedComputerHost: null,
      usesIsolatedComputerPool: true,
    });
    expect(svc.resolveServiceConfig(`wss://acme.${T}`)).toMatchObject({
      harnessHttpUrl: `https://acme.${T}/computer`,
      computerDesktopUrl: `https://acme.${T}/computer-desktop/vnc.html`,
      localHarness: false,
    });
    expect(svc.resolveServiceConfig()).toMatchObject({
      harnessHttpUrl: BUILD_CONFIG.VITE_HARNESS_HTTP_URL,
      computerDesktopUrl: BUILD_CONFIG.VITE_COMPUTER_DESKTOP_URL,
    });
  });

  test.each([
    ["a loopback relay keeps them", "ws://127.0.0.1:3000", "http://127.0.0.1:8799", "http://127.0.0.1:9100", true],
    ["a remote relay does not", `wss://${T}`, `https://${T}/computer`, `https://${T}/brain`, false],
  ])("loopback harness and brain bases: %s", async (_, relay, harness, brain, local) => {
    ({ svc } = await load({
      ...noIsolatedHost,
      VITE_HARNESS_HTTP_URL: "http://127.0.0.1:8799",
      VITE_BRAIN_HTTP_URL: "http://127.0.0.1:9100",
    }));
    expect(svc.resolveServiceConfig(relay)).toMatchObject({ harnessHttpUrl: harness, brainHttpUrl: brain, localHarness: local });
  });
});

describe("computer-use driver and probes", () => {
  const status = { enabled: true, spawned: true, message: "Spawned cua-driver" };

  test("outside the desktop program nothing is invoked", async () => {
    ({ svc } = await load(noIsolatedHost));
    expect(await svc.trySpawnComputerUseDriver()).toBeNull();
  });

  test("in the desktop program: only with a local harness; a failure is null", async () => {
    const bridge = installFakeBridge({ cua_try_spawn: { ok: status } });
    expect(await svc.trySpawnComputerUseDriver()).toBeNull();
    expect(bridge.callsOf("cua_try_spawn")).toHaveLength(0);

    ({ svc, reg } = await load(noIsolatedHost));
    reg.registerAndActivateCommunity({ slug: "dev", host: "127.0.0.1:3000" });
    expect(await svc.trySpawnComputerUseDriver()).toEqual(status);
    expect(bridge.callsOf("cua_try_spawn")).toEqual([{ cmd: "cua_try_spawn", args: {} }]);
    bridge.answer("cua_try_spawn", { err: "boom" });
    expect(await svc.trySpawnComputerUseDriver()).toBeNull();
  });

  test("a desk chosen on this computer asks for the driver whatever the community's harness", async () => {
    const bridge = installFakeBridge({ cua_try_spawn: { ok: status } });
    expect(svc.resolveServiceConfig().localHarness).toBe(false);
    expect(await svc.trySpawnComputerUseDriver({ localDesk: true })).toEqual(status);
    expect(bridge.callsOf("cua_try_spawn")).toHaveLength(1);
  });

  // The desktop program's URL policy refuses the viewer page's path on loopback, so the desk's
  // probe asks its port on "/api" and counts any HTTP answer; a plain browser asks for the page.
  test.each([
    { name: "a 404 from the viewer's port", reply: { status: 404, body: "not found" }, running: true },
    { name: "a success", reply: { status: 200, body: "" }, running: true },
    { name: "a server error", reply: { status: 502, body: "" }, running: true },
    { name: "a refused connection", reply: new Error("connection refused"), running: false },
    { name: "the URL policy's refusal", reply: "path not allowed: /vnc.html", running: false },
  ])("the local desk's probe in the desktop program: $name", async ({ reply, running }) => {
    const bridge = installFakeBridge();
    bridge.handle("host_http_request", () => {
      if (reply instanceof Error || typeof reply === "string") throw reply;
      return reply;
    });
    expect(await svc.probeLocalDesk("http://127.0.0.1:6080/vnc.html")).toBe(running);
    expect(bridge.callsOf("host_http_request").map((c) => (c.args.request as { url: string; method: string }))).toEqual([
      expect.objectContaining({ method: "GET", url: "http://127.0.0.1:6080/api" }),
    ]);
  });

  test("the local desk's probe in a plain browser asks for the viewer page and needs a success", async () => {
    const fetch = vi.fn<typeof globalThis.fetch>(async () => new Response(null, { status: 404 }));
    vi.stubGlobal("fetch", fetch);
    try {
      expect(await svc.probeLocalDesk("http://127.0.0.1:6080/vnc.html")).toBe(false);
      expect(fetch.mock.calls[0]?.[0]).toBe("http://127.0.0.1:6080/vnc.html");
      fetch.mockResolvedValueOnce(new Response("<html>", { status: 200 }));
      expect(await svc.probeLocalDesk("http://127.0.0.1:6080/vnc.html")).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test("probeUrl through the desktop program: a GET, true only for a success status", async () => {
    const bridge = installFakeBridge();
    let answer: unknown = { status: 200, body: "" };
    bridge.handle("host_http_request", () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    expect(await svc.probeUrl("http://127.0.0.1:6080/vnc.html")).toBe(true);
    expect(bridge.callsOf("host_http_request")[0]?.args).toMatchObject({
      request: { method: "GET", url: "http://127.0.0.1:6080/vnc.html" },
    });
    answer = { status: 503, body: "busy" };
    expect(await svc.probeUrl("http://127.0.0.1:6080/vnc.html")).toBe(false);
    answer = new Error("connection refused");
    expect(await svc.probeUrl("http://127.0.0.1:6080/vnc.html")).toBe(false);
  });

  test("probeUrl gives up after 2,500 ms", async () => {
    vi.useFakeTimers();
    installFakeBridge().handle("host_http_request", () => new Promise(() => {}));
    let result: boolean | undefined;
    void svc.probeUrl("http://127.0.0.1:6080/").then((ok) => (result = ok));
    await vi.advanceTimersByTimeAsync(2_400);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(200);
    expect(result).toBe(false);
  });

  test("probeUrl in a plain browser uses fetch with a time limit", async () => {
    const fetch = vi.fn<typeof globalThis.fetch>(async () => new Response(null, { status: 204 }));
    vi.stubGlobal("fetch", fetch);
    try {
      expect(await svc.probeUrl("/_liveness")).toBe(true);
      expect(fetch.mock.calls[0]?.[1]?.signal).toBeInstanceOf(AbortSignal);
      fetch.mockRejectedValueOnce(new TypeError("Failed to fetch"));
      expect(await svc.probeUrl("/_liveness")).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("local computer desk", () => {
  test("sources, endpoints and the local viewer URL", () => {
    expect(["local", "host-pool", "LOCAL", undefined, 3].map(svc.normalizeComputerDeskSource)).toEqual([
      "local",
      "host-pool",
      "host-pool",
      "host-pool",
      "host-pool",
    ]);
    expect(svc.DEFAULT_COMPUTER_DESK_SOURCE).toBe("host-pool");
    expect([svc.isLocalComputerDesk("local"), svc.isLocalComputerDesk("host-pool")]).toEqual([true, false]);
    expect(svc.localComputerEndpoints()).toEqual({ harnessUrl: "http://127.0.0.1:8799", desktopUrl: "http://127.0.0.1:6080/vnc.html" });
    expect(svc.localComputerEndpoints(true)).toEqual({ harnessUrl: "/harness", desktopUrl: "/computer-desktop/vnc.html" });
  });

  test.each([
    ["http://127.0.0.1:6080/vnc.html", true],
    ["http://LOCALHOST:6080", true],
    ["http://[::1]:6080/x", true],
    ["http://127.0.0.1:6081/vnc.html", false],
    ["https://example.com:6080/vnc.html", false],
    ["/computer-desktop/vnc.html", false],
    ["", false],
    ["not a url", false],
  ])("isLocalNoVncUrl(%j) is %s", (url, local) => {
    expect(svc.isLocalNoVncUrl(url)).toBe(local);
  });
});
