import { describe, expect, test } from "vitest";
import { installFakeAgentServices } from "../../test/fake-agent-services";
import {
  createHarnessBot,
  fetchHarnessBots,
  fetchHarnessHealth,
  fetchHarnessScreenshot,
  fetchLocalComputer,
  normalizeDeskState,
  normalizeLocalComputer,
  normalizeScreenshot,
  pickHarnessAgent,
  sendHarnessTurn,
} from "./harnessClient";

const BASE = "http://127.0.0.1:8799";

describe("normalisers", () => {
  test.each([
    ["ready", "ready"],
    ["waking", "working"],
    ["provisioning", "working"],
    ["asleep", "disconnected"],
    [undefined, "disconnected"],
  ])("desk state %j is %j", (value, expected) => {
    expect(normalizeDeskState(value)).toBe(expected);
  });

  test.each<[string, unknown, object]>([
    ["own fields", { connected: true, state: "waking", platform: "linux", note: "n" }, { connected: true, state: "working", platform: "linux", note: "n", localComputerMcpReady: true }],
    ["container running only", { container: "running" }, { connected: true, state: "ready", platform: "zarnobot-local-vm", localComputerMcpReady: false }],
    ["both ready, with a problem", { ready: true, desktopReady: true, problem: "slow" }, { connected: true, state: "ready", platform: "zarnobot-local-vm", note: "slow", localComputerMcpReady: true }],
    ["neither", { ready: true, note: "booting" }, { connected: false, state: "disconnected", note: "booting", localComputerMcpReady: false }],
    ["viewer kept", { container: "running", viewer_url: "HTTP://127.0.0.1:6080/vnc.html" }, { viewerUrl: "http://127.0.0.1:6080/vnc.html" }],
  ])("local computer: %s", (_name, answer, expected) => {
    expect(normalizeLocalComputer(answer)).toMatchObject(expected);
  });

  test.each<[string, unknown, object]>([
    ["a list", [{ connected: true, state: "ready" }], { connected: false, state: "disconnected", localComputerMcpReady: false }],
    ["null", null, { connected: false, state: "disconnected", localComputerMcpReady: false }],
    ["a connected flag that is text", { connected: "yes", state: "ready", note: "n" }, { connected: false, state: "disconnected", note: "n", localComputerMcpReady: false }],
    ["a state that is a number", { connected: true, state: 3, container: "running" }, { connected: true, state: "ready", platform: "zarnobot-local-vm", localComputerMcpReady: false }],
    ["readiness as text, texts as numbers", { ready: "true", desktopReady: 1, container: true, platform: 7, problem: 8, note: 9 }, { connected: false, state: "disconnected", localComputerMcpReady: false }],
  ])("local computer, malformed: %s", (_name, answer, expected) => {
    expect(normalizeLocalComputer(answer)).toStrictEqual(expected);
  });

  test.each(["javascript:alert(1)", "data:text/html,x", "/vnc.html", 5])("local computer: viewer %j is dropped", (viewer_url) => {
    expect(normalizeLocalComputer({ container: "running", viewer_url })).not.toHaveProperty("viewerUrl");
  });

  test.each<[unknown, object | null]>([
    [{ png: "AAA" }, { png: "AAA", mime: "image/png" }],
    [{ png: "AAA", format: "JPG" }, { png: "AAA", mime: "image/jpeg" }],
    [{ png: "AAA", mime: "image/webp", format: "jpeg" }, { png: "AAA", mime: "image/webp" }],
    [{ image: "data:image/jpeg;base64,QUJD" }, { png: "QUJD", mime: "image/jpeg" }],
    [{ png: "PHN2Zz4=", mime: "image/svg+xml" }, null],
    [{ image: "data:image/svg+xml;base64,PHN2Zz4=" }, null],
    [{ png: "PHN2Zz4=", mime: "image/svg+xml; charset=utf-8" }, null],
    [{ png: "PHN2Zz4=", mime: " Image/SVG+XML ;x=1" }, null],
    [{ image: "data:IMAGE/SVG+xml;base64,PHN2Zz4=" }, null],
    [{ image: "https://x/shot.png" }, null],
    [{ png: "" }, null],
    [{ png: 5, image: "data:image/png;base64,QUJD" }, { png: "QUJD", mime: "image/png" }],
    [{ png: "AAA", mime: 5, format: ["jpeg"] }, { png: "AAA", mime: "image/png" }],
    [{ image: { src: "data:image/png;base64,QUJD" } }, null],
    [["AAA"], null],
    [null, null],
  ])("screenshot %j", (answer, expected) => {
    expect(normalizeScreenshot(answer)).toEqual(expected);
  });

  test("the active agent: Ostra, then the platform's bots, then the first", () => {
    const bot = (name: string) => ({ id: name, name });
    expect(pickHarnessAgent([bot("Scout"), bot("Platform Bot"), bot("OSTRA")])?.id).toBe("OSTRA");
    expect(pickHarnessAgent([bot("Scout"), bot("platform assistant"), bot("Platform Bot")])?.id).toBe("Platform Bot");
    expect(pickHarnessAgent([bot("Scout"), bot("Rex")])?.id).toBe("Scout");
    expect(pickHarnessAgent([])).toBeUndefined();
  });
});

