import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { CommandPaletteTrigger } from "./CommandPaletteTrigger";
import { PALETTE_RECENTS_KEY, readPaletteRecents } from "./paletteItems";

const entries: ConversationEntry[] = [
  { id: "c-gen", name: "general", label: "general", kind: "stream", about: "Everyone" },
  { id: "c-des", name: "design", label: "design", kind: "stream" },
  { id: "p-ana", name: "a".repeat(64), label: "Ana Design", kind: "person" },
  { id: "b-ost", name: "ostra", label: "Ostra", kind: "bot" },
];

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function mount() {
  const onNavigate = vi.fn();
  render(
    <>
      <input data-testid="elsewhere" />
      <CommandPaletteTrigger entries={entries} onNavigate={onNavigate} />
    </>,
  );
  return onNavigate;
}

const tick = () =>
  act(() => {
    vi.runOnlyPendingTimers();
  });

describe("the palette", () => {
  test("Ctrl+Shift+K opens it over any element; arrows and Enter jump; focus goes back", () => {
    const onNavigate = mount();
    const elsewhere = screen.getByTestId("elsewhere");
    elsewhere.focus();
    const shortcut = new KeyboardEvent("keydown", { key: "K", ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true });
    act(() => {
      elsewhere.dispatchEvent(shortcut);
    });
    expect(shortcut.defaultPrevented).toBe(true);
    expect(screen.getByTestId("search-dialog")).toBeTruthy();
    // Focused as it shows, before any timer: the next key typed goes into the query.
    const input = screen.getByTestId("search-input");
    expect(document.activeElement).toBe(input);

    fireEvent.change(input, { target: { value: "design" } });
    expect(screen.getByText("Channels")).toBeTruthy();
    expect(screen.getByText("People")).toBeTruthy();
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(screen.getByTestId("search-result-entry-p-ana").getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input, { key: "ArrowUp" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onNavigate).toHaveBeenCalledWith("c-des");
    expect(screen.queryByTestId("search-dialog")).toBeNull();
    tick();
    expect(document.activeElement).toBe(screen.getByTestId("search-trigger"));
    expect(readPaletteRecents().map((i) => i.channelId)).toEqual(["c-des"]);
  });

  test("blank query shows this community's recents under Recent; Escape closes", () => {
    localStorage.setItem(
      PALETTE_RECENTS_KEY,
      JSON.stringify([
        { id: "entry-gone", type: "channel", label: "#elsewhere", channelId: "gone" },
        { id: "entry-b-ost", type: "bot", label: "Old name", channelId: "b-ost" },
      ]),
    );
    mount();
    fireEvent.click(screen.getByTestId("search-trigger"));
    tick();
    expect(screen.getByText("Recent")).toBeTruthy();
    expect(screen.getByTestId("search-result-entry-b-ost").textContent).toContain("Ostra");
    expect(screen.queryByTestId("search-result-entry-gone")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("search-dialog")).toBeNull();
  });

  test("the empty texts", () => {
    mount();
    fireEvent.click(screen.getByTestId("search-trigger"));
    expect(screen.getByTestId("search-results-panel").textContent).toBe("No recent jumps yet — type to find channels, people, or bots.");
    fireEvent.change(screen.getByTestId("search-input"), { target: { value: "nobody" } });
    expect(screen.getByTestId("search-results-panel").textContent).toBe("No matches for “nobody”.");
    fireEvent.mouseDown(screen.getByTestId("search-backdrop"));
    expect(screen.queryByTestId("search-dialog")).toBeNull();
  });
});
