// A scriptable stand-in for the desktop program's page bridge (docs/bridge.md), for unit tests
// (installFakeBridge) and for real browsers (fakeBridgeInitScript through Playwright's
// addInitScript). It records every invocation with its arguments as they would travel (JSON, so
// undefined members are gone), answers from a table or from handlers, and emits events.

export type FakeAnswer = { ok: unknown } | { err: string };

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBridgeConfig {
  /** Fixed answers by command name. Commands with no answer fail as the program would. */
  answers?: Record<string, FakeAnswer>;
  /** Name of a page function (e.g. one exposed by Playwright) asked first for every call. */
  handlerBinding?: string;
}

export interface FakeBridgeControl {
  calls: FakeCall[];
  answers: Record<string, FakeAnswer>;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

declare global {
  interface Window {
    __fakeBridge?: FakeBridgeControl;
  }
}

/**
 * Installs the fake into `win`. Self-contained on purpose: Playwright sends its source text to the
 * page, so it must not refer to anything outside itself.
 */
export function fakeBridgeInitScript(config: FakeBridgeConfig = {}, win: Window = window): FakeBridgeControl {
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const toJson = (value: unknown): unknown => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const w = win as unknown as Record<string, unknown>;
  const control: FakeBridgeControl = {
    calls: [],
    answers: { ...(config.answers ?? {}) },
    emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const handler of [...set]) handler({ event, payload: toJson(payload) ?? null });
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    uninstall() {
      listeners.clear();
      delete w.__TAVRIN_SHELL__;
      delete w.__TAVRIN__;
      delete w.__fakeBridge;
    },
  };
  const settle = (answer: FakeAnswer | undefined, cmd: string): unknown => {
    if (!answer) throw `Command ${cmd} not found`;
    if ("err" in answer) throw answer.err;
    return toJson(answer.ok) ?? null;
  };
  w.__TAVRIN_SHELL__ = true;
  w.__TAVRIN__ = {
    async invoke(cmd: string, args?: Record<string, unknown>) {
      const sent = (toJson(args ?? {}) ?? {}) as Record<string, unknown>;
      control.calls.push({ cmd, args: sent });
      const binding = config.handlerBinding ? w[config.handlerBinding] : undefined;
      if (typeof binding === "function") {
        const answer = (await binding(cmd, sent)) as FakeAnswer | null | undefined;
        if (answer) return settle(answer, cmd);
      }
      return settle(control.answers[cmd], cmd);
    },
    async listen(event: string, handler: (e: { event: string; payload: unknown }) => void) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const own = (e: { event: string; payload: unknown }) => handler(e);
      set.add(own);
      return () => {
        listeners.get(event)?.delete(own);
      };
    },
  };
  w.__fakeBridge = control;
  return control;
}

export type FakeHandler = (args: Record<string, unknown>, call: FakeCall) => unknown;

export interface FakeBridge extends FakeBridgeControl {
  /** Answers `cmd` with the handler's result; a thrown or rejected value becomes the failure. */
  handle(cmd: string, handler: FakeHandler): void;
  answer(cmd: string, answer: FakeAnswer): void;
  callsOf(cmd: string): FakeCall[];
  /** Leaves every call of `cmd` unanswered; resolves when the first one arrives. */
  hang(cmd: string): Promise<void>;
}

/** Unit-test form: handlers are plain functions that may return promises or throw texts. */
export function installFakeBridge(answers: Record<string, FakeAnswer> = {}, win: Window = window): FakeBridge {
  const handlers = new Map<string, FakeHandler>();
  const binding = "__fakeBridgeUnitHandler";
  (win as unknown as Record<string, unknown>)[binding] = async (cmd: string, args: Record<string, unknown>) => {
    const handler = handlers.get(cmd);
    if (!handler) return undefined;
    try {
      return { ok: await handler(args, { cmd, args }) };
    } catch (reason) {
      return { err: typeof reason === "string" ? reason : reason instanceof Error ? reason.message : String(reason) };
    }
  };
  const control = fakeBridgeInitScript({ answers, handlerBinding: binding }, win);
  const uninstall = control.uninstall;
  return Object.assign(control, {
    handle(cmd: string, handler: FakeHandler) {
      handlers.set(cmd, handler);
    },
    answer(cmd: string, answer: FakeAnswer) {
      control.answers[cmd] = answer;
    },
    callsOf(cmd: string) {
      return control.calls.filter((c) => c.cmd === cmd);
    },
    hang(cmd: string) {
      return new Promise<void>((arrived) => {
        handlers.set(cmd, () => {
          arrived();
          return new Promise(() => {});
        });
      });
    },
    uninstall() {
      uninstall();
      delete (win as unknown as Record<string, unknown>)[binding];
    },
  });
}
