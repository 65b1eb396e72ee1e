import { describe, expect, test, vi } from "vitest";
import { CHAT_SOCKET_KEY, ShellWebSocket, type EarlyChatConnection } from "./shellWebSocket";
import { installFakeBridge, type FakeAnswer } from "../../test/fake-bridge";

const RELAY = "wss://tavrin.example/relay";
const EVENTS = ["kavel-ws-open", "kavel-ws-message", "kavel-ws-close", "kavel-ws-error"];

function socketWithLog(answers: Record<string, FakeAnswer> = {}) {
  const bridge = installFakeBridge({
    kavel_ws_connect: { ok: null },
    kavel_ws_send: { ok: null },
    kavel_ws_disconnect: { ok: null },
    ...answers,
  });
  const log: string[] = [];
  const socket = new ShellWebSocket(RELAY);
  socket.onopen = () => log.push(`open:${socket.readyState}`);
  socket.onmessage = (e) => log.push(`message:${e.data}`);
  socket.onerror = () => log.push(`error:${socket.readyState}`);
  socket.onclose = () => log.push(`close:${socket.readyState}`);
  const connected = () => vi.waitFor(() => expect(bridge.callsOf("kavel_ws_connect")).toHaveLength(1));
  const listeners = () => EVENTS.reduce((n, e) => n + bridge.listenerCount(e), 0);
  return { bridge, socket, log, connected, listeners };
}

