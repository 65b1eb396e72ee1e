import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { installFakeFrames, type FakeFrames } from "../../../test/fake-frames";
import { DESK_LOCKED_LABEL, FOCUS_CHECK_MS, NoVncViewer, PROBE_INTERVAL_MS, WATCHDOG_FIRST_MS, WATCHDOG_SECOND_MS, type NoVncViewerProps } from "./NoVncViewer";

const DESK = "https://desk.tavrin.test/s/abc/desktop/vnc.html?session_token=t1&path=s%2Fabc%2Fdesktop%2Fwebsockify";
const DESK_ORIGIN = "https://desk.tavrin.test";

let frames: FakeFrames;
beforeEach(() => {
  vi.useFakeTimers();
  frames = installFakeFrames();
});
afterEach(() => {
  vi.useRealTimers();
});

const frame = () => screen.getByTestId("desk-frame") as HTMLIFrameElement;
const wrapper = () => frame().parentElement!;
const streamOf = () => wrapper().getAttribute("data-desk-stream");

function show(props: Partial<NoVncViewerProps> = {}) {
  const onStreamState = vi.fn();
  const onReconnect = vi.fn();
  const all: NoVncViewerProps = { src: DESK, origins: [DESK_ORIGIN], title: "Ostra computer desktop", testId: "desk-frame", onStreamState, onReconnect, ...props };
  const view = render(<NoVncViewer {...all} />);
  return { ...view, onStreamState, onReconnect, props: all, again: (more: Partial<NoVncViewerProps> = {}) => view.rerender(<NoVncViewer {...all} {...more} />) };
}

function post(data: unknown, { source = frame().contentWindow, origin = DESK_ORIGIN }: { source?: Window | null; origin?: string } = {}) {
  act(() => {
    window.dispatchEvent(new MessageEvent("message", { data, source, origin }));
  });
}
const connected = { source: "tavrin-desktop", status: "connected" };

describe("the watchdog", () => {
  test("a desk that never reports is loaded afresh at 12 s and fails at 32 s", async () => {
    const { onStreamState } = show();
    const first = frame();
    expect(first.getAttribute("data-stream")).toBe("connecting");
    expect(screen.getByRole("status", { name: "Connecting to desk" }).textContent).toBe("Connecting to desk…");
    await act(() => vi.advanceTimersByTimeAsync(WATCHDOG_FIRST_MS - 1));
    expect(frame()).toBe(first);
    await act(() => vi.advanceTimersByTimeAsync(1));
    const second = frame();
    expect(second).not.toBe(first);
    expect(streamOf()).toBe("connecting");
    await act(() => vi.advanceTimersByTimeAsync(WATCHDOG_SECOND_MS - 1));
    expect(streamOf()).toBe("connecting");
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(streamOf()).toBe("failed");
    expect(frame()).toBe(second);
    const alert = screen.getByRole("alert", { name: "Desk connection failed" });
    expect(alert.textContent).toBe("Couldn’t connect to the deskThe session may have expired. Reconnect to mint a fresh desk.Reconnect desk");
    expect(onStreamState.mock.calls.map(([s]) => s)).toEqual(["connecting", "failed"]);
  });

  test("a desk that goes live in time stops it; Reconnect desk loads a fresh frame and reports", async () => {
    const { onReconnect } = show();
    post(connected);
    expect(streamOf()).toBe("live");
    await act(() => vi.advanceTimersByTimeAsync(WATCHDOG_FIRST_MS + WATCHDOG_SECOND_MS));
    expect(streamOf()).toBe("live");

    post({ source: "tavrin-desktop", status: "disconnected" });
    await act(() => vi.advanceTimersByTimeAsync(WATCHDOG_FIRST_MS));
    await act(() => vi.advanceTimersByTimeAsync(WATCHDOG_SECOND_MS));
    expect(streamOf()).toBe("failed");
    const failed = frame();
    fireEvent.click(screen.getByRole("button", { name: "Reconnect desk" }));
    expect(onReconnect).toHaveBeenCalledTimes(1);
    expect(frame()).not.toBe(failed);
    expect(streamOf()).toBe("connecting");
  });
});

