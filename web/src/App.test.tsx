import { StrictMode } from "react";
import { describe, expect, test, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { App } from "./App";
import { installFakeBridge } from "../test/fake-bridge";

describe("App", () => {
  test("outside the desktop program it says so and invokes nothing", () => {
    render(<App />);
    expect(screen.getByTestId("outside-desktop").textContent).toContain("outside the desktop program");
  });

  test.each([
    { answer: { ok: "deb" } as const, testId: "install-kind", text: "deb" },
    { answer: { err: "desktop_install_kind: not available yet" } as const, testId: "bridge-error", text: "desktop_install_kind: not available yet" },
  ])("shows the native answer ($testId)", async ({ answer, testId, text }) => {
    const bridge = installFakeBridge({ desktop_install_kind: answer });
    render(<App />);
    expect((await screen.findByTestId(testId)).textContent).toBe(text);
    expect(bridge.callsOf("desktop_install_kind").length).toBeGreaterThan(0);
  });

  test("records the react boot phase once per mount, strict mode included", async () => {
    vi.resetModules();
    const { App: FreshApp } = await import("./App");
    const { useBootPhases } = await import("./shell/bootPhases");
    let phases: string[] = [];
    function Probe() {
      phases = useBootPhases().map((entry) => entry.phase);
      return null;
    }
    const first = render(<StrictMode><FreshApp /><Probe /></StrictMode>);
    expect(phases).toEqual(["react"]);
    first.unmount();
    render(<StrictMode><FreshApp /><Probe /></StrictMode>);
    expect(phases).toEqual(["react", "react"]);
  });
});