describe("harness requests", () => {
  test.each<[string, { status: number; body?: unknown } | "down", object]>([
    ["app alone", { status: 200, body: { app: "zarnobot" } }, { app: "zarnobot", connected: true, stub: false, computerConnected: true, unauthorized: false }],
    ["stub sidecar", { status: 200, body: { app: "zarnobot", sidecar: "platform-harness-sidecar", pid: 7 } }, { connected: true, stub: true, sidecar: "platform-harness-sidecar", pid: 7 }],
    ["stub flag wins", { status: 200, body: { app: "zarnobot", sidecar: "platform-harness-sidecar", stub: false } }, { stub: false }],
    ["another app", { status: 200, body: { app: "nginx", computerConnected: false } }, { app: "nginx", connected: false, computerConnected: false }],
    ["401", { status: 401 }, { app: "unknown", connected: false, computerConnected: false, unauthorized: true }],
    ["403", { status: 403 }, { unauthorized: true }],
    ["500", { status: 500 }, { app: "unknown", connected: false, computerConnected: true, unauthorized: false }],
    ["unreachable", "down", { app: "unknown", connected: false, computerConnected: false, unauthorized: false }],
    ["a body that is a list", { status: 200, body: [{ app: "zarnobot" }] }, { app: "unknown", connected: false, stub: false, computerConnected: true, unauthorized: false }],
    ["fields of other types", { status: 200, body: { app: 7, sidecar: 1, stub: "no", computerConnected: "no", pid: "7" } }, { app: "unknown", connected: false, stub: false, computerConnected: true, unauthorized: false }],
    ["a stub flag that is text leaves the sidecar to tell", { status: 200, body: { app: "zarnobot", sidecar: "platform-harness-sidecar", stub: "false" } }, { connected: true, stub: true }],
  ])("health: %s", async (_name, reply, expected) => {
    const services = installFakeAgentServices();
    if (reply === "down") services.bridge.handle("host_http_request", () => Promise.reject(new Error("host request failed: refused")));
    else services.route("GET", reply);
    expect(await fetchHarnessHealth(BASE)).toMatchObject(expected);
  });

  test("a stub desk is never asked for a screenshot; a failing one gives none", async () => {
    const services = installFakeAgentServices();
    services.route("POST", { status: 500 });
    expect(await fetchHarnessScreenshot(BASE, "b 1", { stub: true })).toBeNull();
    expect(services.requests).toHaveLength(0);
    expect(await fetchHarnessScreenshot(BASE, "b 1", { stub: false })).toBeNull();
    expect(services.requests.map((r) => `${r.method} ${r.url}`)).toEqual([`POST ${BASE}/api/bots/b%201/computer/screenshot`]);
    expect(services.requests[0]?.body).toBeUndefined();
  });

  test("turns, bots and creation: what is sent and the failure texts", async () => {
    const services = installFakeAgentServices();
    services.route("POST", { status: 200, body: {} });
    await sendHarnessTurn(BASE, "ostra", { text: "hi", memberPubkey: " ABC " });
    await sendHarnessTurn(BASE, "ostra", { text: "yo", role: "admin", memberPubkey: "  " });
    expect(services.requests.map((r) => r.json)).toEqual([
      { text: "hi", role: "builder", memberPubkey: "abc" },
      { text: "yo", role: "admin" },
    ]);
    expect(services.requests[0]?.headers["Content-Type"]).toBe("application/json");

    services.route("POST", { status: 409, body: { error: "bot is busy" } });
    await expect(sendHarnessTurn(BASE, "ostra", { text: "x" })).rejects.toThrow("bot is busy");
    services.route("POST", { status: 502, body: "<html>" });
    await expect(sendHarnessTurn(BASE, "ostra", { text: "x" })).rejects.toThrow("Turn failed (502)");
    await expect(createHarnessBot(BASE, { name: "Scout" })).rejects.toThrow("Create bot failed (502)");

    services.route("GET", { status: 503 });
    await expect(fetchHarnessBots(BASE)).rejects.toThrow("Harness bots failed (503)");
    services.route("GET", { status: 200, body: { bots: [{ id: "b", name: "B" }, "junk"], computerControl: { b: {} } } });
    expect(await fetchHarnessBots(BASE)).toEqual({ bots: [{ id: "b", name: "B" }], groups: [], computerControl: { b: {} } });
    expect(services.requests.at(-1)?.url).toBe(`${BASE}/api/bots?messages=12`);
  });

  test("the local computer reads as disconnected when unreachable", async () => {
    const services = installFakeAgentServices();
    services.route("GET", { status: 500 });
    expect(await fetchLocalComputer(BASE)).toEqual({ connected: false, state: "disconnected", localComputerMcpReady: false });
  });
});