describe("desk messages", () => {
  test.each<[string, boolean, NoVncViewerProps["src"], () => Parameters<typeof post>]>([
    ["from the frame's own window and origin", true, DESK, () => [connected]],
    ["with the opaque origin from a frame of the page's own origin", true, "/computer-desktop/vnc.html", () => [connected, { origin: "null" }]],
    ["with another source", false, DESK, () => [{ ...connected, source: "other-desk" }]],
    ["from another window", false, DESK, () => [connected, { source: window }]],
    ["from a foreign origin", false, DESK, () => [connected, { origin: "https://evil.test" }]],
    ["without a source", false, DESK, () => [connected, { source: null }]],
    ["with the page's own origin from a frame that is opaque", false, "/computer-desktop/vnc.html", () => [connected, { origin: window.location.origin }]],
  ])("a message %s counts: %s", (_, counts, src, message) => {
    // A relative desk address is the page's own origin: a desk origin where the page is served from one.
    show({ src, origins: [DESK_ORIGIN, window.location.origin] });
    post(...message());
    expect(streamOf()).toBe(counts ? "live" : "connecting");
  });

  test("live falls back to connecting on a connecting message; the frame shows only while live", () => {
    show();
    expect(frame().className).toContain("opacity-0");
    post(connected);
    expect(frame().className).not.toContain("opacity-0");
    expect(screen.queryByRole("status", { name: "Connecting to desk" })).toBeNull();
    post({ source: "tavrin-desktop", status: "connecting" });
    expect(streamOf()).toBe("connecting");
  });
});

describe("the probe", () => {
  test("a readable 401 page fails the viewer at once after it loads", () => {
    frames.document = new DOMParser().parseFromString("<body>401 Unauthorized</body>", "text/html");
    show();
    fireEvent.load(frame());
    expect(streamOf()).toBe("failed");
  });

  test("a readable page turning into JSON within eight more probes fails it; after them nothing does", async () => {
    frames.document = new DOMParser().parseFromString("<body>loading</body>", "text/html");
    show();
    fireEvent.load(frame());
    await act(() => vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS * 3));
    expect(streamOf()).toBe("connecting");
    frames.document = new DOMParser().parseFromString('<body>{"error":"gone"}</body>', "text/html");
    await act(() => vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS));
    expect(streamOf()).toBe("failed");
  });

  test("probing stops after eight more tries", async () => {
    frames.document = new DOMParser().parseFromString("<body>loading</body>", "text/html");
    show();
    fireEvent.load(frame());
    await act(() => vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS * 9));
    frames.document = new DOMParser().parseFromString("<body>[]</body>", "text/html");
    await act(() => vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS * 4));
    expect(streamOf()).toBe("connecting");
  });

  test("an unreadable frame is left to its messages", () => {
    show();
    fireEvent.load(frame());
    expect(streamOf()).toBe("connecting");
  });
});

describe("the lock", () => {
  test("locked: inert, out of the tab order, hidden, covered by the blocker, and focus moved off the frame", async () => {
    show({ interactive: false });
    post(connected);
    const f = frame();
    expect(wrapper().getAttribute("data-desk-interactive")).toBe("false");
    expect([f.hasAttribute("inert"), f.getAttribute("tabindex"), f.getAttribute("aria-hidden"), f.getAttribute("allow")]).toEqual([true, "-1", "true", null]);
    const blocker = screen.getByRole("img", { name: DESK_LOCKED_LABEL });
    const keyDown = new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
    blocker.dispatchEvent(keyDown);
    expect(keyDown.defaultPrevented).toBe(true);
    f.removeAttribute("inert");
    f.focus();
    await act(() => vi.advanceTimersByTimeAsync(FOCUS_CHECK_MS));
    expect(document.activeElement).toBe(blocker);
  });

  test("unlocked: the frame takes input and may use the clipboard; a lock does not reload it", () => {
    const { again } = show({ interactive: false });
    post(connected);
    const f = frame();
    again({ interactive: true });
    expect(frame()).toBe(f);
    expect(wrapper().getAttribute("data-desk-interactive")).toBe("true");
    expect([f.hasAttribute("inert"), f.getAttribute("tabindex"), f.getAttribute("aria-hidden"), f.getAttribute("allow")]).toEqual([false, null, null, "clipboard-read; clipboard-write"]);
    expect(screen.queryByRole("img", { name: DESK_LOCKED_LABEL })).toBeNull();
  });
});

test("the frame survives 20 equal renders; a new URL or epoch makes a new one", () => {
  const { again } = show();
  const f = frame();
  expect(f.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-forms allow-popups");
  for (let i = 0; i < 20; i++) again({ onStreamState: vi.fn() });
  expect(frame()).toBe(f);
  again({ epoch: 1 });
  expect(frame()).not.toBe(f);
  const g = frame();
  again({ epoch: 1, src: `${DESK}&x=1` });
  expect(frame()).not.toBe(g);
});
