import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { setPageUrl } from "../../test/page-url";

// The timeline is one list for the life of the page, so every test gets fresh modules.
async function freshTimeline() {
  vi.resetModules();
  const phases = await import("./bootPhases");
  const { BootDebugOverlay } = await import("../shell/BootDebugOverlay");
  return { ...phases, BootDebugOverlay };
}

beforeEach(() => {
  setPageUrl("http://127.0.0.1:1420/");
  document.documentElement.removeAttribute("data-boot-phase");
});

describe("boot phases", () => {
  test("each phase is recorded in order and the document's attribute follows the latest", async () => {
    const { recordBootPhase, useBootPhases } = await freshTimeline();
    const clock = vi.spyOn(performance, "now");
    clock.mockReturnValue(1000.2);
    recordBootPhase("js");
    expect(document.documentElement.getAttribute("data-boot-phase")).toBe("js");
    clock.mockReturnValue(1012.7);
    recordBootPhase("identity", "cached");
    expect(document.documentElement.getAttribute("data-boot-phase")).toBe("identity:cached");

    let seen: readonly { phase: string }[] = [];
    function Probe() {
      seen = useBootPhases();
      return null;
    }
    render(<Probe />);
    clock.mockReturnValue(1020);
    act(() => recordBootPhase("react"));
    expect(seen).toEqual([
      { phase: "js", at: 1000.2 },
      { phase: "identity", at: 1012.7, detail: "cached" },
      { phase: "react", at: 1020 },
    ]);
  });

  test.each([
    { url: "http://127.0.0.1:1420/?debugBoot=1", on: true },
    { url: "http://127.0.0.1:1420/#/?debugBoot=1", on: true },
    { url: "http://127.0.0.1:1420/#/settings?section=voice&debugBoot=1", on: true },
    { url: "http://127.0.0.1:1420/?debugBoot=0", on: false },
    { url: "http://127.0.0.1:1420/#/debugBoot=1", on: false },
    { url: "http://127.0.0.1:1420/", on: false },
  ])("debug flag in $url: $on", async ({ url, on }) => {
    const { isBootDebugEnabled } = await freshTimeline();
    setPageUrl(url);
    expect(isBootDebugEnabled()).toBe(on);
  });

  test("an address that cannot be read counts as off", async () => {
    const { isBootDebugEnabled } = await freshTimeline();
    vi.spyOn(window, "location", "get").mockImplementation(() => {
      throw new Error("no address");
    });
    expect(isBootDebugEnabled()).toBe(false);
  });
});

describe("BootDebugOverlay", () => {
  test("lists every entry with its time from the first, rounded, and its detail", async () => {
    const { recordBootPhase, BootDebugOverlay } = await freshTimeline();
    setPageUrl("http://127.0.0.1:1420/?debugBoot=1");
    const clock = vi.spyOn(performance, "now");
    clock.mockReturnValue(500.4);
    recordBootPhase("js");
    clock.mockReturnValue(503.6);
    recordBootPhase("appearance");
    render(<BootDebugOverlay />);
    clock.mockReturnValue(1500.3);
    act(() => recordBootPhase("relay", "open"));

    const overlay = screen.getByTestId("boot-debug-overlay");
    expect(overlay.tagName).toBe("ASIDE");
    expect(overlay.className).toContain("pointer-events-none");
    expect(overlay.querySelector("h2")?.textContent).toBe("boot timeline");
    const items = [...overlay.querySelectorAll("ol > li")];
    expect(items.map((li) => [li.getAttribute("data-boot-mark"), li.textContent])).toEqual([
      ["js", "0ms js"],
      ["appearance", "3ms appearance"],
      ["relay", "1000ms relay · open"],
    ]);
  });

  test("renders nothing without the debug flag", async () => {
    const { recordBootPhase, BootDebugOverlay } = await freshTimeline();
    recordBootPhase("js");
    const { container } = render(<BootDebugOverlay />);
    expect(container.innerHTML).toBe("");
  });
});
