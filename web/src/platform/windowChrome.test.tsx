import { describe, expect, test } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { AppFrame, ShellContentFrame } from "./AppFrame";
import { AppTopChrome, TopChrome } from "./AppTopChrome";
import { WINDOW_RESIZE_HANDLES } from "./windowChrome";

// A window whose maximised state follows the toggles, as the real one does.
function fakeWindow(): FakeBridge {
  const bridge = installFakeBridge();
  let maximized = false;
  bridge.handle("plugin:window|is_maximized", () => maximized);
  bridge.handle("plugin:window|toggle_maximize", () => {
    maximized = !maximized;
    return null;
  });
  for (const cmd of ["minimize", "close", "set_title", "start_dragging", "start_resize_dragging"]) {
    bridge.handle(`plugin:window|${cmd}`, () => null);
  }
  return bridge;
}

function shell() {
  return render(
    <AppFrame>
      <AppTopChrome>
        <span data-testid="before-title">menu</span>
      </AppTopChrome>
      <ShellContentFrame>content</ShellContentFrame>
    </AppFrame>,
  );
}

const windowCalls = (bridge: FakeBridge) =>
  bridge.calls.filter((c) => c.cmd.startsWith("plugin:window|") && c.cmd !== "plugin:window|is_maximized");

// Lets the on-demand window module load (slow on a busy machine) and every pending window call through.
const settle = async () => {
  await import("./frameworkWindow");
  await new Promise((resolve) => setTimeout(resolve, 20));
};

