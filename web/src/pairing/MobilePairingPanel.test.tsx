import { describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import QRCode from "qrcode";
import { installFakeBridge } from "../../test/fake-bridge";
import { MobilePairingPanel } from "./MobilePairingPanel";
import { PairingQrCode, QR_OPTIONS } from "./PairingQrCode";
import { PairingPanelModel, type PairingPanelApi } from "./panelModel";
import type { PairingListeners } from "./pairingApi";

const KEY_A = "a".repeat(64);
const KEY_B = "b".repeat(64);
const link = (n: number) => `nostrpair://${n.toString(16).repeat(64)}?secret=${"c".repeat(64)}&relay=wss%3A%2F%2Frelay.example&v=1`;

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** A pairing API whose every start, confirmation and listener registration the test settles. */
function fakeApi({ manualListen = false } = {}) {
  const log: string[] = [];
  const starts: Deferred<string>[] = [];
  const confirms: Deferred<void>[] = [];
  const registrations: Deferred<() => void>[] = [];
  let identity = KEY_A;
  let identityChanged: () => void = () => {};
  let listeners: PairingListeners = {};
  const api: PairingPanelApi = {
    identity: async () => identity,
    watchIdentity(changed) {
      identityChanged = changed;
      return () => {};
    },
    start() {
      log.push("start");
      const d = deferred<string>();
      starts.push(d);
      return d.promise;
    },
    confirm() {
      log.push("confirm");
      const d = deferred<void>();
      confirms.push(d);
      return d.promise;
    },
    async cancel() {
      log.push("cancel");
    },
    listen(given) {
      const key = identity;
      log.push(`listen ${key.slice(0, 1)}`);
      listeners = given;
      const remove = () => log.push(`unlisten ${key.slice(0, 1)}`);
      if (!manualListen) return Promise.resolve(remove);
      const d = deferred<() => void>();
      registrations.push(d);
      return d.promise.then(() => remove);
    },
  };
  return {
    api,
    log,
    starts,
    confirms,
    registrations,
    /** The handlers of the latest registration. */
    get listeners() {
      return listeners;
    },
    changeIdentity(key: string) {
      identity = key;
      identityChanged();
    },
  };
}

const settle = () => act(async () => {});
const live = () => screen.getByRole("status").textContent;
const stepStates = () =>
  ["scan", "confirm", "done"].map((id) => screen.getByTestId(`settings-pairing-step-${id}`).getAttribute("data-state"));

async function renderPanel(fake = fakeApi()) {
  const view = render(<MobilePairingPanel api={fake.api} />);
  await settle();
  return { fake, view };
}

async function startWith(fake: ReturnType<typeof fakeApi>, uri = link(1)) {
  fireEvent.click(screen.getByTestId("settings-pairing-start"));
  await act(async () => fake.starts.at(-1)!.resolve(uri));
}

async function toSas(fake: ReturnType<typeof fakeApi>) {
  await startWith(fake);
  act(() => fake.listeners.onSas?.("042917"));
}

describe("MobilePairingPanel", () => {
  test("a pairing from start to done: link, code, confirmation, completion", async () => {
    const { fake, view } = await renderPanel();
    expect(screen.getByText("Generate a QR code for the Tavrin mobile app.")).toBeTruthy();
    fireEvent.click(screen.getByTestId("settings-pairing-start"));
    expect(screen.getByText("Generating pairing code…")).toBeTruthy();
    await act(async () => fake.starts[0]!.resolve(link(1)));
    expect(screen.getByTestId("settings-pairing-uri").textContent).toBe(link(1));
    expect(screen.getByTestId("settings-pairing-repair-hint").textContent).toBe(
      "Phone already in a community? On the phone, tap Settings → Remove community, then scan again.",
    );
    expect((await screen.findByTestId("settings-pairing-qr")).getAttribute("alt")).toBe("Pairing QR code");
    const copied = vi.spyOn(navigator.clipboard, "writeText").mockResolvedValue();
    fireEvent.click(screen.getByRole("button", { name: "Copy pairing link" }));
    expect(copied).toHaveBeenCalledWith(link(1));
    expect(stepStates()).toEqual(["pending", "pending", "pending"]);

    act(() => fake.listeners.onSas?.("042917"));
    expect(screen.getByTestId("settings-pairing-sas").textContent).toContain("Confirmation code 042 917");
    expect(live()).toBe("Verification code 042 917 ready.");
    expect(stepStates()).toEqual(["complete", "pending", "pending"]);

    fireEvent.click(screen.getByTestId("settings-pairing-sas-confirm"));
    expect(screen.getByText("Sending identity to your phone…")).toBeTruthy();
    expect(live()).toBe("Codes confirmed. Pairing your phone.");
    await act(async () => fake.confirms[0]!.resolve());
    expect(screen.getByText("Sending identity to your phone…")).toBeTruthy();

    act(() => fake.listeners.onComplete?.());
    expect(screen.getByTestId("settings-pairing-done").textContent).toBe("Your phone is paired with this desktop.");
    expect(live()).toBe("Your phone is now paired.");
    expect(stepStates()).toEqual(["complete", "complete", "complete"]);
    expect(screen.getByText("Paired")).toBeTruthy();
    // Events after the end change nothing, and leaving a finished pairing cancels nothing.
    act(() => fake.listeners.onError?.("Session timed out"));
    expect(screen.getByTestId("settings-pairing-done")).toBeTruthy();
    view.unmount();
    expect(fake.log).toEqual(["listen a", "start", "confirm", "unlisten a"]);
  });

  type Ending = [string, (fake: ReturnType<typeof fakeApi>) => Promise<void>, string, string];
  test.each<Ending>([
    ["the phone aborts", async (f) => void act(() => f.listeners.onAborted?.("UserDenied")), "Pairing stopped: UserDenied", "Try again"],
    [
      "the session runs out of time",
      async (f) => void act(() => f.listeners.onError?.("Session timed out")),
      "Pairing timed out. Generate a new QR code and try again.",
      "New QR code",
    ],
    [
      "the relay gives no end of stored events",
      async (f) => void act(() => f.listeners.onError?.("timeout waiting for EOSE")),
      "Pairing took too long. Try again.",
      "Try again",
    ],
    [
      "the native confirmation fails with a text",
      async (f) => {
        fireEvent.click(screen.getByTestId("settings-pairing-sas-confirm"));
        await act(async () => f.confirms[0]!.reject("relay went away"));
      },
      "We couldn't send your identity. Try again.",
      "Try again",
    ],
    [
      "the confirmation fails with an error",
      async (f) => {
        fireEvent.click(screen.getByTestId("settings-pairing-sas-confirm"));
        await act(async () => f.confirms[0]!.reject(new Error("No phone has answered yet")));
      },
      "No phone has answered yet",
      "Try again",
    ],
    [
      "the member says the codes differ",
      async () => void fireEvent.click(screen.getByTestId("settings-pairing-sas-deny")),
      "The codes didn't match. Pairing was canceled.",
      "Try again",
    ],
  ])("%s", async (_name, end, text, retry) => {
    const { fake } = await renderPanel();
    await toSas(fake);
    await end(fake);
    expect(screen.getByTestId("settings-mobile-pairing").textContent).toContain(text);
    expect(screen.getByTestId("settings-pairing-retry").textContent).toBe(retry);
    // Once ended, the phone's late events change nothing.
    act(() => fake.listeners.onSas?.("111111"));
    expect(screen.queryByTestId("settings-pairing-sas")).toBeNull();
    // Starting again works.
    fireEvent.click(screen.getByTestId("settings-pairing-retry"));
    await act(async () => fake.starts.at(-1)!.resolve(link(2)));
    expect(screen.getByTestId("settings-pairing-uri").textContent).toBe(link(2));
  });

  test.each<[string, (start: Deferred<string>) => void, string]>([
    ["an empty failure", (d) => d.reject(new Error("")), "We couldn't start pairing. Try again."],
    ["a native refusal", (d) => d.reject("Pairing relay must not be localhost"), "Pairing relay must not be localhost"],
    ["an invalid link", (d) => d.resolve("nostrpair://short"), "Desktop produced an invalid pairing link. Try again."],
    ["an empty link", (d) => d.resolve(""), "Desktop produced an invalid pairing link. Try again."],
  ])("a start that gives %s shows an error, never the link", async (_name, outcome, text) => {
    const { fake } = await renderPanel();
    fireEvent.click(screen.getByTestId("settings-pairing-start"));
    await act(async () => outcome(fake.starts[0]!));
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(screen.queryByTestId("settings-pairing-uri")).toBeNull();
  });

  test.each<[string, (bridge: ReturnType<typeof installFakeBridge>) => void]>([
    [
      "the identity lookup fails",
      (bridge) => {
        let asked = 0;
        bridge.handle("identity_get_or_create", () => {
          if (asked++ === 0) throw "Secret store is locked";
          return { public_key: KEY_A, created: false };
        });
      },
    ],
    [
      "the event listeners cannot be set up",
      () => {
        const shell = window.__TAVRIN__!;
        const listen = shell.listen.bind(shell);
        shell.listen = () => {
          shell.listen = listen;
          return Promise.reject("Secret store is locked");
        };
      },
    ],
  ])("when %s, the error shows and Try again sets up and starts again", async (_name, failOnce) => {
    const bridge = installFakeBridge({ identity_get_or_create: { ok: { public_key: KEY_A, created: false } }, start_pairing: { ok: link(3) } });
    failOnce(bridge);
    render(<MobilePairingPanel />);
    expect((await screen.findByRole("alert")).textContent).toBe("Secret store is locked");
    const retry = screen.getByTestId("settings-pairing-retry") as HTMLButtonElement;
    expect(retry.disabled).toBe(false);
    expect(bridge.callsOf("start_pairing")).toEqual([]);
    fireEvent.click(retry);
    expect(await screen.findByTestId("settings-pairing-uri")).toBeTruthy();
    expect(bridge.callsOf("start_pairing")).toHaveLength(1);
    act(() => bridge.emit("pairing-sas-received", { sas: "042917" }));
    expect(screen.getByTestId("settings-pairing-sas").textContent).toContain("042 917");
  });

  test("events before any start change nothing; the button is inert until the listeners are in place", async () => {
    const fake = fakeApi({ manualListen: true });
    await renderPanel(fake);
    const button = screen.getByTestId("settings-pairing-start") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.click(button);
    expect(fake.log).toEqual(["listen a"]);
    await act(async () => fake.registrations[0]!.resolve(() => {}));
    expect(button.disabled).toBe(false);
    act(() => fake.listeners.onSas?.("042917"));
    act(() => fake.listeners.onError?.("boom"));
    expect(screen.getByTestId("settings-pairing-start")).toBeTruthy();
  });

  test.each([
    ["generating", async () => {}, true],
    ["qr", async (f: ReturnType<typeof fakeApi>) => f.starts[0]!.resolve(link(1)), true],
    ["done", async (f: ReturnType<typeof fakeApi>) => {
      f.starts[0]!.resolve(link(1));
      await Promise.resolve();
      f.listeners.onSas?.("042917");
      f.listeners.onComplete?.();
    }, false],
  ])("leaving in %s cancels: %s", async (_state, reach, cancels) => {
    const { fake, view } = await renderPanel();
    fireEvent.click(screen.getByTestId("settings-pairing-start"));
    await act(async () => reach(fake));
    view.unmount();
    expect(fake.log.includes("cancel")).toBe(cancels);
    expect(fake.log.at(-1)).toBe(cancels ? "cancel" : "unlisten a");
  });

  test("an identity change abandons the pairing and listens for the new identity", async () => {
    const { fake } = await renderPanel();
    await startWith(fake);
    const old = fake.listeners;
    await act(async () => fake.changeIdentity(KEY_B));
    expect(fake.log).toEqual(["listen a", "start", "unlisten a", "cancel", "listen b"]);
    expect(screen.getByTestId("settings-pairing-start")).toBeTruthy();
    // The old identity's session can no longer move the panel.
    act(() => old.onSas?.("042917"));
    expect(screen.queryByTestId("settings-pairing-sas")).toBeNull();
  });
});

describe("PairingPanelModel", () => {
  test("of two starts only the later one's link counts, whichever answers first", async () => {
    const fake = fakeApi();
    const model = new PairingPanelModel(fake.api);
    model.mount();
    await settle();
    model.start();
    model.start();
    fake.starts[1]!.resolve(link(2));
    fake.starts[0]!.resolve(link(1));
    await settle();
    expect(model.get()).toMatchObject({ state: "qr", uri: link(2) });
    fake.starts[0]!.reject(new Error("late"));
    await settle();
    expect(model.get().state).toBe("qr");
  });

  test("a registration that finishes after the panel went away is removed at once", async () => {
    const fake = fakeApi({ manualListen: true });
    const model = new PairingPanelModel(fake.api);
    model.mount();
    await settle();
    model.detach();
    fake.registrations[0]!.resolve(() => {});
    await settle();
    expect(fake.log).toEqual(["listen a", "unlisten a"]);
    expect(model.get().ready).toBe(false);
  });
});

describe("PairingQrCode", () => {
  test("draws with the pairing colours and size, and drops a drawing for a link that has changed", async () => {
    const drawings: [string, Deferred<string>][] = [];
    const fakeDraw = (text: string, options: unknown) => {
      expect(options).toEqual(QR_OPTIONS);
      const d = deferred<string>();
      drawings.push([text, d]);
      return d.promise;
    };
    const draw = vi.spyOn(QRCode, "toDataURL").mockImplementation(fakeDraw as never);
    const view = render(<PairingQrCode uri={link(1)} />);
    view.rerender(<PairingQrCode uri={link(2)} />);
    expect(drawings.map(([text]) => text)).toEqual([link(1), link(2)]);
    await act(async () => drawings[0]![1].resolve("data:image/png;base64,b25l"));
    expect(screen.getByTestId("settings-pairing-qr-loading")).toBeTruthy();
    await act(async () => drawings[1]![1].resolve("data:image/png;base64,dHdv"));
    expect(screen.getByTestId("settings-pairing-qr").getAttribute("src")).toBe("data:image/png;base64,dHdv");
    expect(draw).toHaveBeenCalledTimes(2);
  });
});