describe("ShellWebSocket", () => {
  test("starts connecting with all four listeners in place before the connect call", async () => {
    const { bridge, socket, connected } = socketWithLog();
    let heard = -1;
    bridge.handle("kavel_ws_connect", () => {
      heard = EVENTS.filter((e) => bridge.listenerCount(e) === 1).length;
      return null;
    });
    expect(socket.url).toBe(RELAY);
    expect(socket.readyState).toBe(0);
    expect([socket.CONNECTING, socket.OPEN, socket.CLOSING, socket.CLOSED]).toEqual([0, 1, 2, 3]);
    await connected();
    expect(heard).toBe(4);
    expect(bridge.callsOf("kavel_ws_connect")[0]!.args).toEqual({ url: RELAY });
  });

  test("open, messages, an error and the end arrive as the browser socket's would", async () => {
    const { bridge, socket, log, connected, listeners } = socketWithLog();
    await connected();
    bridge.emit("kavel-ws-open");
    bridge.emit("kavel-ws-message", { data: '["EVENT","platform-1",{}]' });
    bridge.emit("kavel-ws-error", { message: "unused" });
    bridge.emit("kavel-ws-close");
    bridge.emit("kavel-ws-open");
    bridge.emit("kavel-ws-message", { data: "newer connection" });
    expect(log).toEqual(['open:1', 'message:["EVENT","platform-1",{}]', "error:1", "close:3"]);
    expect(socket.closed).toBe(true);
    expect(listeners()).toBe(0);
    socket.close();
    expect(bridge.callsOf("kavel_ws_disconnect")).toHaveLength(0);
  });

  test("send: throws before open, goes out when open, a failed send reports an error and keeps the state", async () => {
    const { bridge, socket, log, connected } = socketWithLog({ kavel_ws_send: { err: "send failed" } });
    expect(() => socket.send("early")).toThrow("community chat not connected");
    await connected();
    bridge.emit("kavel-ws-open");
    socket.send('["REQ"]');
    await vi.waitFor(() => expect(log).toEqual(["open:1", "error:1"]));
    expect(bridge.callsOf("kavel_ws_send").map((c) => c.args)).toEqual([{ message: '["REQ"]' }]);
    expect(socket.readyState).toBe(1);
    socket.close();
    expect(() => socket.send("late")).toThrow("community chat not connected");
  });

  test("close: closing then closed before it returns, onclose once, one disconnect, deaf afterwards", async () => {
    const { bridge, socket, log, connected, listeners } = socketWithLog();
    await connected();
    bridge.emit("kavel-ws-open");
    const states: number[] = [];
    socket.onclose = () => states.push(socket.readyState);
    socket.close();
    expect(states).toEqual([3]);
    socket.close();
    expect(states).toEqual([3]);
    bridge.emit("kavel-ws-open");
    bridge.emit("kavel-ws-close");
    expect(log).toEqual(["open:1"]);
    expect(listeners()).toBe(0);
    expect(bridge.callsOf("kavel_ws_disconnect")).toHaveLength(1);
  });

  test("closed while its listeners are being registered: never connects", async () => {
    const { bridge, socket, log, listeners } = socketWithLog();
    socket.close();
    await new Promise((r) => setTimeout(r, 10));
    expect(bridge.callsOf("kavel_ws_connect")).toHaveLength(0);
    expect(listeners()).toBe(0);
    expect(log).toEqual(["close:3"]);
  });

  test("a refused connect ends with onerror then onclose and readyState 3, for good", async () => {
    const { bridge, socket, log, listeners } = socketWithLog({ kavel_ws_connect: { err: "URL not allowed" } });
    await vi.waitFor(() => expect(log).toEqual(["error:3", "close:3"]));
    expect(listeners()).toBe(0);
    socket.close();
    bridge.emit("kavel-ws-open");
    expect(log).toEqual(["error:3", "close:3"]);
    expect(bridge.callsOf("kavel_ws_disconnect")).toHaveLength(0);
  });

  test("after the end, a newer socket alone hears the newer connection", async () => {
    const { bridge, log, connected } = socketWithLog();
    await connected();
    bridge.emit("kavel-ws-close");
    const newer = new ShellWebSocket(RELAY);
    const heard: string[] = [];
    newer.onopen = () => heard.push("open");
    newer.onmessage = (e) => heard.push(e.data);
    await vi.waitFor(() => expect(bridge.callsOf("kavel_ws_connect")).toHaveLength(2));
    bridge.emit("kavel-ws-open");
    bridge.emit("kavel-ws-message", { data: "hello" });
    expect(heard).toEqual(["open", "hello"]);
    expect(log).toEqual(["close:3"]);
    newer.close();
  });

  describe("the connection the document's boot script opened", () => {
    const LOGIN_RELAY = "wss://tavrin.example";

    /** The boot script's record, made as it makes it: four listeners keeping what they hear. */
    async function bootConnection(bridge: ReturnType<typeof installFakeBridge>, connect: Promise<unknown> = Promise.resolve(null), heard = true) {
      const early: EarlyChatConnection = { url: RELAY, relay: LOGIN_RELAY, events: [], take: null, stop: [], login: null, connect };
      for (const name of EVENTS) {
        const stop = await window.__TAVRIN__!.listen(name, (e) => {
          if (early.dropped) return;
          if (early.take) early.take(name, e.payload);
          else early.events.push([name, e.payload]);
        });
        early.stop.push(stop);
      }
      window.__tavrinEarlyChat = early;
      if (heard) {
        bridge.emit("kavel-ws-open");
        bridge.emit("kavel-ws-message", { data: '["AUTH","c1"]' });
      }
      return early;
    }

    test("the first socket for its address and login takes it over: what it heard, in order, then the rest", async () => {
      const bridge = installFakeBridge({ kavel_ws_disconnect: { ok: null } });
      const early = await bootConnection(bridge);
      const login = { challenge: "c1", event: new Promise<never>(() => {}), ok: new Promise<never>(() => {}) };
      early.login = login;
      const socket = new ShellWebSocket(RELAY, LOGIN_RELAY);
      const log: string[] = [];
      socket.onopen = () => log.push(`open:${socket.readyState}`);
      socket.onmessage = (e) => log.push(`message:${e.data}`);
      await vi.waitFor(() => expect(log).toHaveLength(2));
      bridge.emit("kavel-ws-message", { data: "later" });
      expect(log).toEqual(["open:1", 'message:["AUTH","c1"]', "message:later"]);
      expect(bridge.callsOf("kavel_ws_connect")).toHaveLength(0);
      expect(window.__tavrinEarlyChat).toBeUndefined();
      expect(socket.takeLogin("another")).toBeNull();
      expect(socket.takeLogin("c1")).toBe(login);
      expect(socket.takeLogin("c1")).toBeNull();
      socket.close();
      expect(EVENTS.map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0, 0]);
    });

    test("a socket for another address or login drops it and connects itself; the socket is kept for the next start", async () => {
      for (const [url, relay] of [["wss://elsewhere.example/relay", LOGIN_RELAY], [RELAY, ""]] as const) {
        const bridge = installFakeBridge({ kavel_ws_connect: { ok: null } });
        const early = await bootConnection(bridge);
        const socket = new ShellWebSocket(url, relay);
        expect(early.dropped).toBe(true);
        expect(early.events).toEqual([]);
        await vi.waitFor(() => expect(bridge.callsOf("kavel_ws_connect")).toEqual([{ cmd: "kavel_ws_connect", args: { url } }]));
        expect(EVENTS.map((e) => bridge.listenerCount(e))).toEqual([1, 1, 1, 1]);
        expect(JSON.parse(localStorage.getItem(CHAT_SOCKET_KEY) ?? "null")).toEqual({ url, relay });
        socket.close();
        bridge.uninstall();
      }
    });

    test("a refused connect of the boot script ends the socket that took it with onerror then onclose", async () => {
      const bridge = installFakeBridge();
      const refused = Promise.reject(new Error("URL not allowed"));
      refused.catch(() => {});
      await bootConnection(bridge, refused, false);
      const socket = new ShellWebSocket(RELAY, LOGIN_RELAY);
      const log: string[] = [];
      socket.onopen = () => log.push("open");
      socket.onerror = () => log.push(`error:${socket.readyState}`);
      socket.onclose = () => log.push(`close:${socket.readyState}`);
      await vi.waitFor(() => expect(log).toEqual(["error:3", "close:3"]));
      expect(EVENTS.map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0, 0]);
    });
  });
});
