import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { installFakeFrames } from "../../../test/fake-frames";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { ComputerFeatureOffPanel } from "./ComputerFeatureOffPanel";
import { PresenterComputerPanel, type PresenterComputerPanelProps } from "./PresenterComputerPanel";
import { presenterJoinUrl } from "./deskContext";

beforeEach(() => {
  installFakeFrames();
});

const DESK = { directoryHttpUrl: "", communityHost: "", pubkey: null, botChannel: "scout", sendReady: false, deskReady: false, sessionConnecting: false, poolError: null, deskOrigins: ["https://tenant.test"] };
const show = (over: Partial<PresenterComputerPanelProps> = {}) =>
  renderWithQueries(
    <PresenterComputerPanel expanded onToggle={vi.fn()} joinUrl="https://tenant.test/computer/desk/scout/vnc.html" botName="Scout" onReconnect={vi.fn()} desk={DESK} {...over} />,
  );

test("the presenter's desk goes live by its messages and is taken and handed back", () => {
  show();
  const frame = screen.getByTestId("presenter-computer-frame") as HTMLIFrameElement;
  expect(frame.getAttribute("title")).toBe("Computer viewer");
  act(() => {
    window.dispatchEvent(new MessageEvent("message", { data: { source: "tavrin-desktop", status: "connected" }, source: frame.contentWindow, origin: "https://tenant.test" }));
  });
  fireEvent.click(screen.getByTestId("presenter-take-control"));
  expect(screen.getByTestId("presenter-control-status").dataset.holder).toBe("human");
  fireEvent.click(screen.getByTestId("presenter-hand-back"));
  expect(screen.getByTestId("presenter-control-status").dataset.holder).toBe("bot");
});

test.each([
  ["no join URL", null],
  ["a pool join URL without its token", "https://desk.test/s/a/desktop/vnc.html"],
  ["a script URL", "javascript:alert(1)"],
])("%s: the panel fails closed", (_, joinUrl) => {
  show({ joinUrl });
  expect(screen.getByTestId("presenter-computer-empty").textContent).toBe("No ComputerHandle yet. Join fails closed until presenter-api is up.");
  fireEvent.click(screen.getByTestId("presenter-viewer-open"));
  expect(screen.getByTestId("presenter-teach-task").getAttribute("title")).toBe("Desk offline — Teach Task unavailable");
  expect(screen.queryByTestId("presenter-panel-edge-toggle")).toBeNull();
});

test("a join on an origin the community does not name for desks is never framed and never takes the member's input", () => {
  show({ joinUrl: "https://desk.elsewhere.test/vnc.html" });
  expect(screen.queryByTestId("presenter-computer-frame")).toBeNull();
  expect(screen.getByRole("alert", { name: "Desk connection failed" }).textContent).toContain("Couldn’t connect to the desk");
  // Its own "connected" (from any window) makes nothing live.
  act(() => {
    window.dispatchEvent(new MessageEvent("message", { data: { source: "tavrin-desktop", status: "connected" }, source: window, origin: "https://desk.elsewhere.test" }));
  });
  expect(screen.getByTestId("presenter-control-status").dataset.stream).toBe("failed");
  expect((screen.getByTestId("presenter-take-control") as HTMLButtonElement).disabled).toBe(true);
  expect(screen.getByTestId("presenter-control-status").textContent).toBe("Desk offline — Reconnect, then Take control.");
});

test("the edge toggle names what it does", () => {
  const onToggle = vi.fn();
  const view = show({ onToggle });
  expect(screen.getByTestId("presenter-panel-edge-toggle").getAttribute("aria-label")).toBe("Collapse computer panel");
  view.rerender(<PresenterComputerPanel expanded={false} onToggle={onToggle} joinUrl={null} botName="" onReconnect={vi.fn()} desk={DESK} />);
  fireEvent.click(screen.getByTestId("presenter-panel-edge-toggle"));
  expect(screen.getByTestId("presenter-panel-edge-toggle").getAttribute("aria-label")).toBe("Expand computer panel");
  expect(onToggle).toHaveBeenCalledTimes(1);
});

test("presenterJoinUrl: the local desk, else the pool's desktop, else the presenter's", () => {
  expect(presenterJoinUrl({ localDesktopUrl: "http://127.0.0.1:6080/vnc.html", poolInUse: true, poolDesktopUrl: "p", presenterJoinUrl: "j" })).toBe("http://127.0.0.1:6080/vnc.html");
  expect(presenterJoinUrl({ poolInUse: true, poolDesktopUrl: "p", presenterJoinUrl: "j" })).toBe("p");
  expect(presenterJoinUrl({ poolInUse: false, poolDesktopUrl: "p", presenterJoinUrl: "j" })).toBe("j");
  expect(presenterJoinUrl({ poolInUse: true, presenterJoinUrl: "" })).toBeNull();
});

test("the feature-off panel fails closed and opens the compute settings", () => {
  const onOpenSettings = vi.fn();
  render(<ComputerFeatureOffPanel expanded onToggle={vi.fn()} onOpenSettings={onOpenSettings} />);
  expect(screen.getByTestId("computer-panel-fail-closed").textContent).toBe(
    "ComputerComputer harness · unavailableComputer control is disabledEnable in Settings → Compute or Settings → Sidebar → Computer.",
  );
  fireEvent.click(screen.getByTestId("computer-open-settings"));
  expect(onOpenSettings).toHaveBeenCalledTimes(1);
});