describe("window chrome", () => {
  test("on mount the document and the window are titled", async () => {
    const bridge = fakeWindow();
    document.title = "before";
    render(<TopChrome />);
    expect(document.title).toBe("Tavrin");
    expect(screen.getByTestId("app-title").textContent).toBe("Tavrin");
    await settle();
    expect(bridge.callsOf("plugin:window|set_title")).toEqual([{ cmd: "plugin:window|set_title", args: { value: "Tavrin" } }]);
  });

  // A primary press on `target`, then the pointer moved by `dx` with the button held.
  const pressAndMove = (target: Element, dx: number) => {
    fireEvent.mouseDown(target, { button: 0, buttons: 1, detail: 1, screenX: 100, screenY: 10 });
    for (let x = 1; x <= dx; x++) fireEvent.mouseMove(window, { buttons: 1, screenX: 100 + x, screenY: 10 });
    fireEvent.mouseUp(window, { button: 0, buttons: 0, screenX: 100 + dx, screenY: 10 });
  };

  test.each([
    ["the title", "app-title", 1],
    ["the spacer", "app-top-chrome-drag-spacer", 1],
    ["a child before the title", "before-title", 1],
    ["the minimise button", "window-minimize", 0],
    ["the maximise button", "window-maximize", 0],
    ["the close button's icon", "window-close", 0],
    ["a resize handle", "window-resize-n", 0],
  ])("a primary press on %s, then a move, starts %d window drags", async (_, testId, drags) => {
    const bridge = fakeWindow();
    shell();
    await settle();
    const target = screen.getByTestId(testId);
    pressAndMove(target.querySelector("svg") ?? target, 20);
    await settle();
    expect(bridge.callsOf("plugin:window|start_dragging")).toHaveLength(drags);
  });

  test("the window follows only a move past a few pixels with the button still held", async () => {
    const bridge = fakeWindow();
    shell();
    await settle();
    const title = screen.getByTestId("app-title");
    pressAndMove(title, 2);
    fireEvent.mouseDown(title, { button: 0, buttons: 1, detail: 1, screenX: 100, screenY: 10 });
    fireEvent.mouseMove(window, { buttons: 0, screenX: 150, screenY: 10 });
    fireEvent.mouseMove(window, { buttons: 1, screenX: 200, screenY: 10 });
    await settle();
    expect(bridge.callsOf("plugin:window|start_dragging")).toHaveLength(0);
  });

  test("other buttons than the primary one start nothing", async () => {
    const bridge = fakeWindow();
    shell();
    await settle();
    fireEvent.mouseDown(screen.getByTestId("app-title"), { button: 2, buttons: 2, detail: 1 });
    fireEvent.mouseMove(window, { buttons: 2, screenX: 300, screenY: 300 });
    fireEvent.mouseDown(screen.getByTestId("window-resize-se"), { button: 1, detail: 1 });
    await settle();
    expect(windowCalls(bridge).filter((c) => c.cmd !== "plugin:window|set_title")).toEqual([]);
  });

  test("a double click on the spacer maximises once and moves nothing", async () => {
    const bridge = fakeWindow();
    shell();
    await settle();
    const spacer = screen.getByTestId("app-top-chrome-drag-spacer");
    for (const detail of [1, 2]) {
      fireEvent.mouseDown(spacer, { button: 0, buttons: 1, detail, screenX: 100, screenY: 10 });
      fireEvent.mouseUp(spacer, { button: 0, buttons: 0, detail, screenX: 100, screenY: 10 });
      fireEvent.click(spacer, { button: 0, detail });
    }
    fireEvent.doubleClick(spacer, { button: 0, detail: 2 });
    await settle();
    expect(windowCalls(bridge).map((c) => c.cmd)).toEqual(["plugin:window|set_title", "plugin:window|toggle_maximize"]);
  });

  test("a double click on the window buttons toggles nothing through the bar", async () => {
    const bridge = fakeWindow();
    shell();
    await settle();
    fireEvent.doubleClick(screen.getByTestId("window-minimize"), { button: 0, detail: 2 });
    fireEvent.doubleClick(screen.getByTestId("app-title"), { button: 0, detail: 2 });
    await settle();
    expect(bridge.callsOf("plugin:window|toggle_maximize")).toHaveLength(0);
  });

  test("the middle button maximises, then reads \"Restore window\", and restores", async () => {
    const bridge = fakeWindow();
    shell();
    const button = screen.getByTestId("window-maximize");
    await waitFor(() => expect(bridge.callsOf("plugin:window|is_maximized")).toHaveLength(1));
    expect(button.getAttribute("aria-label")).toBe("Maximize window");
    fireEvent.click(button);
    await waitFor(() => expect(button.getAttribute("aria-label")).toBe("Restore window"));
    fireEvent.click(button);
    await waitFor(() => expect(button.getAttribute("aria-label")).toBe("Maximize window"));
    expect(bridge.callsOf("plugin:window|toggle_maximize")).toHaveLength(2);
  });

  test("minimise and close act on the window", async () => {
    const bridge = fakeWindow();
    shell();
    fireEvent.click(screen.getByTestId("window-minimize"));
    fireEvent.click(screen.getByTestId("window-close"));
    await waitFor(() => expect(bridge.callsOf("plugin:window|close")).toHaveLength(1));
    expect(bridge.callsOf("plugin:window|minimize")).toHaveLength(1);
  });

  test("a failing window leaves the chrome as it is", async () => {
    const bridge = installFakeBridge();
    bridge.handle("plugin:window|is_maximized", () => {
      throw "Command plugin:window|is_maximized not allowed by ACL";
    });
    shell();
    fireEvent.click(screen.getByTestId("window-maximize"));
    pressAndMove(screen.getByTestId("app-title"), 20);
    await waitFor(() => expect(bridge.callsOf("plugin:window|start_dragging")).toHaveLength(1));
    expect(screen.getByTestId("window-maximize").getAttribute("aria-label")).toBe("Maximize window");
  });

  test("in a plain browser the title bar renders and its buttons do nothing", async () => {
    shell();
    for (const id of ["window-minimize", "window-maximize", "window-close"]) fireEvent.click(screen.getByTestId(id));
    pressAndMove(screen.getByTestId("app-title"), 20);
    fireEvent.mouseDown(screen.getByTestId("window-resize-sw"), { button: 0, detail: 1 });
    await settle();
    expect(screen.getByTestId("window-maximize").getAttribute("aria-label")).toBe("Maximize window");
    expect(document.title).toBe("Tavrin");
  });

  test("each resize handle starts the resize drag of its direction, and nothing else", async () => {
    const bridge = fakeWindow();
    shell();
    await settle();
    const layer = screen.getByTestId("window-resize-handles");
    expect(layer.getAttribute("aria-hidden")).toBe("true");
    expect([...layer.children].map((el) => el.getAttribute("data-testid"))).toEqual(WINDOW_RESIZE_HANDLES.map((h) => h.testId));
    for (const handle of WINDOW_RESIZE_HANDLES) {
      const press = fireEvent.mouseDown(screen.getByTestId(handle.testId), { button: 0, detail: 1, cancelable: true });
      expect(press).toBe(false);
    }
    await settle();
    expect(bridge.callsOf("plugin:window|start_resize_dragging").map((c) => c.args.value)).toEqual([
      "North", "South", "East", "West", "NorthWest", "NorthEast", "SouthWest", "SouthEast",
    ]);
    expect(bridge.callsOf("plugin:window|start_dragging")).toHaveLength(0);
  });

  test("drag markers: the bar and spacer drag deep, the controls and handles not at all", () => {
    shell();
    const marker = (id: string) => screen.getByTestId(id).getAttribute("data-tavrin-drag-region");
    expect(marker("app-top-chrome")).toBe("deep");
    expect(marker("app-top-chrome-drag-spacer")).toBe("deep");
    expect(marker("window-controls")).toBe("false");
    for (const handle of WINDOW_RESIZE_HANDLES) expect(marker(handle.testId)).toBe("false");
    const gradient = document.querySelector("[data-kavel-gradient-layer]")!;
    expect([...gradient.children].map((el) => el.getAttribute("data-kavel-gradient") ?? el.className)).toEqual([
      expect.stringContaining("kavel-theme-gradient-underlay"),
      "light",
      "dark",
    ]);
    expect(document.querySelector("[data-kavel-content-surface]")?.textContent).toBe("content");
  });
});
